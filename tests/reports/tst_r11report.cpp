// r11-report as a user runs it, on a demo database made by r11-plantdb: its CSV
// holds exactly the rows that the report's joins define (checked against a
// join of our own, in plain SQL on the same file), its pH values are those
// printed on the page, and a bad parameter ends with one line on stderr, a
// non-zero exit and no output.
#include "support/pdfwords.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {

// Starts the two command-line tools as child processes and compares the files and streams they
// leave with results worked out here. Control begins in initTestCase, which has the demo database
// made and picks a line, a day, lots and a chamber that the later tests share through the
// fixture's fields. Those tests build a command line with reportArguments, run it through runTool,
// and read the results back with parseCsv, with direct SQL on the database file, or with external
// PDF utilities. Data-driven tests pair a _data slot, which lists the cases, with a slot of the
// same name that runs once for each of them.
const QString kPlantDb = QStringLiteral(R11_BINARY_DIR "/tools/r11-plantdb/r11-plantdb");
// Both paths are joined at compile time by adjacent string literals, so R11_BINARY_DIR has to be a
// macro that expands to a string literal.
const QString kReport = QStringLiteral(R11_BINARY_DIR "/tools/r11-report/r11-report");

// One record per line; fields split on commas outside quotes, "" inside quotes a quote.
QList<QStringList> parseCsv(const QByteArray &bytes)
{
    const QString text = QString::fromUtf8(bytes);
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // The doubled quote has to be tested before the single one; otherwise the first of the
            // pair would end the quoted part. The extra step of i skips the second quote.
            if (c == QLatin1Char('"') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            record << field;
            // Only CR followed by LF outside quotes ends a record. Text after the last such pair
            // is not returned, so a row without its line end shows up as a missing row in the
            // comparisons.
            field.clear();
        } else if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) {
            record << field;
            records << record;
            record.clear();
            field.clear();
            ++i;
        } else {
            field += c;
        }
    }
    return records;
}

// What one tool run left behind. An exitCode of -1 means that the process did not finish in time
// or did not exit normally, so tests that expect a refusal can tell it from a real error code.
struct Outcome {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

} // namespace

class tst_R11Report : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    // Set once by initTestCase and only read afterwards; each const helper below depends on it and
    // on the line and day that follow.
    QString db_;
    int line_ = 0;
    QDate day_;
    QString lots_; // two lots of that line and day
    QString chamber_; // one chamber code of that line and day

    QProcessEnvironment environment() const
    {
        // Starts from the environment of the test itself, so that PATH and library settings still
        // reach the tools, then overrides what must not come from the user's session. The XDG
        // directories point into the temporary directory, and the passwords travel here because
        // reportArguments puts none on the command line.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("R11_PASSWORD"), QStringLiteral("senha-demo"));
        env.insert(QStringLiteral("R11_ROLE_PASSWORD"), QStringLiteral("papel-demo"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.filePath(QStringLiteral("runtime")));
        return env;
    }

    // Runs a program to its end and collects its exit code and both streams. Each entry of
    // settings changes one variable on top of environment(): NAME=value sets it, and NAME= with
    // nothing after the sign removes it.
    Outcome runTool(const QString &program, const QStringList &arguments, const QStringList &settings = {}) const
    {
        QProcess p;
        QProcessEnvironment env = environment();
        for (const QString &s : settings) {
            // Removing differs from setting to empty: DISPLAY= loses its last character and the
            // variable DISPLAY is gone for the child. In the other branch section 1 is everything
            // after the first equals sign, so a value may contain further ones.
            if (s.endsWith(QLatin1Char('=')))
                env.remove(s.chopped(1));
            else
                env.insert(s.section(QLatin1Char('='), 0, 0), s.section(QLatin1Char('='), 1));
        }
        p.setProcessEnvironment(env);
        p.start(program, arguments);
        // The child sees end of input at once, so a tool that tried to read a password or an
        // answer from stdin would not sit waiting until the timeout.
        p.closeWriteChannel();
        Outcome o;
        // The limit is two minutes, in milliseconds. On a timeout or a failed start the untouched
        // Outcome goes back, with -1 and empty streams.
        if (!p.waitForFinished(120000))
            return o;
        // QProcess gives a meaningful exit code only after a normal exit, so a crash is mapped to
        // -1 as well.
        o.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        o.out = p.readAllStandardOutput();
        o.err = p.readAllStandardError();
        return o;
    }

    // The options shared by the runs that query the database. The date is passed on as typed,
    // which lets the bad-parameter cases send malformed text; callers append filters and further
    // outputs to the list.
    QStringList reportArguments(const QString &line, const QString &date, const QString &out) const
    {
        return {"--server", "sqlite:" + db_, "--user", "demo", "--company", "1", "--line", line, "--date", date,
            "--csv", out};
    }

    // Our own join of the report's tables; "lot/sequence/half" in report order.
    QStringList expectedRows(const QString &lots, const QString &chambers) const
    {
        // Each quoted name is one SQLite identifier with a dot inside, not a schema and a table.
        // The inner joins drop a row that lacks a partner, while the LEFT JOIN keeps companies
        // without a parameter row and COALESCE then treats their flag as 0, giving AB. EXISTS
        // instead of a join keeps a carcass with several PH anomalies from being repeated for each
        // of them.
        QString sql = QStringLiteral(R"(
            SELECT L.SEQUENCIA, R.SEQUENCIA_ABATE,
                   CASE WHEN COALESCE(P.UTILIZA_DESCLASSIFICACAO_BANDA, 0) = 0 THEN 'AB'
                        WHEN HI.BANDA = 1 THEN 'A' ELSE 'B' END AS HALF
              FROM "TALVEX_PEC.HISTORICO_ABERTURA_CAMARA" H
              JOIN "TALVEX_PEC.HISTORICO_ABERTURA_CAMARA_ITEM" HI ON HI.ID_HISTORICO_ABERTURA_CAMARA = H.ID_HISTORICO_ABERTURA_CAMARA
              JOIN "TALVEX_PEC.REGISTRO_ABATE" R ON R.ID_REGISTRO_ABATE = HI.ID_REGISTRO_ABATE
              JOIN "TALVEX_PEC.LOTE_ABATE" L ON L.ID_LOTE_ABATE = R.ID_LOTE_ABATE
              JOIN "TALVEX_PEC.ORDEM_COMPRA_GADO" O ON O.ID_ORDEM_COMPRA_GADO = L.ID_ORDEM_COMPRA_GADO
              JOIN "TALVEX_PEC.PROPRIEDADE_RURAL" F ON F.ID_PROPRIEDADE_RURAL = O.ID_PROPRIEDADE_RURAL
              JOIN "TALVEX_FIN.CEP" Z ON Z.CEP = F.CEP
              JOIN "TALVEX_PEC.TIPIFICACAO_GADO" T ON T.ID_TIPIFICACAO_GADO = R.ID_TIPIFICACAO
              JOIN "TALVEX_PEC.DESTINO_ABATE" DA ON DA.ID_DESTINO_ABATE = COALESCE(R.PROCEDENCIA_PH, L.ID_DESTINO_ABATE)
              JOIN "TALVEX_FIS.EMPRESA" E ON E.CODIGO_EMPRESA = R.CODIGO_EMPRESA
              JOIN "TALVEX_PCP.LINHA_PRODUCAO" LP ON LP.ID_LINHA_PRODUCAO = H.ID_LINHA_PRODUCAO
              JOIN "TALVEX_MAT.CAMARA" C ON C.ID_CAMARA = H.ID_CAMARA
              LEFT JOIN "TALVEX_PEC.PARAMETROS" P ON P.CODIGO_EMPRESA = O.CODIGO_EMPRESA
             WHERE H.ID_LINHA_PRODUCAO = :line AND H.DATA_ABATE = :day
               AND EXISTS (SELECT 1 FROM "TALVEX_PEC.HISTORICO_ANOMALIA" A
                            WHERE A.ID_REGISTRO_ABATE = R.ID_REGISTRO_ABATE AND A.MOTIVO_DESCLASSIFICACAO = 'PH'))");
        // A list such as 3,5 cannot be bound as one SQL parameter, so it goes into the text of the
        // statement. An empty string adds no condition and means all lots; the chambers work the
        // same way.
        if (!lots.isEmpty())
            sql += QStringLiteral(" AND L.SEQUENCIA IN (%1)").arg(lots);
        if (!chambers.isEmpty())
            sql += QStringLiteral(" AND C.CODIGO_CAMARA IN (%1)").arg(chambers);
        // The caller compares the lists position by position, so this order is part of what is
        // tested. HALF comes last to fix the order of A and B of the same carcass.
        sql += QStringLiteral(" ORDER BY L.SEQUENCIA, C.NUMERO_CAMARA, R.SEQUENCIA_ABATE, HALF");
        QStringList rows;
        {
            // The inner block makes the connection and the query go out of scope before
            // removeDatabase, which otherwise warns that the connection is still in use. The name
            // must be free again afterwards because plainColumn uses the same one.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("plain"));
            db.setDatabaseName(db_);
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            db.open();
            QSqlQuery q(db);
            q.prepare(sql);
            q.bindValue(QStringLiteral(":line"), line_);
            // DATA_ABATE is compared with text that includes midnight, for example 2024-03-04
            // 00:00:00; a bare date would not be equal to it.
            q.bindValue(QStringLiteral(":day"), day_.toString(QStringLiteral("yyyy-MM-dd 00:00:00")));
            // A failed statement leaves a warning in the test log and an empty list, since next()
            // then returns false at once.
            if (!q.exec())
                qWarning() << q.lastError().text();
            while (q.next())
                rows << QStringLiteral("%1/%2/%3")
                            .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString());
        }
        QSqlDatabase::removeDatabase(QStringLiteral("plain"));
        return rows;
    }

    // Returns the first column of a query as text, in the order of the result. A failed query
    // gives an empty list, just like one without rows, which is why initTestCase checks the size
    // after each call.
    QStringList plainColumn(const QString &sql) const
    {
        QStringList values;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("plain"));
            db.setDatabaseName(db_);
            db.open();
            // Constructing the query with its text and connection executes it immediately, so no
            // exec() call follows.
            QSqlQuery q(sql, db);
            while (q.next())
                values << q.value(0).toString();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("plain"));
        return values;
    }

private slots:
    // Qt Test calls this slot before all the others, and a failed check here keeps the tests from
    // running with unset fields.
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        QVERIFY(QDir(dir_.path()).mkdir(QStringLiteral("runtime")));
        // The XDG convention asks for a runtime directory that only its owner can access, and
        // mkdir alone would leave the rights to the umask.
        QFile::setPermissions(dir_.filePath(QStringLiteral("runtime")),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        db_ = dir_.filePath(QStringLiteral("demo.db"));
        const Outcome made = runTool(
            kPlantDb, {"create", db_, "--carcasses", "600", "--days", "2", "--lines", "2", "--ph-rate", "0.3"});
        QVERIFY2(made.exitCode == 0, made.err.constData());
        // The busiest line and day of the demo, and some of its lots and chambers.
        const QStringList busiest = plainColumn(QStringLiteral(
            R"(SELECT H.ID_LINHA_PRODUCAO || '|' || H.DATA_ABATE FROM "TALVEX_PEC.HISTORICO_ABERTURA_CAMARA" H
               JOIN "TALVEX_PEC.HISTORICO_ABERTURA_CAMARA_ITEM" HI ON HI.ID_HISTORICO_ABERTURA_CAMARA = H.ID_HISTORICO_ABERTURA_CAMARA
               GROUP BY H.ID_LINHA_PRODUCAO, H.DATA_ABATE ORDER BY COUNT(*) DESC, 1 LIMIT 1)"));
        // The query sorts by row count and then by the joined text, so equal counts still give the
        // same choice. No row at all would mean a demo without chamber openings.
        QCOMPARE(busiest.size(), 1);
        line_ = busiest.first().section(QLatin1Char('|'), 0, 0).toInt();
        day_ = QDate::fromString(busiest.first().section(QLatin1Char('|'), 1).left(10), QStringLiteral("yyyy-MM-dd"));
        QVERIFY(day_.isValid());
        const QString where = QStringLiteral(" WHERE R.ID_LINHA_PRODUCAO = %1 AND R.DATA_ABATE = '%2'")
                                  .arg(line_)
                                  .arg(day_.toString(QStringLiteral("yyyy-MM-dd 00:00:00")));
        const QStringList lots = plainColumn(QStringLiteral(
                                                 R"(SELECT DISTINCT L.SEQUENCIA FROM "TALVEX_PEC.REGISTRO_ABATE" R
               JOIN "TALVEX_PEC.LOTE_ABATE" L ON L.ID_LOTE_ABATE = R.ID_LOTE_ABATE)")
            + where + QStringLiteral(" ORDER BY 1 LIMIT 2"));
        // Two lots are needed so that the filter is tried with a real comma-separated list, not
        // just a single value.
        QCOMPARE(lots.size(), 2);
        // Joined without a blank, as in 3,5, because the same text serves as the --lots argument
        // and inside the IN list of expectedRows.
        lots_ = lots.join(QLatin1Char(','));
        const QStringList chambers = plainColumn(QStringLiteral(
            R"(SELECT C.CODIGO_CAMARA FROM "TALVEX_PEC.HISTORICO_ABERTURA_CAMARA" H
               JOIN "TALVEX_MAT.CAMARA" C ON C.ID_CAMARA = H.ID_CAMARA
               WHERE H.ID_LINHA_PRODUCAO = %1 ORDER BY 1 LIMIT 1)")
                                                     .arg(line_));
        QCOMPARE(chambers.size(), 1);
        chamber_ = chambers.first();
    }

    void csvHoldsExactlyTheReportRows_data()
    {
        // The two flags cover the four combinations of filters. The values themselves come from
        // the fields, so a case only says which of them apply.
        QTest::addColumn<bool>("lotFilter");
        QTest::addColumn<bool>("chamberFilter");
        QTest::newRow("every lot and chamber") << false << false;
        QTest::newRow("two lots") << true << false;
        QTest::newRow("one chamber") << false << true;
        QTest::newRow("two lots in one chamber") << true << true;
    }

    void csvHoldsExactlyTheReportRows()
    {
        QFETCH(bool, lotFilter);
        QFETCH(bool, chamberFilter);
        // An empty string has to mean no filter on both sides: the option is left off the command
        // line, and expectedRows adds no condition.
        const QString lots = lotFilter ? lots_ : QString();
        const QString chambers = chamberFilter ? chamber_ : QString();
        const QString out = dir_.filePath(QStringLiteral("rows.csv"));
        QStringList args = reportArguments(QString::number(line_), day_.toString(QStringLiteral("dd/MM/yyyy")), out);
        if (lotFilter)
            args << "--lots" << lots;
        if (chamberFilter)
            args << "--chambers" << chambers;
        const Outcome o = runTool(kReport, args);
        QVERIFY2(o.exitCode == 0, o.err.constData());

        QFile file(out);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QStringList> records = parseCsv(file.readAll());
        QVERIFY(!records.isEmpty());
        const QStringList header = records.first();
        QCOMPARE(header.size(), 19);
        // Columns are found by their heading, so the checks below do not depend on the column
        // order.
        const qsizetype lot = header.indexOf("LOTE"), seq = header.indexOf("SEQUENCIA_ABATE"),
                        banda = header.indexOf("BANDA"), day = header.indexOf("P_DATA_ABATE"),
                        ph = header.indexOf("VALOR_PH");
        QStringList rows;
        // The first record is the header, hence mid(1). Each row is reduced to the
        // lot/sequence/half form that expectedRows builds.
        for (const QStringList &r : records.mid(1)) {
            QCOMPARE(r.size(), header.size());
            QCOMPARE(r.at(day), day_.toString(QStringLiteral("dd/MM/yyyy")));
            // A comma here, even one properly quoted, would mean that the pH was written with a
            // decimal comma instead of a point.
            QVERIFY2(!r.at(ph).contains(QLatin1Char(',')), qPrintable(r.at(ph)));
            rows << QStringLiteral("%1/%2/%3").arg(r.at(lot), r.at(seq), r.at(banda));
        }
        const QStringList expected = expectedRows(lots, chambers);
        // Without this check two empty lists would compare equal and the test would pass without
        // having compared a row.
        QVERIFY(!expected.isEmpty());
        // List equality covers missing rows, extra rows, duplicates and order in one step.
        QCOMPARE(rows, expected);
    }

    // Runs the same report twice, once to a file and once with "-" as the CSV name. Comparing raw
    // bytes also catches any message mixed into stdout and any difference in line ends or
    // encoding.
    void standardOutputGetsTheSameBytes()
    {
        const QString out = dir_.filePath(QStringLiteral("same.csv"));
        const QString day = day_.toString(QStringLiteral("dd/MM/yyyy"));
        const Outcome toFile = runTool(kReport, reportArguments(QString::number(line_), day, out));
        const Outcome toStdout = runTool(kReport, reportArguments(QString::number(line_), day, QStringLiteral("-")));
        QCOMPARE(toFile.exitCode, 0);
        QCOMPARE(toStdout.exitCode, 0);
        QFile file(out);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(toStdout.out, file.readAll());
    }

    void pdfOfTheSameRun()
    {
        const QString pdf = dir_.filePath(QStringLiteral("report.pdf"));
        const QString csv = dir_.filePath(QStringLiteral("report.csv"));
        // The lots typed with a blank after the comma, as a box line would be.
        const QString typedLots = QString(lots_).replace(QLatin1Char(','), QStringLiteral(", "));
        QStringList args = reportArguments(QString::number(line_), day_.toString(QStringLiteral("dd/MM/yyyy")), csv);
        args << "--pdf" << pdf << "--lots" << typedLots;
        const Outcome o = runTool(kReport, args);
        QVERIFY2(o.exitCode == 0, o.err.constData());

        QProcess text;
        // The final "-" sends the extracted text to stdout. This utility and those used further
        // down must be on the PATH.
        text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(60000));
        QCOMPARE(text.exitCode(), 0);
        const QString pages = QString::fromUtf8(text.readAllStandardOutput());
        // The header list is the lines as typed joined by ", " ("a,  b"); the text
        // extraction does not keep runs of blanks, so compare with blanks collapsed.
        QVERIFY2(pages.simplified().contains(QStringLiteral("Lote: ") + lots_.split(',').join(", ")),
            qPrintable(pages.left(600)));
        // No --chambers option was given, so the page has to show the text that stands for all
        // chambers.
        QVERIFY(pages.contains(QStringLiteral("Câmara: <Todas>")));
        const auto total
            = QRegularExpression(QStringLiteral("Total de Carcaças Desclassificadas por PH\\s+(\\d+)")).match(pages);
        QVERIFY(total.hasMatch());
        // The total is held against the number of joined rows, not of distinct carcasses: one that
        // appears as halves A and B counts twice. The lots are passed in the form without blanks,
        // which selects the same rows.
        QCOMPARE(total.captured(1).toInt(), expectedRows(lots_, QString()).size());
        QVERIFY(pages.contains(QStringLiteral("Legenda")));
        // Checks that other users may read the finished file; one that still had the owner-only
        // rights usual for temporary files would fail.
        QCOMPARE(QFile(pdf).permissions() & QFileDevice::ReadOther, QFileDevice::ReadOther);
    }

    // The archive of a run, reopened without the database or a password, gives
    // the PDF of that same run: every word at the same place (pdftotext -bbox),
    // the same pages, title and pictures.
    void archiveOfARunReopensAsItsPdf()
    {
        const QString pdf = dir_.filePath(QStringLiteral("run.pdf"));
        const QString archive = dir_.filePath(QStringLiteral("run.raf"));
        const QString reopened = dir_.filePath(QStringLiteral("reopened.pdf"));
        QStringList args = reportArguments(QString::number(line_), day_.toString(QStringLiteral("dd/MM/yyyy")),
            dir_.filePath(QStringLiteral("run.csv")));
        args << "--pdf" << pdf << "--raf" << archive;
        const Outcome o = runTool(kReport, args);
        QVERIFY2(o.exitCode == 0, o.err.constData());

        QProcess again;
        // The helper always sets both passwords, so they are taken out after the call. The
        // arguments name no server, user or line either, which leaves the archive as the only
        // source.
        QProcessEnvironment env = environment();
        env.remove(QStringLiteral("R11_PASSWORD"));
        env.remove(QStringLiteral("R11_ROLE_PASSWORD"));
        again.setProcessEnvironment(env);
        again.start(kReport, {QStringLiteral("--open-raf"), archive, QStringLiteral("--pdf"), reopened});
        again.closeWriteChannel();
        QVERIFY(again.waitForFinished(120000));
        QVERIFY2(again.exitCode() == 0, again.readAllStandardError().constData());

        const QStringList expected = pdfwords::wordBoxLines(pdf);
        const QStringList actual = pdfwords::wordBoxLines(reopened);
        // Guards against a comparison of two nearly empty pages, which would prove little.
        QVERIFY2(expected.size() > 200, qPrintable(QString::number(expected.size())));
        // Equal sizes have to be established first, because the loop indexes both lists with the
        // same i.
        QCOMPARE(actual.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i)
            QCOMPARE(actual.at(i), expected.at(i));
        // Keeps only the properties that must agree; pdfinfo can also print others, such as
        // creation times, that may differ between two files made one after the other.
        const auto info = [](const QString &file) {
            QString text = pdfwords::runTool(QStringLiteral("pdfinfo"), {file});
            return text.split(QLatin1Char('\n'))
                .filter(QRegularExpression(QStringLiteral("^(Title|Pages|Page size):")));
        };
        QCOMPARE(info(reopened), info(pdf));
        // All three lines must be present, since a title missing from both files would otherwise
        // count as equal.
        QCOMPARE(info(pdf).size(), 3);
        QCOMPARE(pdfwords::runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), reopened}),
            pdfwords::runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf}));
    }

    // What the reader refuses ends the reopening with its message and no PDF.
    void reopeningARefusedArchiveWritesNothing_data()
    {
        // Says how the input is spoiled: half of the archive, the archive with one changed bit, or
        // the run's PDF offered as an archive.
        QTest::addColumn<QString>("content"); // "cut", "flipped" or "pdf"
        QTest::addColumn<QString>("message");
        QTest::newRow("cut short") << "cut"
                                   << "está incompleto";
        QTest::newRow("a flipped byte") << "flipped"
                                        << "está danificado: a soma de verificação de um bloco não confere";
        QTest::newRow("a PDF") << "pdf"
                               << "não é um arquivo de relatório (.raf)";
    }

    void reopeningARefusedArchiveWritesNothing()
    {
        QFETCH(QString, content);
        QFETCH(QString, message);
        const QString archive = dir_.filePath(QStringLiteral("whole.raf"));
        QStringList args = reportArguments(QString::number(line_), day_.toString(QStringLiteral("dd/MM/yyyy")),
            dir_.filePath(QStringLiteral("whole.csv")));
        args << "--raf" << archive << "--pdf" << dir_.filePath(QStringLiteral("whole.pdf"));
        // Each case makes its own intact archive and PDF first, so a refusal later comes from the
        // change made below and not from a failed run.
        QCOMPARE(runTool(kReport, args).exitCode, 0);
        QFile whole(content == QLatin1String("pdf") ? dir_.filePath(QStringLiteral("whole.pdf")) : archive);
        QVERIFY(whole.open(QIODevice::ReadOnly));
        QByteArray bytes = whole.readAll();
        if (content == QLatin1String("cut"))
            bytes.truncate(bytes.size() / 2);
        else if (content == QLatin1String("flipped")) {
            // A byte inside the first page's compressed data, found by walking the chunk headers.
            qsizetype at = 12;
            // The walk starts after 12 bytes. Each chunk has a 16-byte header with its tag at
            // offset 0 and its little-endian data length at offset 8: a chunk at 12 with 100 bytes
            // of data puts the next one at 128. The size condition keeps the header reads inside
            // the buffer.
            while (at + 16 <= bytes.size() && bytes.mid(at, 4) != "PAGE")
                at += 16 + qFromLittleEndian<quint32>(bytes.constData() + at + 8);
            // Also fails when no PAGE chunk was found, because the loop then stops with fewer than
            // 16 bytes left.
            QVERIFY(at + 40 < bytes.size());
            // Offset 30 lies 14 bytes into the data, past the header, so tag and length stay
            // intact. XOR with 1 is certain to change the byte, whatever it held.
            bytes[at + 30] = char(bytes[at + 30] ^ 0x01);
        }
        const QString bad = dir_.filePath(QStringLiteral("bad.raf"));
        QFile out(bad);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
        // Closing flushes the bytes to disk before the tool opens the file.
        out.close();

        const QString pdf = dir_.filePath(QStringLiteral("never-reopened.pdf"));
        const Outcome o = runTool(kReport, {"--open-raf", bad, "--pdf", pdf});
        // Exactly 1 is expected, so a crash or a timeout, reported as -1, does not pass for a
        // refusal.
        QCOMPARE(o.exitCode, 1);
        QVERIFY2(QString::fromUtf8(o.err).startsWith(QStringLiteral("r11-report: O arquivo")), o.err.constData());
        QVERIFY2(QString::fromUtf8(o.err).contains(message), o.err.constData());
        QVERIFY(!QFile::exists(pdf));
        // The wildcards on both sides and the Hidden flag also find a temporary file left under a
        // prefixed, suffixed or dotted form of the name.
        QCOMPARE(QDir(dir_.path()).entryList({"*never-reopened*"}, QDir::Files | QDir::Hidden), QStringList());
    }

    // The CSV writes each pH as the shortest text of the number held, and the
    // demo holds what the server would (two decimals): the same values as the page.
    void phOfTheCsvIsPrintedOnThePage()
    {
        const QString pdf = dir_.filePath(QStringLiteral("ph.pdf"));
        const QString csv = dir_.filePath(QStringLiteral("ph.csv"));
        QStringList args = reportArguments(QString::number(line_), day_.toString(QStringLiteral("dd/MM/yyyy")), csv);
        args << "--pdf" << pdf;
        const Outcome o = runTool(kReport, args);
        QVERIFY2(o.exitCode == 0, o.err.constData());

        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QStringList> records = parseCsv(file.readAll());
        const qsizetype ph = records.first().indexOf("VALOR_PH");
        QVERIFY(ph >= 0);
        QList<double> fromCsv;
        for (const QStringList &r : records.mid(1)) {
            bool ok = false;
            fromCsv << r.at(ph).toDouble(&ok);
            QVERIFY2(ok, qPrintable(r.at(ph)));
        }

        // The pH column of the page, 188.1 to 195.0 mm from the left margin.
        const int pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)"))
                              .match(pdfwords::runTool(QStringLiteral("pdfinfo"), {pdf}))
                              .captured(1)
                              .toInt();
        // If the page count cannot be read, the empty capture converts to 0 and fails here instead
        // of skipping the loop.
        QVERIFY(pages > 0);
        // Anchored at both ends, it takes 6,15 or 6.15 but not a whole number, a date or a heading
        // that falls into the same strip.
        const QRegularExpression number(QStringLiteral("^\\d+[.,]\\d+$"));
        QList<double> onPage;
        QStringList printed;
        for (int page = 1; page <= pages; ++page) {
            for (const pdfwords::Word &w : pdfwords::wordsOf(pdf, page)) {
                // Turns the word's centre from a page position into a distance from the margin,
                // 6.35 mm in. A centre at 198 mm gives 191.65 and is accepted; the limits are
                // slightly wider than the column to allow for rounding.
                const double x = w.mm.center().x() - 6.35;
                if (x < 188.0 || x > 195.2 || !number.match(w.text).hasMatch())
                    continue;
                printed << w.text;
                onPage << QString(w.text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
            }
        }
        QVERIFY(fromCsv.size() > 20);
        // A number missed on the page, or a stray one picked up, would shift all later pairs, so
        // the counts must agree before values are compared.
        QCOMPARE(onPage.size(), fromCsv.size());
        // Exact comparison of doubles works because both sides are parsed from decimal text: 6,20
        // on the page and 6.2 in the CSV give the same double. The message uses i + 1 for the
        // record because record 0 is the header.
        for (qsizetype i = 0; i < fromCsv.size(); ++i)
            QVERIFY2(onPage.at(i) == fromCsv.at(i),
                qPrintable(
                    QStringLiteral("row %1: CSV %2, page %3").arg(i + 1).arg(records.at(i + 1).at(ph), printed.at(i))));
    }

    // A headless tool never needs a screen: a platform named that cannot
    // start here (Qt would end the process) gives way to drawing off-screen.
    void pagesWhereTheNamedPlatformCannotStart_data()
    {
        QTest::addColumn<QStringList>("settings"); // NAME= removes NAME
        QTest::newRow("xcb without a display") << QStringList {"QT_QPA_PLATFORM=xcb", "DISPLAY=", "WAYLAND_DISPLAY="};
        QTest::newRow("a misspelt platform") << QStringList {"QT_QPA_PLATFORM=offscren"};
    }

    void pagesWhereTheNamedPlatformCannotStart()
    {
        QFETCH(QStringList, settings);
        const QString pdf = dir_.filePath(QStringLiteral("platform.pdf"));
        // The cases share one file name, so the PDF of the previous case must go or it could
        // satisfy the size check below.
        QFile::remove(pdf);
        const Outcome o = runTool(kReport,
            reportArguments(QString::number(line_), day_.toString("dd/MM/yyyy"), dir_.filePath("platform.csv"))
                + QStringList {"--pdf", pdf},
            settings);
        QVERIFY2(o.exitCode == 0, o.err.constData());
        // QFileInfo reports size 0 for a file that does not exist, so this covers both a missing
        // and a nearly empty PDF.
        QVERIFY(QFileInfo(pdf).size() > 1000);
    }

    void badParametersWriteNothing_data()
    {
        // An empty line or date stands for the valid value found by initTestCase, so each case has
        // a single bad parameter and its message can only be about that one.
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<QString>("message");
        // The list is split at the comma first: 12 is accepted and only the second item is quoted
        // in the message. A blank directly after the comma is allowed, as pdfOfTheSameRun relies
        // on.
        QTest::newRow("a lot with a blank inside")
            << ""
            << "" << QStringList {"--lots", "12,1 2"} << "'1 2' is not a valid integer value";
        QTest::newRow("a chamber with a trailing blank")
            << ""
            << "" << QStringList {"--chambers", "7 "} << "'7 ' is not a valid integer value";
        QTest::newRow("an unknown line") << "9999"
                                         << "" << QStringList {} << "linha de produção 9999 não existe";
        // An inactive line is expected to be answered with the same wording as one that is not
        // there at all.
        QTest::newRow("an inactive line") << "7"
                                          << "" << QStringList {} << "linha de produção 7 não existe";
        QTest::newRow("a malformed date") << ""
                                          << "2024-03-04" << QStringList {} << "'2024-03-04' não é uma data";
        // This has the right shape, so it tests the calendar check and not the format: February
        // 2024 has 29 days.
        QTest::newRow("a day that does not exist") << ""
                                                   << "30/02/2024" << QStringList {} << "'30/02/2024' não é uma data";
        // Years the date box cannot show are no dates here either.
        QTest::newRow("a negative year") << ""
                                         << "08/03/-2024" << QStringList {}
                                         << "'08/03/-2024' não é uma data dd/mm/aaaa de 01/01/0001 a 31/12/9999";
        QTest::newRow("year 0") << ""
                                << "08/03/0000" << QStringList {}
                                << "'08/03/0000' não é uma data dd/mm/aaaa de 01/01/0001 a 31/12/9999";
    }

    void badParametersWriteNothing()
    {
        QFETCH(QString, line);
        QFETCH(QString, date);
        QFETCH(QStringList, extra);
        QFETCH(QString, message);
        const QString out = dir_.filePath(QStringLiteral("kept.csv"));
        const QString pdf = dir_.filePath(QStringLiteral("never.pdf"));
        // Puts known content where the CSV would go, which shows whether a refused run truncates
        // or replaces an existing report.
        QFile old(out);
        QVERIFY(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
        old.write("the previous report\r\n");
        old.close();

        const Outcome o = runTool(kReport,
            reportArguments(line.isEmpty() ? QString::number(line_) : line,
                date.isEmpty() ? day_.toString("dd/MM/yyyy") : date, out)
                + extra + QStringList {"--pdf", pdf});
        // Greater than zero excludes success as well as the -1 that runTool gives for a crash or a
        // timeout.
        QVERIFY(o.exitCode > 0);
        const QString err = QString::fromUtf8(o.err);
        // One newline means one complete line, so a warning from a library or a second message
        // would fail the test.
        QCOMPARE(err.count(QLatin1Char('\n')), 1);
        QVERIFY2(err.contains(message), qPrintable(err));
        QVERIFY(o.out.isEmpty());
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("the previous report\r\n"));
        // Only the old CSV may remain: the patterns also match temporary files named after either
        // output. No other test uses these two names, so the result does not depend on the order
        // of the tests.
        QCOMPARE(QDir(dir_.path()).entryList({"kept.csv*", "*never.pdf*"}, QDir::Files | QDir::Hidden),
            QStringList {"kept.csv"});
    }
};

// Runs the tests under a QCoreApplication, so the test program itself needs no display. The moc
// file is included after it because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(tst_R11Report)
#include "tst_r11report.moc"
