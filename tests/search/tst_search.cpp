// Searching in the dialog: the comparison and where its value goes, the
// statement a search runs, which rows come back, the automatic acceptance of
// one row and its two exceptions, and the quiet end of an action after a
// search of two or more rows.
#include "plainfixture.h"
#include "searchdriver.h"

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QSignalSpy>
#include <QToolButton>

using namespace r11;
using namespace r11::search;
using namespace r11::search::test;

namespace {

// The five lines of a statement before any search. Entry 1 is a gap for the inner statement, and
// the two marker comments show where the other parts belong.
const QStringList kBase = {QStringLiteral("SELECT T.*  FROM ("), QString(), QStringLiteral(") T "),
    QStringLiteral("/* Clausula WHERE */"), QStringLiteral("/* Clausula ORDER BY */")};

// Builds the expected text of a search as lines. No flagLine means that no line is added, while an
// empty one adds an empty line; the difference shows in the joined text as a trailing line break.
QStringList baseWith(const QString &sql, const QString &condition, const std::optional<QString> &flagLine = {})
{
    QStringList lines = kBase;
    lines[1] = sql;
    // Index 4 is the ORDER BY marker, so the condition lands between the two markers and the
    // marker moves to index 5. A flag line then follows as index 6, after the marker.
    lines.insert(4, condition);
    if (flagLine)
        lines.append(*flagLine);
    return lines;
}

// The data tables carry these values as int, so the rows cast them and caseButton takes an int.
enum CaseOption { Maiusculas, Minusculas, Identico };

// Any value other than the first two gives the button for the exact case.
QRadioButton *caseButton(SearchDialog &d, int option)
{
    const Controls ui(d);
    return option == Maiusculas ? ui.upperCaseOption : option == Minusculas ? ui.lowerCaseOption : ui.exactCaseOption;
}

} // namespace

// The tests share one database and only read from it through the dialog; each one builds its own
// dialog, so typed text and ticks do not carry over between tests.
class tst_Search : public QObject {
    Q_OBJECT
    std::unique_ptr<PlainDatabase> db_;

    // Field and operator are counted from 1. The defaults 2 and 3 stand for Nome and Contendo,
    // which is what the tests rely on when they just type a text.
    std::unique_ptr<SearchDialog> dialog(const QString &sql, int defaultField = 2, int defaultOperator = 3)
    {
        auto d = std::make_unique<SearchDialog>(&db_->connection);
        d->parameters.sql = sql;
        d->parameters.multiSelection = true;
        d->parameters.defaultField = defaultField;
        d->parameters.defaultOperator = defaultOperator;
        return d;
    }

private slots:
    void initTestCase() { db_ = std::make_unique<PlainDatabase>(); }
    void cleanupTestCase() { db_.reset(); }

    void searchCondition_data()
    {
        QTest::addColumn<QString>("operatorName");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("comparison");
        QTest::addColumn<QString>("bound");
        // The three LIKE operators share this comparison and differ only in where the % goes in
        // the bound value.
        const QString like = QStringLiteral("LIKE :VALOR_PESQUISA");
        QTest::newRow("Iniciado: value then %") << "Iniciado"
                                                << "ab" << like << "ab%";
        QTest::newRow("Finalizado: % then value") << "Finalizado"
                                                  << "ab" << like << "%ab";
        QTest::newRow("Contendo: value between %") << "Contendo"
                                                   << "ab" << like << "%ab%";
        QTest::newRow("Contendo, empty: matches every non-null") << "Contendo"
                                                                 << "" << like << "%%";
        // Only the ends are trimmed: the tab, the blanks and the line break go, while the blank
        // between ab and c stays.
        QTest::newRow("blanks and control characters trimmed") << "="
                                                               << " \t ab c\r\n"
                                                               << "= :VALOR_PESQUISA"
                                                               << "ab c";
        QTest::newRow("typed wildcards stay wildcards") << "Iniciado"
                                                        << "a_b%" << like << "a_b%%";
        QTest::newRow("a quote stays in the value") << "Contendo"
                                                    << "d'água" << like << "%d'água%";
        QTest::newRow("an injection attempt is just text") << "="
                                                           << "x' OR '1'='1"
                                                           << "= :VALOR_PESQUISA"
                                                           << "x' OR '1'='1";
        // These operators are copied into the comparison, and the value is bound without any %, so
        // 7 stays 7.
        for (const char *op : {"<", "<=", ">", ">=", "<>"})
            QTest::addRow("operator %s as written", op)
                << op << "7" << QStringLiteral("%1 :VALOR_PESQUISA").arg(QLatin1String(op)) << "7";
        // A name that is not in the operator list yields neither a comparison nor a value, even
        // though 7 was given.
        QTest::newRow("unknown operator: no comparison") << ""
                                                         << "7"
                                                         << ""
                                                         << "";
    }
    void searchCondition()
    {
        QFETCH(QString, operatorName);
        QFETCH(QString, value);
        QFETCH(QString, comparison);
        QFETCH(QString, bound);
        // The condition comes from a static call, so this test needs no open dialog and no rows.
        const SearchCondition p = SearchDialog::condition(operatorName, value);
        QCOMPARE(p.comparison, comparison);
        QCOMPARE(p.value, bound);
    }

    void searchStatement_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("caseOption");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("clicks"); // check boxes clicked after the typed search
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("bound");
        QTest::newRow("Maiúsculas: Upper of the quoted column, value upper-cased")
            << kGeneric << int(Maiusculas) << "ra" << QStringList()
            << baseWith(kGeneric, QStringLiteral(R"(WHERE Upper("Nome") LIKE :VALOR_PESQUISA)")) << "%RA%";
        QTest::newRow("Minúsculas: Lower")
            << kGeneric << int(Minusculas) << "RA" << QStringList()
            << baseWith(kGeneric, QStringLiteral(R"(WHERE Lower("Nome") LIKE :VALOR_PESQUISA)")) << "%ra%";
        // Without a case function neither side is changed, so the column stands bare and Ra is
        // bound as %Ra%.
        QTest::newRow("Idêntico: the bare column, the text as typed")
            << kGeneric << int(Identico) << "Ra" << QStringList()
            << baseWith(kGeneric, QStringLiteral(R"(WHERE "Nome" LIKE :VALOR_PESQUISA)")) << "%Ra%";
        QTest::newRow("injection text never enters the statement")
            << kGeneric << int(Identico) << "x' OR '1'='1" << QStringList()
            << baseWith(kGeneric, QStringLiteral(R"(WHERE "Nome" LIKE :VALOR_PESQUISA)")) << "%x' OR '1'='1%";
        // Shared by the three filter rows, which differ only in the last line of the statement.
        const QString where = QStringLiteral(R"(WHERE Upper("Nome") LIKE :VALOR_PESQUISA)");
        QTest::newRow("filter, Ativos only (as the window opens)")
            << kWithFlag << int(Maiusculas) << "ra" << QStringList()
            << baseWith(kWithFlag, where, QStringLiteral("AND ATIVO = 1")) << "%RA%";
        // One click ticks Inativos beside Ativos. The filter line stays in the statement but is
        // empty, whereas a statement without the flag column gets no such line at all.
        QTest::newRow("filter, both: an empty line")
            << kWithFlag << int(Maiusculas) << "ra" << QStringList {"inactiveBox"}
            << baseWith(kWithFlag, where, QString()) << "%RA%";
        // The second click clears Ativos, so Inativos alone remains and the condition turns to 0.
        QTest::newRow("filter, Inativos only")
            << kWithFlag << int(Maiusculas) << "ra" << QStringList {"inactiveBox", "activeBox"}
            << baseWith(kWithFlag, where, QStringLiteral("AND ATIVO = 0")) << "%RA%";
    }
    void searchStatement()
    {
        QFETCH(QString, sql);
        QFETCH(int, caseOption);
        QFETCH(QString, typed);
        QFETCH(QStringList, clicks);
        QFETCH(QStringList, lines);
        QFETCH(QString, bound);
        auto d = dialog(sql);
        openDriven(*d, [&] {
            QTest::mouseClick(caseButton(*d, caseOption), Qt::LeftButton);
            typeSearch(*d, typed);
            // The entries of clicks are the object names of the check boxes. Their order counts,
            // because each click changes the state the next one starts from.
            for (const QString &box : clicks)
                QTest::mouseClick(d->findChild<QCheckBox *>(box), Qt::LeftButton);
            // The whole text is compared, so a typed value that slipped into the statement would
            // fail here; the value itself is checked as a bound parameter in the next line.
            QCOMPARE(d->query()->text(), lines.join(QLatin1Char('\n')));
            QCOMPARE(d->query()->boundValue(SearchDialog::kValueParameter).toString(), bound);
        });
    }

    void searchFindsRows_data()
    {
        QTest::addColumn<int>("field"); // 1 Código, 2 Nome, 3 Grupo
        QTest::addColumn<int>("caseOption");
        QTest::addColumn<int>("op"); // 1-based entry of the operator list
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("keys");
        // Positions in the operator list, counted from 1. Those from 5 to 7 are not used by these
        // rows.
        const int iniciado = 1, finalizado = 2, contendo = 3, igual = 4, maiorIgual = 8, diferente = 9;
        // Key 3 is missing because its group is null: LIKE with %% matches any text, but a
        // comparison with null is never true.
        QTest::newRow("empty Contendo drops the null group")
            << 3 << int(Maiusculas) << contendo << "" << QStringList {"1", "2", "4", "5", "6", "7", "8"};
        QTest::newRow("Upper finds every case")
            << 2 << int(Maiusculas) << contendo << "ra" << QStringList {"1", "2", "7"};
        QTest::newRow("Lower too") << 2 << int(Minusculas) << contendo << "RA" << QStringList {"1", "2", "7"};
        QTest::newRow("Idêntico is case-sensitive") << 2 << int(Identico) << contendo << "Ra" << QStringList {};
        QTest::newRow("Iniciado") << 2 << int(Maiusculas) << iniciado << "c" << QStringList {"2", "3", "4"};
        QTest::newRow("Finalizado") << 2 << int(Maiusculas) << finalizado << "a"
                                    << QStringList {"1", "3", "5", "6", "7"};
        // The plain c of the row for Iniciado also finds key 4, Cupim. With c%a the bound value is
        // C%A%, which asks for an A after the C and so drops it.
        QTest::newRow("a typed % is a wildcard") << 2 << int(Maiusculas) << iniciado << "c%a" << QStringList {"2", "3"};
        QTest::newRow("a single quote is found like any text: one row accepts")
            << 2 << int(Maiusculas) << contendo << "d'água" << QStringList {"5"};
        QTest::newRow("x' OR '1'='1 matches nothing")
            << 2 << int(Identico) << contendo << "x' OR '1'='1" << QStringList {};
        QTest::newRow("x' OR '1'='1 by = matches nothing")
            << 2 << int(Identico) << igual << "x' OR '1'='1" << QStringList {};
        QTest::newRow("= on the key: one row accepts") << 1 << int(Identico) << igual << "4" << QStringList {"4"};
        QTest::newRow("blanks around the value go")
            << 2 << int(Maiusculas) << igual << "  cupim  " << QStringList {"4"};
        QTest::newRow("<> on the key") << 1 << int(Identico) << diferente << "4"
                                       << QStringList {"1", "2", "3", "5", "6", "7", "8"};
        QTest::newRow(">= on the key") << 1 << int(Identico) << maiorIgual << "7" << QStringList {"7", "8"};
    }
    // The number of expected keys decides what is checked: with exactly one the dialog must have
    // closed with that key as result, otherwise it must still be open and show the listed rows.
    void searchFindsRows()
    {
        QFETCH(int, field);
        QFETCH(int, caseOption);
        QFETCH(int, op);
        QFETCH(QString, typed);
        QFETCH(QStringList, keys);
        auto d = dialog(kGeneric, field, op);
        QStringList shown;
        bool stayedOpen = false;
        const Driven run = openDriven(*d, [&] {
            QTest::mouseClick(caseButton(*d, caseOption), Qt::LeftButton);
            typeSearch(*d, typed);
            // Noted inside the lambda, because once openDriven returns the dialog is no longer
            // open in either case.
            stayedOpen = d->isVisible();
            shown = keysShown(*d);
        });
        if (keys.size() == 1) {
            // A search by the user that leaves one row accepts it, untouched by any tick.
            QVERIFY(!stayedOpen);
            QCOMPARE(run.result, std::optional<QStringList>(keys));
        } else {
            QVERIFY(stayedOpen);
            QCOMPARE(shown, keys);
        }
    }

    void openingSearchWithOneRowLeavesTheDialogOpen()
    {
        // The same dialog object is opened twice. The text of the first search stays in the box,
        // so the second opening starts by searching for it and again finds one row.
        auto d = dialog(kGeneric);
        const Controls ui(*d);
        QCOMPARE(openDriven(*d, [&] { typeSearch(*d, QStringLiteral("cupim")); }).result,
            std::optional<QStringList>(QStringList {"4"}));
        d->parameters.sql = kGeneric;
        d->parameters.multiSelection = true;
        const Driven second = openDriven(*d, [&] {
            QVERIFY(d->isVisible()); // the opening search found the one row again
            QCOMPARE(keysShown(*d), QStringList {"4"});
            // The kept text is selected, so typing would replace it.
            QCOMPARE(ui.searchBox->selectedText(), QStringLiteral("cupim"));
            // No row was ticked; OK then returns the key of the row that is there.
            QTest::mouseClick(ui.okButton, Qt::LeftButton);
        });
        QCOMPARE(second.result, std::optional<QStringList>(QStringList {"4"}));
    }

    void checkBoxSearchWithOneRowLeavesTheDialogOpen()
    {
        auto d = dialog(kWithFlag);
        const Controls ui(*d);
        const Driven run = openDriven(*d, [&] {
            typeSearch(*d, QStringLiteral("cupim")); // inactive: nothing while only Ativos is ticked
            QVERIFY(d->isVisible());
            QCOMPARE(keysShown(*d), QStringList());
            // Both boxes are now ticked, so the inactive row appears. A typed search leaving one
            // row would accept it, but one started by a check box must not.
            QTest::mouseClick(ui.inactiveBox, Qt::LeftButton);
            QVERIFY(d->isVisible());
            QCOMPARE(keysShown(*d), QStringList {"4"});
            QTest::mouseClick(ui.activeBox, Qt::LeftButton);
            QVERIFY(d->isVisible());
            QCOMPARE(keysShown(*d), QStringList {"4"});
            // Once the clicks are handled the flag must be down again.
            QVERIFY(!d->updatingActiveFilter);
        });
        // No row was accepted, so closing the dialog gives no result rather than an empty list.
        QCOMPARE(run.result, std::nullopt);
    }

    void enterInTheEmptySearchBoxRunsExactlyOneSearch()
    {
        auto d = dialog(kGeneric);
        const Controls ui(*d);
        openDriven(*d, [&] {
            QVERIFY(ui.searchBox->text().isEmpty());
            QVERIFY(!ui.findButton->isEnabled());
            // Counts how often the dataset is opened. The spy is made after the opening search has
            // run, so its count starts at 0.
            QSignalSpy searches(&d->rows, &data::Dataset::opened);
            // Enter searches although the Find button is disabled for an empty box. The count of 1
            // guards against the key being handled twice.
            QTest::keyClick(ui.searchBox, Qt::Key_Return);
            QCOMPARE(searches.count(), 1);
            QVERIFY(d->isVisible()); // eight rows: the action just ends, no OK follows
            // Typing alone starts no search; the count of 2 below comes from F3.
            QTest::keyClicks(ui.searchBox, QStringLiteral("a"));
            QVERIFY(ui.findButton->isEnabled());
            QTest::keyClick(ui.searchBox, Qt::Key_F3); // not used by the box: the window runs the search
            QCOMPARE(searches.count(), 2);
            QTest::keyClick(ui.grid, Qt::Key_F3); // nor by the grid
            QCOMPARE(searches.count(), 3);
        });
    }

    void twoRowsEndTheActionAndKeepTheFocus_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("focusInGrid");
        QTest::newRow("two or more rows: the menu item stops after the search") << "ra" << false;
        QTest::newRow("no row: the menu item goes on to the grid") << "zzz" << true;
    }
    void twoRowsEndTheActionAndKeepTheFocus()
    {
        // The menu action searches first and then moves on to the grid. With ra it finds several
        // rows and ends there, so the focus stays in the box; with zzz it finds none and reaches
        // the grid.
        QFETCH(QString, typed);
        QFETCH(bool, focusInGrid);
        auto d = dialog(kGeneric);
        const Controls ui(*d);
        openDriven(*d, [&] {
            ui.searchBox->setFocus();
            typeText(ui.searchBox, typed);
            // The choice is arranged before the right click that brings up the menu.
            chooseFromPopup(0); // findInBoxAction
            rightClick(ui.searchBox);
            // Waits until the menu is gone, so that the focus is read after the action has ended.
            QTRY_VERIFY(!QApplication::activePopupWidget());
            QCOMPARE(d->focusWidget() == ui.grid, focusInGrid);
            QCOMPARE(d->focusWidget() == ui.searchBox, !focusInGrid);
            // Only %1 is replaced, so the outer signs remain: ra gives %RA%. The upper case comes
            // from the case option the dialog starts with.
            QCOMPARE(d->query()->boundValue(SearchDialog::kValueParameter).toString(),
                QStringLiteral("%%1%").arg(typed.toUpper()));
        });
    }

    void twoRowsMakeTheFirstRowCurrent()
    {
        auto d = dialog(kGeneric);
        openDriven(*d, [&] {
            // Moves off the first row, otherwise the 0 expected after the search would prove
            // nothing. recNo counts from 0 like the grid rows.
            clickCell(*d, 5, 2);
            QCOMPARE(d->rows.recNo(), 5);
            typeSearch(*d, QStringLiteral("a"));
            QCOMPARE(d->rows.recNo(), 0);
        });
    }

    void cellColours_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("inactiveInRed");
        QTest::newRow("filter on offer: inactive rows in red") << kWithFlag << true;
        QTest::newRow("no filter: every row black") << kGeneric << false;
    }
    void cellColours()
    {
        QFETCH(QString, sql);
        QFETCH(bool, inactiveInRed);
        auto d = dialog(sql);
        const Controls ui(*d);
        openDriven(*d, [&] {
            // kWithFlag opens with active rows only, so Inativos is ticked as well to get the same
            // eight rows as kGeneric and keep the row numbers below valid for both.
            if (!ui.activeFilterPanel->isHidden())
                QTest::mouseClick(ui.inactiveBox, Qt::LeftButton); // both: every row
            QCOMPARE(keysShown(*d).size(), 8);
            // Selects row 1, so its selection colour can be told apart from the colours of the
            // other rows.
            clickCell(*d, 1, 2);
            QCoreApplication::processEvents();
            const QImage image = ui.grid->viewport()->grab().toImage();
            // Counts the pixels of a row's Nome cell that are clearly red. Text edges are blended
            // with the background, so a range of colours is accepted instead of one exact red.
            auto redPixels = [&](int row) {
                const QRect r = ui.grid->cellRect(row, 2);
                int red = 0;
                for (int x = r.left(); x <= r.right(); ++x)
                    for (int y = r.top(); y <= r.bottom(); ++y) {
                        const QColor c = image.pixelColor(x, y);
                        // The comparison gives 0 or 1, so the sum is the number of red pixels.
                        red += c.red() > 160 && c.green() < 90 && c.blue() < 90;
                    }
                return red;
            };
            const QRect selected = ui.grid->cellRect(1, 2);
            // Taken 4 pixels inside the right edge, where the short name leaves plain background.
            QCOMPARE(image.pixelColor(selected.right() - 4, selected.center().y()), QColor(10, 36, 106));
            // Any red pixel is enough for an inactive row, and without the filter there must be
            // none, although the same rows are shown.
            QCOMPARE(redPixels(3) > 0, inactiveInRed); // Cupim, inactive
            QCOMPARE(redPixels(2) > 0, inactiveInRed); // Costela, inactive
            QCOMPARE(redPixels(0), 0); // Alcatra, active
            QCOMPARE(redPixels(1), 0); // selected: white on blue
        });
    }
};

QTEST_MAIN(tst_Search)
#include "tst_search.moc"
