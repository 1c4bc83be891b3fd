// Qt's own texts in Brazilian Portuguese, unless the host already chose a
// language for them. The test's own application object stands for the host's.
#include "base/errors.h"
#include "base/formatsettings.h"
#include "frame/application.h"
#include "frame/qttranslation.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTest>
#include <QTranslator>
#include <memory>

using namespace r11::frame;

namespace {

// A host's translator that knows only what it was given.
class HostTranslator : public QTranslator {
public:
    // Both C strings are kept as bare pointers, so the caller's buffers must outlive this object.
    HostTranslator(const char *context, const char *source, QString text)
        : context_(context), source_(source), text_(std::move(text))
    {
    }
    // installTranslator() returns false for a translator that calls itself empty, and the base
    // class does so while no catalogue is loaded.
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        // Contents are compared, not pointers. The null string for an unknown text makes Qt ask
        // the next translator and at last fall back to the source text; disambiguation and plural
        // count play no part.
        return qstrcmp(context, context_) == 0 && qstrcmp(source, source_) == 0 ? text_ : QString();
    }

private:
    const char *context_;
    const char *source_;
    QString text_;
};

QString printTitle()
{
    return QCoreApplication::translate("QPrintDialog", "Print");
}
QString cancelButton()
{
    return QCoreApplication::translate("QPlatformTheme", "Cancel");
}
QString copyItem()
{
    return QCoreApplication::translate("QWidgetTextControl", "&Copy");
}

} // namespace

class tst_QtTranslation : public QObject {
    Q_OBJECT

private slots:
    // Runs after each data row, also a failed one, so that no Qt texts stay installed for the
    // next.
    void cleanup() { removeQtTranslations(); }

    void qtTextsInPortugueseUnlessTheHostChoseTheirs_data()
    {
        QTest::addColumn<QString>("hostContext");
        QTest::addColumn<QString>("hostSource");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("cancel");
        QTest::addColumn<QString>("print");
        QTest::newRow("host without translators") << QString() << QString() << true << "Cancelar"
                                                  << "Imprimir";
        // The source "Cancel" equals Qt's but the context differs, so Qt's own button must still
        // come out as "Cancelar".
        QTest::newRow("host translating only its own texts") << "JanelaDoHospedeiro"
                                                             << "Cancel" << true << "Cancelar"
                                                             << "Imprimir";
        // The host's language for Qt's texts stays, also for texts it lacks.
        QTest::newRow("host translating Qt's buttons") << "QPlatformTheme"
                                                       << "Cancel" << false << "Abbrechen"
                                                       << "Print";
    }

    void qtTextsInPortugueseUnlessTheHostChoseTheirs()
    {
        QFETCH(QString, hostContext);
        QFETCH(QString, hostSource);
        QFETCH(bool, installed);
        QFETCH(QString, cancel);
        QFETCH(QString, print);
        // Declared before host and so destroyed after it, since the translator only points into
        // these bytes.
        const QByteArray context = hostContext.toLatin1();
        const QByteArray source = hostSource.toLatin1();
        std::unique_ptr<HostTranslator> host;
        if (!hostContext.isEmpty()) {
            host = std::make_unique<HostTranslator>(
                context.constData(), source.constData(), QStringLiteral("Abbrechen"));
            QVERIFY(QCoreApplication::installTranslator(host.get()));
        }
        QCOMPARE(installQtTranslations(qApp), installed);
        QCOMPARE(cancelButton(), cancel);
        QCOMPARE(printTitle(), print);
        removeQtTranslations();
        // Holds in every row: the host never knows this text, so only Qt's catalogue could have
        // changed it.
        QCOMPARE(printTitle(), QStringLiteral("Print"));
        // Removing Qt's texts must leave the host's translator installed.
        if (host)
            QCOMPARE(QCoreApplication::translate(context.constData(), source.constData()), QStringLiteral("Abbrechen"));
    }

    void theApplicationObjectGetsThemOnce()
    {
        // QTEST_MAIN has already made an application, so this must return that one; the next line
        // shows that the call also installed the texts.
        QCOMPARE(ensureApplication(), qApp);
        QCOMPARE(copyItem(), QStringLiteral("&Copiar"));
        // A second call neither stacks a second translator nor takes ours for the host's.
        QCOMPARE(ensureApplication(), qApp);
        // True although the texts are already there. A stacked second translator would survive the
        // single removal below and still give "&Copiar".
        QVERIFY(installQtTranslations(qApp));
        removeQtTranslations();
        QCOMPARE(copyItem(), QStringLiteral("&Copy"));
    }

    void theLibrarysOwnMessageStaysAsItIs()
    {
        QVERIFY(installQtTranslations(qApp));
        // The library's own texts never pass through Qt's catalogues.
        try {
            r11::parseInt(QStringLiteral("12a"));
            QFAIL("12a was taken for a whole number");
        } catch (const r11::ConversionError &e) {
            // The English wording is expected even while the Portuguese texts are installed.
            QCOMPARE(e.message(), QStringLiteral("'12a' is not a valid integer value"));
        }
    }
};

QTEST_MAIN(tst_QtTranslation)
#include "tst_qttranslation.moc"
