// The two lookups of the report window on the embedded plant database, with
// the lookup statements as the window builds them (a company and a date
// filled in), after a real login with the role enabled.
#include "base/texts.h"
#include "data/dataset.h"
#include "data/statement.h"
#include "demo/demodata.h"
#include "plantdb/plantdialect.h"
#include "plantdb/plantfile.h"
#include "searchdriver.h"
#include "session/routines.h"
#include "session/sessionmodule.h"

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QToolButton>

using namespace r11;
using namespace r11::search;
using namespace r11::search::test;

namespace {

using Keys = std::optional<QStringList>;

const QString kRolePassword = QStringLiteral("papel-de-teste");
const QDate kDay(2024, 3, 4);
// The same day as kDay, written dd/MM/yyyy. lotLookup takes the text while chamberLookup formats
// the date itself, so the two constants have to change together or the lookups ask for different
// days.
const QString kDayText = QStringLiteral("04/03/2024");

// Doubles the single quotes and then wraps the text in a pair of them, so d'água becomes 'd''água'
// and stays one SQL literal.
QString sqlLiteral(const QString &text)
{
    QString inner = text;
    inner.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

// Lot lookup: fixed text, company, date as the date box shows it.
QString lotLookup(int company, const QString &dateText)
{
    // The tests read the result by position: 0 is SEL, 1 the sequence number used as key, 2 the
    // text searched for João. A lot whose number stands in clausula_in under chave 4 is left out,
    // and the order by sequencia lets the tests compare lists and not just sets.
    return QString::fromUtf8(
               R"(select 0 SEL       ,l.sequencia "Sequência"      ,'( '||l.sequencia||' )'||talvex_pec.pkg_lote_abate.nome_pecuarista_lote(l.id_lote_abate)||' - '||talvex_pec.pkg_lote_abate.propriedade_rural_lote(l.id_lote_abate) "Propriedade Rural"  from talvex_pec.lote_abate l       ,talvex_pec.ordem_compra_gado o  where l.id_ordem_compra_gado = o.id_ordem_compra_gado    and o.codigo_empresa = )")
        + QString::number(company) + QStringLiteral(R"(   and l.data =  )") + sqlLiteral(dateText)
        + QStringLiteral(
            R"(   and not exists (select 1 from talvex.clausula_in c where c.chave = 4 and c.numero = l.sequencia) )")
        + QStringLiteral(R"( order by l.sequencia )");
}

// Chamber lookup: fixed text, company, the date in dd/mm/yyyy.
QString chamberLookup(int company, const QDate &date)
{
    // Column 1 is the chamber code that the tests use as key. Inside the NOT IN subquery C names
    // CLAUSULA_IN and hides the outer CAMARA; in the EXISTS parts C is the chamber again. The
    // first EXISTS is closed after the company, the second by the bracket added after the date
    // literal.
    return QString::fromUtf8(
               R"(SELECT 0 SEL,        C.CODIGO_CAMARA "Código",        C.DESCRICAO "Descrição" ,        C.ATIVO     FROM TALVEX_MAT.CAMARA C  WHERE C.ATIVO = 1    AND C.TIPO_CAMARA = 'C'   AND C.CODIGO_CAMARA NOT IN (SELECT NUMERO FROM TALVEX.CLAUSULA_IN C WHERE C.CHAVE = 3)    AND EXISTS (SELECT 1                   FROM TALVEX_MAT.ENDERECO_ALMOXARIFADO E                      ,TALVEX_MAT.ALMOXARIFADO A                 WHERE E.CODIGO_ALMOXARIFADO = A.CODIGO_ALMOXARIFADO                   AND A.CODIGO_EMPRESA = )")
        + QString::number(company) + QStringLiteral(R"(                  AND E.ID_CAMARA = C.ID_CAMARA) )")
        + QStringLiteral(R"(   AND EXISTS (SELECT 1  )")
        + QStringLiteral(R"(                FROM TALVEX_PEC.HISTORICO_ABERTURA_CAMARA H )")
        + QStringLiteral(R"(               WHERE H.ID_CAMARA   =  C.ID_CAMARA  )")
        + QStringLiteral(R"(                 AND H.DATA_ABATE  =  )")
        + sqlLiteral(date.toString(QStringLiteral("dd/MM/yyyy"))) + QStringLiteral(")")
        + QStringLiteral(R"( ORDER BY C.CODIGO_CAMARA ASC   )");
}

// Rows of a statement run straight through the data layer: the peer the dialog is compared with.
QList<QStringList> directRows(data::Connection &connection, const QString &sql)
{
    // The statement is declared before the dataset that receives its address, so it is destroyed
    // after it.
    data::Statement q(connection);
    q.setText(sql);
    data::Dataset ds;
    ds.setQuery(&q);
    ds.open();
    QList<QStringList> rows;
    for (ds.first(); !ds.eof(); ds.next()) {
        QStringList row;
        // Values pass through displayText, so the rows hold plain strings that can be compared
        // with the keys read from the grid. SEL is included, which keeps the column numbers equal
        // to those of the statement.
        for (int c = 0; c < ds.columnCount(); ++c)
            row << r11::displayText(ds.value(c));
        rows << row;
    }
    return rows;
}

// The index c must exist in each row, because at() does not check for a short row and return an
// empty text.
QStringList column(const QList<QStringList> &rows, int c)
{
    QStringList values;
    for (const QStringList &row : rows)
        values << row.at(c);
    return values;
}

// Call it directly on the result of the sqlite call, as sqlite3_errmsg describes the latest call
// on that handle. QFAIL returns from this helper and not from its caller.
void check(int rc, sqlite3 *db)
{
    if (rc != SQLITE_OK)
        QFAIL(sqlite3_errmsg(db));
}

} // namespace

// The tests share one database file and one logged-in session, both made in initTestCase. A test
// that writes rows there must take them out again, since the next tests run the same lookups on
// them.
class tst_PlantLookups : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    // Null before initTestCase and after cleanupTestCase, so connection() may be used only between
    // the two.
    std::unique_ptr<session::SessionModule> sessionModule_;

    data::Connection &connection() { return sessionModule_->connection; }

    // Builds a closed dialog owned by the caller. The statement and multiple selection are set
    // before it is opened; the default field and operator stay as the dialog has them.
    std::unique_ptr<SearchDialog> dialog(const QString &sql)
    {
        auto d = std::make_unique<SearchDialog>(&connection());
        d->parameters.sql = sql;
        d->parameters.multiSelection = true;
        return d;
    }

private slots:
    void initTestCase()
    {
        const QString path = dir_.filePath(QStringLiteral("plant.db"));
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
            SQLITE_OK);
        // The schema gets the same role password that is later put into the environment for the
        // session. If the two differ, the role cannot be enabled with it.
        plantdb::PlantFile::createSchema(db, kRolePassword, 1000);
        plantdb::PlantFile::addUser(db, QStringLiteral("PESQUISA"), QStringLiteral("senha-teste"), {1, 2, 3, 4}, 1000);
        demo::DemoOptions options;
        options.carcasses = 600;
        options.days = 2;
        options.lines = 2;
        // The first generated day has to be the day both lookups ask for; the size checks at the
        // start of the tests depend on it.
        options.firstDay = kDay;
        demo::DemoData::generate(db, options);
        plantdb::PlantFile::createIndexes(db);
        // A chamber whose name holds a single quote.
        check(
            sqlite3_exec(db, "UPDATE \"TALVEX_MAT.CAMARA\" SET DESCRICAO = 'Câmara D''Ávila' WHERE CODIGO_CAMARA = 102",
                nullptr, nullptr, nullptr),
            db);
        // The raw handle is closed before the session opens the same file through the data layer.
        sqlite3_close(db);

        qputenv("R11_ROLE_PASSWORD", kRolePassword.toUtf8());
        plantdb::install();
        sessionModule_ = std::make_unique<session::SessionModule>();
        data::Connection &c = connection();
        c.setParam(data::Connection::kDatabase, QStringLiteral("sqlite:") + path);
        // The user was added as PESQUISA and logs in here in lower case, so the login also relies
        // on names matching without regard to case.
        c.setParam(data::Connection::kUserName, QStringLiteral("pesquisa"));
        c.setParam(data::Connection::kPassword, QStringLiteral("senha-teste"));
        // The same company number that the tests pass to the two lookups.
        c.setParam(session::kDefaultCompany, QStringLiteral("1"));
        c.open();
    }

    void cleanupTestCase() { sessionModule_.reset(); }

    void lotsOfTheDayAreListedSearchedAndTicked()
    {
        const QList<QStringList> all = directRows(connection(), lotLookup(1, kDayText));
        QVERIFY2(all.size() >= 4, "the demo day needs several lots");
        const QStringList lots = column(all, 1);
        // The rows whose rancher or farm holds "joão" in any case, as Upper with accents finds them.
        QStringList joao;
        for (const QStringList &row : all)
            if (row.at(2).toUpper().contains(QStringLiteral("JOÃO")))
                joao << row.at(1);
        // With a single João the search would leave one row, and the dialog would accept it and
        // close before the ticks below could be made.
        QVERIFY2(joao.size() >= 2, "the demo day needs two lots of a rancher called João");

        auto d = dialog(lotLookup(1, kDayText));

        const Controls ui(*d);
        // openDriven runs the lambda while the dialog is open and hands back the result
        // afterwards. A failing QVERIFY or QCOMPARE in the lambda leaves the lambda only, not the
        // test function.
        const Driven run = openDriven(*d, [&] {
            // The lot statement has no ATIVO column, so no active filter is offered, unlike in the
            // chamber lookup.
            QVERIFY(ui.activeFilterPanel->isHidden());
            // Three columns come back but two can be searched: SEL is not in the list. The second
            // one is chosen on opening.
            QCOMPARE(ui.columnBox->count(), 2);
            QCOMPARE(ui.columnBox->currentText(), QStringLiteral("Propriedade Rural"));
            QCOMPARE(keysShown(*d), lots);
            typeSearch(*d, QStringLiteral("joão"));
            QCOMPARE(keysShown(*d), joao);
            // The last row is ticked before the first, yet the result below lists first and then
            // last: keys come back in row order, not in the order of the clicks.
            clickCell(*d, joao.size() - 1, 0);
            clickCell(*d, 0, 0);
            QTest::mouseClick(ui.okButton, Qt::LeftButton);
        });
        QCOMPARE(run.result, Keys(QStringList {joao.first(), joao.last()}));
    }

    void lotsAlreadyInTheBoxAreLeftOut()
    {
        // Read before the insert, because directRows runs the same statement and would already
        // miss the lot afterwards.
        const QStringList lots = column(directRows(connection(), lotLookup(1, kDayText)), 1);
        // Starts from an empty list under key 4, the chave that lotLookup excludes, so that
        // exactly the first lot is missing and mid(1) is the expected rest.
        session::clearInClause(connection(), 4);
        session::insertInClause(connection(), 4, session::TaggedValue::int32(lots.first().toInt()));
        auto d = dialog(lotLookup(1, kDayText));
        openDriven(*d, [&] { QCOMPARE(keysShown(*d), lots.mid(1)); });
        // Leaves the list empty for the lookups that follow. This line is reached even when the
        // comparison in the lambda fails, since that returns from the lambda.
        session::clearInClause(connection(), 4);
    }

    void chambersCarryTheActiveFlag()
    {
        const QList<QStringList> all = directRows(connection(), chamberLookup(1, kDay));
        QVERIFY2(all.size() >= 2, "the demo day needs chambers with an opening");
        auto d = dialog(chamberLookup(1, kDay));
        const Controls ui(*d);
        openDriven(*d, [&] {
            QVERIFY(ui.activeFilterPanel->isVisible());
            // The test never sets this parameter; the dialog fills it in when it finds the column
            // in the statement.
            QCOMPARE(d->parameters.activeFlagColumn, QStringLiteral("ATIVO"));
            // Of the four columns SEL and ATIVO are not offered for searching, which leaves the
            // code and the description.
            QCOMPARE(ui.columnBox->count(), 2);
            QCOMPARE(ui.columnBox->itemText(0), QStringLiteral("Código"));
            QCOMPARE(ui.columnBox->currentText(), QStringLiteral("Descrição"));
            QCOMPARE(ui.grid->slotField(SearchDialog::ActiveFlagSlot), QStringLiteral("ATIVO"));
            QCOMPARE(keysShown(*d), column(all, 1));
            QVERIFY(!keysShown(*d).contains(QStringLiteral("107"))); // the tunnel
            QVERIFY(!keysShown(*d).contains(QStringLiteral("108"))); // inactive
            // Ticking Inativos first and then clearing Ativos leaves only inactive rows wanted,
            // which contradicts the ATIVO = 1 inside the statement.
            QTest::mouseClick(ui.inactiveBox, Qt::LeftButton);
            QTest::mouseClick(ui.activeBox, Qt::LeftButton);
            QCOMPARE(keysShown(*d), QStringList()); // the statement lists active chambers only
            QTest::mouseClick(ui.activeBox, Qt::LeftButton);
            QCOMPARE(keysShown(*d), column(all, 1));
            // The quotes are part of the searched text and match no description. Finding no row
            // keeps the dialog open, so Cancel can still be clicked.
            typeSearch(*d, QStringLiteral("x' OR '1'='1"));
            QCOMPARE(keysShown(*d), QStringList());
            QTest::mouseClick(ui.cancelButton, Qt::LeftButton);
        });
    }

    void aChamberNameWithAQuoteIsFoundAndAccepted()
    {
        auto d = dialog(chamberLookup(1, kDay));
        const Driven run = openDriven(*d, [&] {
            QVERIFY(keysShown(*d).contains(QStringLiteral("102")));
            // Lower-case text must find the stored D'Ávila, accent and quote included. It leaves
            // one row, which the dialog accepts by itself, so no OK is clicked here.
            typeSearch(*d, QStringLiteral("d'ávila"));
        });
        QCOMPARE(run.result, Keys(QStringList {QStringLiteral("102")}));
    }

    // The whole window as the user sees it; R11_SEARCH_SCREENSHOT names a PNG to keep.
    void pictureOfTheChamberLookup()
    {
        auto d = dialog(chamberLookup(1, kDay));
        const Controls ui(*d);
        openDriven(*d, [&] {
            QTest::mouseClick(ui.inactiveBox, Qt::LeftButton);
            // Rows 1 and 3 are ticked in column 0, then row 2 becomes the current one, so the
            // picture shows ticks and selection apart. The lookup must give at least four chambers
            // for this.
            clickCell(*d, 1, 0);
            clickCell(*d, 3, 0);
            clickCell(*d, 2, 2);
            QCoreApplication::processEvents();
            const QImage picture = d->grab().toImage();
            // The image is measured in device pixels: at a ratio of 2 a window of 400 by 300 gives
            // 800 by 600.
            QCOMPARE(picture.size(), d->size() * picture.devicePixelRatio());
            // cellRect is relative to the grid's viewport, while the picture covers the whole
            // dialog, so the rectangle is moved into dialog coordinates.
            const QRect selected = ui.grid->cellRect(2, 2).translated(ui.grid->viewport()->mapTo(d.get(), QPoint()));
            // Sampled near the right edge at mid height to hit the background of the selected cell
            // and not its text.
            QCOMPARE(picture.pixelColor(selected.right() - 4, selected.center().y()), QColor(10, 36, 106));
            const QString out = qEnvironmentVariable("R11_SEARCH_SCREENSHOT");
            if (!out.isEmpty())
                QVERIFY(picture.save(out));
        });
    }
};

QTEST_MAIN(tst_PlantLookups)
#include "tst_plantlookups.moc"
