// The texts the report data makes without a database: the two lookup
// statements with the values spliced in, the SQL literals they use, and the
// CSV form of the report rows.
#include "base/errors.h"
#include "data/connection.h"
#include "data/dataset.h"
#include "reports/csvexport.h"
#include "reports/r11data.h"
#include "reports/r11statements.h"
#include "support/statements.h"

#include <QBuffer>
#include <QDateTime>
#include <QTest>

using namespace r11;
using namespace r11::reports;

// Builds statements, SQL literals and CSV text in memory and compares them with expected text
// written out by hand, mostly for exact equality. Most checks are table driven: a slot ending in
// _data fills rows, and the slot of the same name fetches one row per run. Literals are checked
// alone and again inside the lookup statements that embed them, as cell values and field quoting
// are checked alone and again in a whole dataset. The last slot calls the writer's begin, row and
// end itself, because what a second begin does depends on whether bytes have already reached the
// device.
class tst_StatementTexts : public QObject {
    Q_OBJECT
private slots:
    // The plant database's tests keep their own transcription of these texts;
    // two copies made apart must agree to the last blank.
    void statementTextsAgreeWithTheDatabaseTestsCopies()
    {
        // The connection stays unopened, so the texts must be complete once R11Data is
        // constructed.
        data::Connection unopened;
        R11Data data(unopened);
        namespace copy = r11::plantdb::test;
        QCOMPARE(data.lineQuery.text(), copy::kLineList);
        QCOMPARE(data.reportQuery.text(), copy::kReport);
        QCOMPARE(data.legendQuery.text(), copy::kLegend);
        QCOMPARE(statements::emissionSwitch(), copy::kEmissionSwitch);
        // The lot lookup takes its date as text and the chamber lookup as a QDate. Both mean 4
        // March, a day whose number differs from its month, so one copy swapping the two would
        // show.
        QCOMPARE(
            R11Data::lotLookupSql(7, QStringLiteral("04/03/2024")), copy::lotLookup(7, QStringLiteral("04/03/2024")));
        QCOMPARE(R11Data::chamberLookupSql(12, QDate(2024, 3, 4)), copy::chamberLookup(12, QDate(2024, 3, 4)));
        // These compare addresses, not texts: each dataset must hang on the query member of this
        // same object.
        QCOMPARE(data.reportRows.query(), &data.reportQuery);
        QCOMPARE(data.lineRows.query(), &data.lineQuery);
        QCOMPARE(data.legend.query(), &data.legendQuery);
    }

    void sqlDecimalIsPlain_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 12.0 << "12";
        QTest::newRow("fraction with a point") << 3.5 << "3.5";
        QTest::newRow("negative") << -2.0 << "-2";
        // 1e21 is beyond a 64-bit integer, so a detour through one would fail here. A double holds
        // it exactly, hence the 1 followed by 21 zeros.
        QTest::newRow("large, no exponent, no grouping") << 1e21 << "1000000000000000000000";
        QTest::newRow("small, no exponent") << 0.0001 << "0.0001";
    }

    void sqlDecimalIsPlain()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(sqlDecimal(value), text);
    }

    void sqlStringLiteralDoublesQuotes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("literal");
        QTest::newRow("a date") << "01/03/2024"
                                << "'01/03/2024'";
        // An empty text still gives a pair of quotes, so the comparison it completes stays whole
        // SQL.
        QTest::newRow("empty") << ""
                               << "''";
        QTest::newRow("one quote") << "01/03'2024"
                                   << "'01/03''2024'";
        // The four quotes in the text become eight, and the enclosing pair makes ten.
        QTest::newRow("an attempt to close the literal") << "01/03/2024' or '1'='1"
                                                         << "'01/03/2024'' or ''1''=''1'";
        // Two quotes become four, and the enclosing pair makes six.
        QTest::newRow("two quotes in a row") << "''"
                                             << "''''''";
    }

    void sqlStringLiteralDoublesQuotes()
    {
        QFETCH(QString, text);
        QFETCH(QString, literal);
        QCOMPARE(sqlStringLiteral(text), literal);
    }

    void lotLookupPutsCompanyAndDateBetweenTheirPieces()
    {
        const QString sql = R11Data::lotLookupSql(7, QStringLiteral("01/03/2024"));
        QVERIFY(sql.startsWith(QStringLiteral("select 0 SEL       ,l.sequencia \"Sequência\"")));
        // The pieces are joined with nothing between them, so the blanks inside them count: two
        // blanks stand between the equals sign and the date.
        const QStringList tail {
            "and o.codigo_empresa = 7",
            "   and l.data =  ",
            "'01/03/2024'",
            "   and not exists (select 1 from talvex.clausula_in c where c.chave = 4 and c.numero = l.sequencia) ",
            " order by l.sequencia ",
        };
        QVERIFY2(sql.endsWith(tail.join(QString())), qPrintable(sql));
        // The statement is a single line; only the blanks at the edges of its pieces keep the
        // words apart.
        QVERIFY(!sql.contains(QLatin1Char('\n')));
    }

    void lotLookupKeepsAQuotedDateInsideItsLiteral()
    {
        const QString sql = R11Data::lotLookupSql(7, QStringLiteral("01/03/2024' or '1'='1"));
        // The literal closes after the last 1, so the "or" stays part of the compared text and the
        // "not exists" condition still follows as SQL.
        QVERIFY(sql.contains(QStringLiteral("l.data =  '01/03/2024'' or ''1''=''1'   and not exists")));
    }

    void chamberLookupFormatsTheDatePart_data()
    {
        QTest::addColumn<double>("company");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QStringList>("tail");
        // These pieces lie between the company number and the date and are the same for both rows,
        // so the rows differ only in the spliced values.
        const QStringList afterCompany {
            "                  AND E.ID_CAMARA = C.ID_CAMARA) ",
            "   AND EXISTS (SELECT 1  ",
            "                FROM TALVEX_PEC.HISTORICO_ABERTURA_CAMARA H ",
            "               WHERE H.ID_CAMARA   =  C.ID_CAMARA  ",
            "                 AND H.DATA_ABATE  =  ",
        };
        QTest::newRow("a day") << 2.0 << QDate(2024, 3, 1)
                               << QStringList {"AND A.CODIGO_EMPRESA = 2"} + afterCompany
                + QStringList {"'01/03/2024'", ")", " ORDER BY C.CODIGO_CAMARA ASC   "};
        // A null QDate must not leave a gap after the equals sign. The company 10.0 also shows
        // that a whole number keeps its own zero and loses only the fraction.
        QTest::newRow("an empty box gives the empty literal") << 10.0 << QDate()
                                                              << QStringList {"AND A.CODIGO_EMPRESA = 10"}
                + afterCompany + QStringList {"''", ")", " ORDER BY C.CODIGO_CAMARA ASC   "};
    }

    void chamberLookupFormatsTheDatePart()
    {
        QFETCH(double, company);
        QFETCH(QDate, date);
        QFETCH(QStringList, tail);
        const QString sql = R11Data::chamberLookupSql(company, date);
        QVERIFY(sql.startsWith(QStringLiteral("SELECT 0 SEL,        C.CODIGO_CAMARA \"Código\"")));
        QVERIFY2(sql.endsWith(tail.join(QString())), qPrintable(sql));
    }

    void csvValues_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("null") << QVariant() << "";
        QTest::newRow("integer") << QVariant(qlonglong(1234567)) << "1234567";
        QTest::newRow("pH with a point, no grouping") << QVariant(5.85) << "5.85";
        QTest::newRow("whole double") << QVariant(6.0) << "6";
        // Ten significant digits: Qt's default six-digit format would give 1.23457e+07.
        QTest::newRow("large double, no exponent") << QVariant(12345678.25) << "12345678.25";
        QTest::newRow("date") << QVariant(QDate(2024, 3, 1)) << "01/03/2024";
        QTest::newRow("date and time: the day") << QVariant(QDateTime(QDate(2024, 3, 1), QTime(14, 5))) << "01/03/2024";
        // The leading blank and zeros survive, so text that looks like a number is not converted.
        QTest::newRow("text as it is") << QVariant(QStringLiteral(" 001")) << " 001";
    }

    void csvValues()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        QCOMPARE(csvValue(value), text);
    }

    void csvFieldQuoting_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("field");
        QTest::newRow("plain") << "Fazenda Boa Vista"
                               << "Fazenda Boa Vista";
        QTest::newRow("comma") << "Goiânia, GO"
                               << "\"Goiânia, GO\"";
        // Of the three quotes at the end, two stand for the one in the text and the third closes
        // the field.
        QTest::newRow("quote doubled") << "Sítio \"Velho\""
                                       << "\"Sítio \"\"Velho\"\"\"";
        QTest::newRow("line break") << "a\nb"
                                    << "\"a\nb\"";
        // A lone carriage return needs quoting too, since rows end in CR LF and a reader could
        // take it for a row's end.
        QTest::newRow("carriage return") << "a\rb"
                                         << "\"a\rb\"";
        QTest::newRow("blanks kept unquoted") << "  7 "
                                              << "  7 ";
    }

    void csvFieldQuoting()
    {
        QFETCH(QString, text);
        QFETCH(QString, field);
        QCOMPARE(csvField(text), field);
    }

    void csvOfADataset()
    {
        data::Dataset ds;
        data::ColumnInfo lot;
        lot.name = QStringLiteral("LOTE");
        data::ColumnInfo prop;
        prop.name = QStringLiteral("PROPRIEDADE_RURAL");
        data::ColumnInfo ph;
        ph.name = QStringLiteral("VALOR_PH");
        ds.reset({lot, prop, ph});
        ds.appendRow({qlonglong(12), QStringLiteral("Fazenda \"A\", Rio Verde"), 5.9});
        // The missing property must still take its place between two commas, or the pH would slide
        // into the wrong column.
        ds.appendRow({qlonglong(7), QVariant(), 6.05});
        ds.finishLoading();
        QByteArray csv;
        QBuffer buffer(&csv);
        buffer.open(QIODevice::WriteOnly);
        writeCsv(ds, buffer);
        // The property holds both a comma and quotes, so it is enclosed once and its quotes are
        // doubled. The last row ends in CR LF like the others.
        QCOMPARE(csv,
            QByteArray("LOTE,PROPRIEDADE_RURAL,VALOR_PH\r\n"
                       "12,\"Fazenda \"\"A\"\", Rio Verde\",5.9\r\n"
                       "7,,6.05\r\n"));

        // A device that takes less than it is given stops the CSV with an
        // error, never a CSV cut short and taken for whole.
        QBuffer closed;
        QVERIFY_THROWS_EXCEPTION(r11::Error, writeCsv(ds, closed));
    }

    // A query read again on a renewed session hands its rows over from the
    // start: the CSV starts over while nothing has gone out, and fails once
    // part of it has, never holding a row twice.
    void csvOfAQueryReadAgain()
    {
        data::ColumnInfo tag;
        tag.name = QStringLiteral("BRINCO");
        QByteArray csv;
        QBuffer buffer(&csv);
        buffer.open(QIODevice::WriteOnly);
        CsvWriter early(buffer);
        early.begin({tag});
        early.row({QStringLiteral("A1")});
        // Neither the header nor A1 has reached the buffer yet, so this begin drops both, and the
        // result holds each of them once.
        early.begin({tag});
        early.row({QStringLiteral("A1")});
        early.end({tag});
        QCOMPARE(csv, QByteArray("BRINCO\r\nA1\r\n"));

        csv.clear();
        // The first CSV left the position at byte 12. Clearing the array does not move it, so it
        // is set back to the start.
        buffer.seek(0);
        CsvWriter late(buffer);
        late.begin({tag});
        // Writes rows until the first bytes come out, so the test need not know how much the
        // writer holds back. The size is 0 whenever the body runs, which makes each row 40 zeros.
        while (csv.isEmpty())
            late.row({QStringLiteral("%1").arg(csv.size(), 40, 10, QLatin1Char('0'))});
        // Bytes already on the device cannot be taken back, so starting over must fail here.
        QVERIFY_THROWS_EXCEPTION(r11::Error, late.begin({tag}));
    }
};

QTEST_APPLESS_MAIN(tst_StatementTexts)
#include "tst_statementtexts.moc"
