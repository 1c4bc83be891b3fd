#pragma once
// A sample report page for the output tests, and the check that a PDF made of
// it puts each text where the page says (poppler's words, in millimetres).
#include "banding/report.h"
#include "support/pdfwords.h"
#include "support/tablepipeline.h"

#include <QTest>

namespace outputsample {

// A page of single-word texts in three fonts and alignments, boxes and rules.
struct Sample {
    TablePipeline rows {{QStringLiteral("WORD")}, {{QStringLiteral("Câmara")}, {QStringLiteral("Habilitação")}}};
    r11::banding::Report report;
    Sample()
    {
        using namespace r11::banding;
        report.pipeline = &rows;
        report.pageHeader.height = 20;
        report.pageHeader.add<Box>(QRectF(0, 0, 197.3, 18), QColor(0xEF, 0xEF, 0xEF));
        report.pageHeader.add<Label>(QRectF(117.740, 11.642, 79.111, 5.821), QStringLiteral("Carcaças"),
            FontSpec {QStringLiteral("Arial"), 14, true, false}, Align::Right);
        report.pageHeader.add<Label>(
            QRectF(10, 2, 0, 4), QStringLiteral("Itálico"), FontSpec {QStringLiteral("Arial"), 8, false, true});
        report.detail.height = 3.44;
        report.detail.add<Rule>(QPointF(0.265, 0), QPointF(0.265, 3.44));
        report.detail.add<DBText>(QRectF(2.117, 0, 30, 3.44), QStringLiteral("WORD"),
            FontSpec {QStringLiteral("Arial"), 7, false, false}, Align::Right);
        report.detail.add<DBText>(QRectF(50, 0, 30, 3.44), QStringLiteral("WORD"),
            FontSpec {QStringLiteral("Arial"), 7, false, false}, Align::Center);
        report.pageFooter.height = 4.233;
        report.pageFooter.add<Label>(QRectF(0, 0.529, 32.216, 3.852), QStringLiteral("VERANTIS"),
            FontSpec {QStringLiteral("Verdana"), 9, false, false});
        report.pageFooter.add<SystemVariable>(QRectF(188.384, 0.265, 8.202, 4.233), SystemVariable::PageNumber,
            FontSpec {QStringLiteral("Arial"), 10, false, false}, Align::Right);
    }
};

// The edge of a text that its alignment fixes, in the PDF's words and in the page's texts.
inline void compareTexts(
    const r11::banding::Page &page, const QList<pdfwords::Word> &words, const QPointF &offset = QPointF())
{
    using namespace r11::banding;
    int compared = 0;
    for (const Primitive &p : page.items) {
        const auto *t = std::get_if<TextPrim>(&p);
        if (!t)
            continue;
        const QRectF expected = t->rect.translated(offset);
        // The word of that text nearest to where the page puts it.
        const pdfwords::Word *word = pdfwords::nearest(words, t->text, expected.center());
        QVERIFY2(word, qPrintable(t->text));
        const double dx = t->align == Align::Right ? word->mm.right() - expected.right()
            : t->align == Align::Center            ? word->mm.center().x() - expected.center().x()
                                                   : word->mm.left() - expected.left();
        QVERIFY2(qAbs(dx) < 0.5, qPrintable(QStringLiteral("%1 x off by %2 mm").arg(t->text).arg(dx)));
        const double dy = word->mm.top() - expected.top();
        QVERIFY2(qAbs(dy) < 0.5, qPrintable(QStringLiteral("%1 y off by %2 mm").arg(t->text).arg(dy)));
        ++compared;
    }
    QVERIFY(compared >= 6);
}

} // namespace outputsample
