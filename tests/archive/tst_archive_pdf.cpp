// The archive of a real R11 run, reopened, prints the same PDF as the run:
// every word in the same place (pdftotext -bbox), the same pages, title and
// pictures.
#include "archive/archivereader.h"
#include "archive/archivewriter.h"
#include "pdf/pdfpagewriter.h"
#include "support/layout_fixture.h"
#include "support/pdfwords.h"

#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace r11;

namespace {

QString infoLine(const QString &info, const QString &key)
{
    // With MultilineOption, ^ and $ match at each line of the tool's output. The colon after the
    // key keeps "Pages" apart from "Page size". For "Pages:   5" the result is "5"; a key that is
    // not there gives an empty string.
    const QRegularExpression re(QStringLiteral("^%1:\\s*(.*)$").arg(key), QRegularExpression::MultilineOption);
    return re.match(info).captured(1);
}

} // namespace

class tst_ArchivePdf : public QObject {
    Q_OBJECT
private slots:
    void reopenedArchivePrintsTheSamePdf();
};

void tst_ArchivePdf::reopenedArchivePrintsTheSamePdf()
{
    // Three lots, one long enough to take a second page, a legend and a logo.
    layouttest::R11Fixture fixture({{1032, 7, 3}, {1033, 7, 70}, {1033, 9, 4}, {1040, 2, 5}});
    fixture.legendRows = 4;
    QImage logo(120, 40, QImage::Format_RGB32);
    logo.fill(Qt::white);
    QPainter(&logo).fillRect(10, 5, 60, 30, QColor(0x1f, 0x5a, 0x9e));
    // The loader captures the logo by reference, so the logo must outlive the generate call below.
    fixture.layout.loadCompanyLogo = [&logo] { return logo; };
    // A reference into the fixture, which therefore has to stay alive while the pages are printed
    // and archived.
    const std::vector<banding::Page> &pages = fixture.generate();
    // One page for each of the three lots and a second one for the long lot.
    QVERIFY(pages.size() >= 4);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString direct = dir.filePath(QStringLiteral("run.pdf"));
    const QString archivePath = dir.filePath(QStringLiteral("ReportArchive.raf"));
    const QString reopened = dir.filePath(QStringLiteral("reopened.pdf"));
    // Both PDFs go through the same writer. One gets the pages straight from the run, the other
    // the pages and title read back, so a difference between them comes from the archive.
    pdf::writePdf(pages, direct, fixture.layout.report.printJobName);
    archive::writeArchive(pages, fixture.layout.report.printJobName, archivePath);

    const archive::Archive back = archive::readArchive(archivePath);
    pdf::writePdf(back.pages, reopened, back.title);

    const QStringList expected = pdfwords::wordBoxLines(direct);
    const QStringList actual = pdfwords::wordBoxLines(reopened);
    // Guards the comparison: two empty word lists, as a failing tool might give, would be equal
    // too.
    QVERIFY(expected.size() > 500);
    QVERIFY(expected.join(QLatin1Char('\n')).contains(QStringLiteral(">Carcaças</word>")));
    QCOMPARE(actual.size(), expected.size());
    // Compared one by one, so that a failure shows the first word that moved.
    for (qsizetype i = 0; i < expected.size(); ++i)
        QCOMPARE(actual.at(i), expected.at(i));

    const QString infoDirect = pdfwords::runTool(QStringLiteral("pdfinfo"), {direct});
    const QString infoReopened = pdfwords::runTool(QStringLiteral("pdfinfo"), {reopened});
    for (const QString &key : {QStringLiteral("Pages"), QStringLiteral("Title"), QStringLiteral("Page size")})
        QCOMPARE(infoLine(infoReopened, key), infoLine(infoDirect, key));
    // Ties the count to the pages generated, not just to the other PDF.
    QCOMPARE(infoLine(infoReopened, QStringLiteral("Pages")).toInt(), int(pages.size()));

    // The logo on every page, at the same size and resolution.
    const QString imagesDirect = pdfwords::runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), direct});
    // One picture row for each page; the whole listings are compared next.
    QCOMPARE(imagesDirect.count(QStringLiteral(" image ")), int(pages.size()));
    QCOMPARE(pdfwords::runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), reopened}), imagesDirect);
}

QTEST_MAIN(tst_ArchivePdf)
#include "tst_archive_pdf.moc"
