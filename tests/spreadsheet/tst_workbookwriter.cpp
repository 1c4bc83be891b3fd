// The workbook writer on its own: sheet names a spreadsheet takes from any
// text, and a workbook given up or refused leaves no file, no scratch file
// and no open descriptor behind.
#include "base/errors.h"
#include "spreadsheet/workbookwriter.h"
#include "support/python.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using r11::spreadsheet::sheetNameFrom;
using r11::spreadsheet::WorkbookRequest;
using r11::spreadsheet::WorkbookWriter;

namespace {

// Relies on Linux's /proc, where each open descriptor of the process is an entry. Listing the
// folder can itself hold a descriptor, which affects both readings alike, so only the difference
// between two calls means something.
int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
}

QStringList entries(const QString &folder)
{
    // Hidden and System are asked for so that a scratch file with a leading dot, or a special
    // file, counts as left behind too.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

// The name tests call sheetNameFrom() alone; the others drive a WorkbookWriter through begin(),
// addRow() and finish() in temporary folders made anew for each row.
class tst_WorkbookWriter : public QObject {
    Q_OBJECT
private slots:
    void sheetNames_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "Linha 3 - 04-03-2024"
                               << "Linha 3 - 04-03-2024";
        // Each of the seven refused characters becomes one dash, so the length stays the same.
        QTest::newRow("characters a sheet refuses") << "a[b]c:d*e?f/g\\h"
                                                    << "a-b-c-d-e-f-g-h";
        // Unlike the refused characters above, these vanish without a dash in their place.
        QTest::newRow("control characters left out") << "a\tb\nc"
                                                     << "abc";
        QTest::newRow("31 characters at most") << QString(40, QLatin1Char('x')) << QString(31, QLatin1Char('x'));
        QTest::newRow("no apostrophe at either end") << "'Linha'"
                                                     << "Linha";
        // The last letter takes two UTF-16 units, which makes 32 in all. A plain cut at 31 would
        // keep half of it, so the whole letter goes and 30 remain.
        QTest::newRow("a letter beyond UTF-16's plane is not cut in two")
            << QString(30, QLatin1Char('x')) + QString::fromUtf8("\xF0\x9F\x90\x84") << QString(30, QLatin1Char('x'));
        // Both characters are dropped, and since a sheet needs a name, the empty result falls back
        // to a fixed one.
        QTest::newRow("nothing left") << "\t\n"
                                      << "Relatório";
    }
    void sheetNames()
    {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QCOMPARE(sheetNameFrom(text), name);
    }

    // A text of any script is a cell that holds it as written (openpyxl
    // reads it back): letters beyond the basic plane, joining and
    // right-to-left scripts, private use, XML's own characters.
    void everyScriptIsKept_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("Latin with marks") << QStringLiteral("Câmara Frigorífica Nº 3 – ação");
        QTest::newRow("Cyrillic") << QStringLiteral("Камера охлаждения");
        QTest::newRow("Greek") << QStringLiteral("Θάλαμος ψύξης");
        QTest::newRow("Arabic") << QStringLiteral("غرفة التبريد ٣");
        QTest::newRow("Hebrew") << QStringLiteral("חדר קירור");
        QTest::newRow("Devanagari") << QStringLiteral("शीत कक्ष अ");
        QTest::newRow("Tamil") << QStringLiteral("குளிர் அறை");
        QTest::newRow("Khmer") << QStringLiteral("បន្ទប់ត្រជាក់");
        QTest::newRow("CJK") << QStringLiteral("冷藏室 冷蔵室 냉장실");
        QTest::newRow("emoji beyond the basic plane") << QStringLiteral("Câmara 🐄🥩 👨‍👩‍👧");
        // Built from code points because the last two lie beyond the basic plane and need
        // surrogate pairs in a QString.
        QTest::newRow("private use and a letter no font holds") << QString::fromUcs4(U"\uE000 \U0010FFFD \U0001E900");
        // The &amp; in the input must come back as those five characters: a writer that left it
        // unescaped would have it read as a single &.
        QTest::newRow("XML's own characters") << QStringLiteral("<a href=\"x\">&amp; 'b'</a>");
    }
    void everyScriptIsKept()
    {
        QFETCH(QString, text);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString file = folder.filePath(QStringLiteral("linhas.xlsx"));
        {
            // The writer lives in its own scope, so that it is gone before Python opens the file.
            WorkbookRequest request;
            request.fileName = QFile::encodeName(file);
            request.scratchFolder = QFile::encodeName(folder.path());
            request.sheetName = QStringLiteral("Linhas");
            WorkbookWriter writer(request);
            writer.begin({r11::data::ColumnInfo {QStringLiteral("DESCRICAO")}});
            writer.addRow({text});
            writer.finish({});
        }
        // Row 2 is the first data row, below the column heading. Writing UTF-8 bytes to the buffer
        // keeps Python's locale out of the comparison, and str() turns a missing cell into "None",
        // which fails it.
        const QString read = r11::test::pythonOutput(
            QStringLiteral("import sys, openpyxl\n"
                           "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                           "sys.stdout.buffer.write(str(ws.cell(row=2, column=1).value).encode('utf-8'))"),
            {file});
        QCOMPARE(read, text);
    }

    void givenUpOrRefusedLeavesNothing_data()
    {
        QTest::addColumn<bool>("folderGone"); // the file's folder is removed before the close
        QTest::newRow("given up before finish") << false;
        QTest::newRow("refused at the close") << true;
    }
    // Covers both ways a workbook can end badly: the writer destroyed without finish(), and
    // finish() throwing. The leftovers are counted only after the scope has destroyed the writer,
    // since its destructor is part of what is tested.
    void givenUpOrRefusedLeavesNothing()
    {
        QFETCH(bool, folderGone);
        QTemporaryDir scratch, target;
        QVERIFY(scratch.isValid() && target.isValid());
        // Taken after the temporary folders exist and before the writer does, so a difference
        // later can come only from the writer.
        const int before = openDescriptors();
        {
            WorkbookRequest request;
            request.fileName = QFile::encodeName(target.filePath(QStringLiteral("linhas.xlsx")));
            request.scratchFolder = QFile::encodeName(scratch.path());
            request.sheetName = QStringLiteral("Linhas");
            // Declared before the writer and so destroyed after it: the callback holds a reference
            // to it and may run as long as the writer lives.
            int reported = 0;
            request.writeFailed = [&reported](int error) { reported = error; };
            WorkbookWriter writer(request);
            writer.begin({r11::data::ColumnInfo {QStringLiteral("N")}});
            for (int row = 0; row < 5000; ++row)
                writer.addRow({row});
            // The heading given to begin() is not counted.
            QCOMPARE(writer.rowCount(), 5000);
            if (folderGone) {
                // Removed only now, with the rows already added, so that the failure comes from
                // finish() and not from an earlier step.
                QVERIFY(target.remove());
                QVERIFY_THROWS_EXCEPTION(r11::Error, writer.finish({}));
                QVERIFY(reported != 0); // the system's reason reaches the output
            }
        }
        QCOMPARE(openDescriptors(), before);
        QCOMPARE(entries(scratch.path()), QStringList());
        // A removed folder lists as empty whatever happened, so the check says something only
        // where the folder still exists.
        if (!folderGone)
            QCOMPARE(entries(target.path()), QStringList());
    }
};

QTEST_GUILESS_MAIN(tst_WorkbookWriter)
#include "tst_workbookwriter.moc"
