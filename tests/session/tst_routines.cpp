/*
 * Runs the session routines against a database made in a temporary directory and checks what they
 * store, return and throw. One connection is opened before the first test and shared until the
 * last, so the session's company and the rows of a key outlive a test. Tests therefore clear their
 * key first, write through the routine, and read the table back with a separate query. Routines
 * called without a connection reach the same one through the global session pointer. Failure cases
 * use a second, local session whose database file does not exist.
 */
#include "base/errors.h"
#include "base/formatsettings.h"
#include "session/routines.h"
#include "session/sessionmodule.h"
#include "support/plantsession.h"
#include "widgets/messages.h"

#include <QBuffer>
#include <QImage>
#include <QTest>
#include <QtEndian>
#include <cmath>

using namespace r11;
using namespace r11::test;
using session::TaggedValue;

// QFETCH and addColumn carry values in a QVariant, which needs this declaration for a type of our
// own; it must stand at global scope, before the first use.
Q_DECLARE_METATYPE(TaggedValue)

namespace {

// A 3 x 2 picture with one red pixel, as a Windows bitmap file.
QByteArray bitmap()
{
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::white);
    // The red pixel sits in the last column of the last row, so a picture read upside down or
    // mirrored would show it elsewhere.
    image.setPixel(2, 1, qRgb(255, 0, 0));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

// Builds eight little-endian bytes: count at 0, type at 2, size at 4. For example, header(1,
// 0x0100, 78) gives 01 00 00 01 4E 00 00 00. The size is taken as given, so a test can pass one
// that does not match the picture.
QByteArray header(quint16 count, quint16 type, quint32 size)
{
    QByteArray h(8, '\0');
    qToLittleEndian<quint16>(count, h.data());
    qToLittleEndian<quint16>(type, h.data() + 2);
    qToLittleEndian<quint32>(size, h.data() + 4);
    return h;
}

// The form readLogo must accept: the size field equals the number of bytes that follow the header.
QByteArray withHeader(const QByteArray &picture)
{
    return header(1, 0x0100, quint32(picture.size())) + picture;
}

} // namespace

class tst_Routines : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QString path_;
    // Declared after dir_ and so destroyed before it: the connection is gone before the directory
    // with its database file is removed.
    std::unique_ptr<session::SessionModule> sessionModule_;
    // Filled by the message handler; a test that expects silence checks that it is still empty.
    QStringList messages_;

    // Valid between initTestCase and cleanupTestCase, while sessionModule_ holds an object.
    data::Connection &connection() { return sessionModule_->connection; }

    // The rows of a key, as (NUMERO, DATA, CARACTER).
    QList<QVariantList> listRows(qint32 key)
    {
        data::Statement q(connection());
        q.add(QStringLiteral("SELECT NUMERO, DATA, CARACTER FROM TALVEX.CLAUSULA_IN WHERE CHAVE = :CHAVE"));
        q.bind(QStringLiteral("CHAVE"), key);
        data::Dataset rows;
        q.fill(rows);
        QList<QVariantList> result;
        for (rows.first(); !rows.eof(); rows.next())
            result.append({rows.value(0), rows.value(1), rows.value(2)});
        return result;
    }

    // The company belongs to the database session, so the setting stays in force for later calls
    // on this connection until it is set again.
    void setCompany(double company)
    {
        data::Statement q(connection());
        q.setText(QStringLiteral("BEGIN TALVEX.PKG_TALVEX.SET_EMPRESA(:empresa); END;"));
        q.bind(QStringLiteral("empresa"), company);
        q.execute();
    }

private slots:
    void initTestCase()
    {
        // The environment is set before the connection opens, because opening it runs the role
        // set-up, which needs the password. The configuration directory points into the temporary
        // one to keep the user's own settings out of the test.
        qputenv("XDG_CONFIG_HOME", dir_.filePath(QStringLiteral("config")).toUtf8());
        qputenv("R11_ROLE_PASSWORD", kRolePassword.toUtf8());
        initFormatSettings();
        plantdb::install();
        path_ = makePlantDatabase(dir_);
        sessionModule_ = std::make_unique<session::SessionModule>();
        connectTo(connection(), path_, QStringLiteral("1"));
        connection().open();
        // Serves the overloads that take no connection, such as loadCompanyLogo() and
        // serverDateTime().
        session::sessionModule = sessionModule_.get();
        widgets::setMessageHandler([this](widgets::MessageKind, const QString &text) { messages_.append(text); });
    }

    void cleanupTestCase()
    {
        // The handler captures this and the global pointer refers to the module, so both are
        // dropped before the module is destroyed.
        widgets::setMessageHandler({});
        session::sessionModule = nullptr;
        sessionModule_.reset();
    }

    // Qt Test calls this before each data row too, so a row that selects company 99 does not
    // affect the next one.
    void init()
    {
        messages_.clear();
        setCompany(1);
    }

    void insertInClausePutsEachKindInItsColumn_data()
    {
        QTest::addColumn<TaggedValue>("value");
        QTest::addColumn<int>("column"); // 0 NUMERO, 1 DATA, 2 CARACTER
        QTest::addColumn<QVariant>("stored");
        const QDateTime day(QDate(2024, 3, 4), QTime(0, 0));
        QTest::newRow("16-bit integer") << TaggedValue::int16(-12) << 0 << QVariant(-12.0);
        QTest::newRow("32-bit integer") << TaggedValue::int32(123456789) << 0 << QVariant(123456789.0);
        QTest::newRow("32-bit float") << TaggedValue::float32(2.5f) << 0 << QVariant(2.5);
        QTest::newRow("64-bit float") << TaggedValue::float64(5.85) << 0 << QVariant(5.85);
        QTest::newRow("currency") << TaggedValue::currency(10.1234) << 0 << QVariant(10.1234);
        // 255 is the largest value of the kind; read as a signed byte it would be stored as -1.
        QTest::newRow("8-bit unsigned integer") << TaggedValue::uint8(255) << 0 << QVariant(255.0);
        QTest::newRow("date") << TaggedValue::date(day) << 1 << QVariant(day);
        QTest::newRow("8-bit string") << TaggedValue::ansiString(QStringLiteral("A1")) << 2
                                      << QVariant(QStringLiteral("A1"));
        QTest::newRow("16-bit string") << TaggedValue::unicodeString(QStringLiteral("Ção")) << 2
                                       << QVariant(QStringLiteral("Ção"));
    }

    void insertInClausePutsEachKindInItsColumn()
    {
        QFETCH(TaggedValue, value);
        QFETCH(int, column);
        QFETCH(QVariant, stored);
        session::clearInClause(connection(), 9);
        session::insertInClause(connection(), 9, value);
        const QList<QVariantList> rows = listRows(9);
        QCOMPARE(rows.size(), 1);
        // Exactly one of the three columns may hold a value. For a date (column 1) the null checks
        // must give true, false, true.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(rows[0][i].isNull(), i != column);
        // Numbers are compared as doubles, so the numeric type in which the database returns them
        // does not matter.
        if (column == 0)
            QCOMPARE(rows[0][0].toDouble(), stored.toDouble());
        else
            QCOMPARE(rows[0][column], stored);
    }

    void insertInClauseRefusesOtherKinds_data()
    {
        QTest::addColumn<int>("typeCode");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("empty (0)") << 0 << QVariant();
        QTest::newRow("null (1)") << 1 << QVariant();
        QTest::newRow("OLE string (8)") << 8 << QVariant(QStringLiteral("x"));
        QTest::newRow("Boolean (11)") << 11 << QVariant(true);
        QTest::newRow("signed 8-bit (16)") << 16 << QVariant(-1);
        QTest::newRow("unsigned 16-bit (18)") << 18 << QVariant(1);
        QTest::newRow("unsigned 32-bit (19)") << 19 << QVariant(1);
        QTest::newRow("64-bit integer (20)") << 20 << QVariant(qint64(1) << 40);
        QTest::newRow("unsigned 64-bit (21)") << 21 << QVariant(1);
        // This code and the next are 3 with a high bit set. A check that ignored the high bits
        // would take them for plain 32-bit integers.
        QTest::newRow("array of 32-bit integers (0x2003)") << 0x2003 << QVariant(1);
        QTest::newRow("reference to a 32-bit integer (0x4003)") << 0x4003 << QVariant(1);
        QTest::newRow("string kind 257") << 257 << QVariant(QStringLiteral("x"));
    }

    void insertInClauseRefusesOtherKinds()
    {
        QFETCH(int, typeCode);
        QFETCH(QVariant, value);
        session::clearInClause(connection(), 8);
        // Started after the clearing, so that statement is not in the log.
        StatementLog log;
        try {
            session::insertInClause(connection(), 8, TaggedValue {quint16(typeCode), value});
            QFAIL("refused kind was accepted");
        } catch (const Error &e) {
            QCOMPARE(e.message(), QStringLiteral("Tipo de dado inválido!"));
        }
        // The kind must be refused before any statement is sent. This is checked before listRows,
        // whose own SELECT would otherwise enter the log.
        QVERIFY(log.texts.isEmpty());
        QVERIFY(listRows(8).isEmpty());
    }

    void anErrorInTheMiddleOfAListKeepsTheRowsBefore()
    {
        session::clearInClause(connection(), 4);
        session::insertInClause(connection(), 4, TaggedValue::int32(101));
        // Single inserts are independent of each other: the refusal of this value must not take
        // back the row written before it.
        QVERIFY_THROWS_EXCEPTION(Error, session::insertInClause(connection(), 4, TaggedValue {11, true}));
        QCOMPARE(listRows(4).size(), 1);
    }

    void aListGoesInAsItsValuesOneByOne_data()
    {
        QTest::addColumn<QList<TaggedValue>>("values");
        QTest::addColumn<QList<QVariantList>>("rows");
        const QDateTime day(QDate(2024, 3, 1), QTime(0, 0));
        // The repeated 12 must give two rows: values are neither merged nor sorted.
        QTest::newRow("lot numbers") << QList<TaggedValue> {TaggedValue::int32(12), TaggedValue::int32(7),
            TaggedValue::int32(12)}
                                     << QList<QVariantList> {{12.0, QVariant(), QVariant()},
                                            {7.0, QVariant(), QVariant()}, {12.0, QVariant(), QVariant()}};
        QTest::newRow("codes, the empty one as null")
            << QList<TaggedValue> {TaggedValue::unicodeString(QStringLiteral("UE")), TaggedValue::unicodeString({})}
            << QList<QVariantList> {
                   {QVariant(), QVariant(), QStringLiteral("UE")}, {QVariant(), QVariant(), QVariant()}};
        QTest::newRow("kinds changing on the way")
            << QList<TaggedValue> {TaggedValue::int16(3), TaggedValue::date(day),
                   TaggedValue::ansiString(QStringLiteral("A1")), TaggedValue::float64(5.85)}
            << QList<QVariantList> {{3.0, QVariant(), QVariant()}, {QVariant(), day, QVariant()},
                   {QVariant(), QVariant(), QStringLiteral("A1")}, {5.85, QVariant(), QVariant()}};
        // An empty list is allowed; it writes no row and raises no error.
        QTest::newRow("nothing") << QList<TaggedValue> {} << QList<QVariantList> {};
    }

    void aListGoesInAsItsValuesOneByOne()
    {
        QFETCH(QList<TaggedValue>, values);
        QFETCH(QList<QVariantList>, rows);
        session::clearInClause(connection(), 6);
        session::insertInClause(connection(), 6, values);
        QList<QVariantList> stored = listRows(6);
        for (QVariantList &row : stored)
            if (!row[0].isNull())
                row[0] = row[0].toDouble();
        QCOMPARE(stored, rows);
        // The list's transaction is over: a new one can begin.
        QVERIFY(connection().database().transaction());
        QVERIFY(connection().database().rollback());
    }

    void aRefusedKindInAListKeepsTheValuesBefore()
    {
        session::clearInClause(connection(), 4);
        try {
            // The refused value is third of four: 1 and 2 are kept, and 3 is never written.
            session::insertInClause(connection(), 4,
                QList<TaggedValue> {
                    TaggedValue::int32(1), TaggedValue::int32(2), TaggedValue {11, true}, TaggedValue::int32(3)});
            QFAIL("refused kind was accepted");
        } catch (const Error &e) {
            QCOMPARE(e.message(), QStringLiteral("Tipo de dado inválido!"));
        }
        QCOMPARE(listRows(4).size(), 2);
        QVERIFY(connection().database().transaction()); // committed, not left open
        QVERIFY(connection().database().rollback());
        // Counted again after the rollback: had the two rows still been uncommitted, it would have
        // removed them.
        QCOMPARE(listRows(4).size(), 2);
    }

    // Key 3 gets two rows and key 5 one; clearing 3 must remove both of its rows and leave the
    // other key's row.
    void clearInClauseClearsOnlyItsKey()
    {
        session::clearInClause(connection(), 3);
        session::clearInClause(connection(), 5);
        session::insertInClause(connection(), 3, TaggedValue::int32(1));
        session::insertInClause(connection(), 3, TaggedValue::int32(2));
        session::insertInClause(connection(), 5, TaggedValue::unicodeString(QStringLiteral("X")));
        session::clearInClause(connection(), 3);
        QVERIFY(listRows(3).isEmpty());
        QCOMPARE(listRows(5).size(), 1);
    }

    void clearInClauseOfAnEmptyKeyIsNoError()
    {
        // Makes sure that the key really has no rows, so that the calls below do clear nothing.
        QVERIFY(listRows(77).isEmpty());
        session::clearInClause(connection(), 77);
        session::clearInClause(77); // through sessionModule
        QVERIFY(listRows(77).isEmpty());
    }

    void readLogo_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("picture");
        const QByteArray bmp = bitmap();
        const quint32 size = quint32(bmp.size());
        QTest::newRow("plain bitmap") << bmp << true;
        QTest::newRow("bitmap behind the header") << withHeader(bmp) << true;
        // The header counts only when count, type and size all match. Otherwise the bytes are read
        // as a bitmap from the start, where they begin with 01 00 instead of the "BM" of a bitmap
        // file, and no picture results.
        QTest::newRow("size one too large: read from byte 0") << header(1, 0x0100, size + 1) + bmp << false;
        QTest::newRow("size one too small: read from byte 0") << header(1, 0x0100, size - 1) + bmp << false;
        QTest::newRow("count 2: read from byte 0") << header(2, 0x0100, size) + bmp << false;
        QTest::newRow("type 0x0101: read from byte 0") << header(1, 0x0101, size) + bmp << false;
        QTest::newRow("header only") << header(1, 0x0100, 0) << false;
        // One byte less than a header, so the header's fields cannot all be read.
        QTest::newRow("seven bytes") << bmp.left(7) << false;
        QTest::newRow("empty") << QByteArray() << false;
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImage(3, 2, QImage::Format_RGB32).save(&buffer, "PNG");
        // Qt can read this format, so the refusal shows that readLogo insists on a bitmap instead
        // of accepting whatever QImage can load.
        QTest::newRow("a PNG picture is no bitmap") << png << false;
        QTest::newRow("a PNG behind the header") << withHeader(png) << false;
    }

    void readLogo()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, picture);
        const std::optional<QImage> image = session::readLogo(value);
        // QCOMPARE leaves the function on a mismatch, so the picture is not dereferenced below
        // when it is missing.
        QCOMPARE(image.has_value(), picture);
        if (picture) {
            QCOMPARE(image->size(), QSize(3, 2));
            QCOMPARE(image->pixel(2, 1), qRgb(255, 0, 0));
            QCOMPARE(image->pixel(0, 0), qRgb(255, 255, 255));
        }
    }

    void loadCompanyLogo_data()
    {
        QTest::addColumn<double>("company");
        QTest::addColumn<QVariant>("logo"); // written to company 1
        QTest::addColumn<bool>("picture");
        // Company 1 does get a valid logo here, so the empty result comes from selecting a company
        // without a row.
        QTest::newRow("no company row") << 99.0 << QVariant(bitmap()) << false;
        QTest::newRow("null logo") << 1.0 << QVariant() << false;
        QTest::newRow("plain bitmap") << 1.0 << QVariant(bitmap()) << true;
        QTest::newRow("bitmap behind the header") << 1.0 << QVariant(withHeader(bitmap())) << true;
        QTest::newRow("not a bitmap") << 1.0 << QVariant(QByteArray("GIF89a not really a picture")) << false;
    }

    void loadCompanyLogo()
    {
        QFETCH(double, company);
        QFETCH(QVariant, logo);
        QFETCH(bool, picture);
        setLogo(path_, 1, logo);
        // Must precede the load, which takes no company argument and goes by the session's
        // company.
        setCompany(company);
        const std::optional<QImage> image = session::loadCompanyLogo();
        QCOMPARE(image.has_value(), picture);
        if (picture)
            QCOMPARE(image->size(), QSize(3, 2));
        // A missing or unreadable logo is reported by the empty result alone, without a message to
        // the user.
        QVERIFY(messages_.isEmpty());
    }

    // The logo is optional: a failed connection gives no picture, where the other routines throw,
    // as routinesRaiseDatabaseErrors shows.
    void loadCompanyLogoSwallowsAConnectionFailure()
    {
        session::SessionModule broken;
        connectTo(broken.connection, dir_.filePath(QStringLiteral("absent.db")));
        QVERIFY(!session::loadCompanyLogo(broken.connection).has_value());
        QVERIFY(messages_.isEmpty());
    }

    void serverDateTime_data()
    {
        // In seconds, added to the server's clock: 5 h is 18000, two days back is -172800.
        QTest::addColumn<qint64>("offset");
        QTest::newRow("same clock") << qint64(0);
        QTest::newRow("server 5 h ahead") << qint64(5 * 3600);
        QTest::newRow("server 2 days behind") << qint64(-2 * 86400);
    }

    void serverDateTime()
    {
        QFETCH(qint64, offset);
        setClockOffset(path_, offset);
        // The one-second margin is needed because the server's time has no fraction: at 10:00:00.7
        // it may answer 10:00:00, which lies before the moment of the call.
        const double before = toOleDate(QDateTime::currentDateTime().addSecs(offset - 1));
        const double server = session::serverDateTime();
        const double after = toOleDate(QDateTime::currentDateTime().addSecs(offset + 1));
        // Reset before the checks, because a failing QVERIFY2 returns at once and would leave the
        // offset to later tests.
        setClockOffset(path_, 0);
        QVERIFY2(before <= server && server <= after,
            qPrintable(QStringLiteral("%1 %2 %3").arg(before).arg(server).arg(after)));
        // To the second: no fraction of a second left.
        const double seconds = server * 86400.0;
        // An OLE date counts days, so times 86400 it gives seconds. A double near 45000 days is
        // exact to about a millionth of a second, well inside the tolerance.
        QVERIFY(qAbs(seconds - std::round(seconds)) < 1e-3);
    }

    void routinesRaiseDatabaseErrors()
    {
        session::SessionModule broken;
        // The connection is not opened here; each routine connects by itself and must pass the
        // failure on.
        connectTo(broken.connection, dir_.filePath(QStringLiteral("absent.db")));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, session::serverDateTime(broken.connection));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, session::clearInClause(broken.connection, 3));
        // The value is of an accepted kind, so the error can only come from the database and not
        // from the check of the kind.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, session::insertInClause(broken.connection, 3, TaggedValue::int32(1)));
    }
};

QTEST_MAIN(tst_Routines)
#include "tst_routines.moc"
