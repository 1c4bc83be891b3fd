#pragma once
// Drives the modal search dialog the way a user does: chooseKeys() runs exec(), and
// the script given here runs from the dialog's own event loop once the window
// is active, with real key and mouse events. Whatever the script leaves open
// is cancelled, so no test can hang on a modal window.
#include "base/texts.h"
#include "search/searchdialog.h"
#include "support/testsupport.h"
#include "widgets/messages.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFrame>
#include <QHeaderView>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

namespace r11::search::test {

struct Message {
    widgets::MessageKind kind;
    QString text;
};

// Records every message box instead of showing it.
class MessageRecorder {
public:
    MessageRecorder()
    {
        widgets::setMessageHandler([this](widgets::MessageKind kind, const QString &text) {
            messages.append({kind, text});
        });
    }
    ~MessageRecorder() { widgets::setMessageHandler({}); }
    MessageRecorder(const MessageRecorder &) = delete;
    MessageRecorder &operator=(const MessageRecorder &) = delete;
    QList<Message> messages;
};

using r11::test::control;

// The dialog's controls, found by their object names.
struct Controls {
    explicit Controls(const SearchDialog &dialog)
        : toolBar(control<QWidget>(dialog, "toolBar")), okButton(control<QToolButton>(dialog, "okButton")),
          cancelButton(control<QToolButton>(dialog, "cancelButton")),
          findButton(control<QToolButton>(dialog, "findButton")), columnBox(control<QComboBox>(dialog, "columnBox")),
          operatorBox(control<QComboBox>(dialog, "operatorBox")), searchBox(control<QLineEdit>(dialog, "searchBox")),
          activeFilterPanel(control<QFrame>(dialog, "activeFilterPanel")),
          activeBox(control<QCheckBox>(dialog, "activeBox")), inactiveBox(control<QCheckBox>(dialog, "inactiveBox")),
          upperCaseOption(control<QRadioButton>(dialog, "upperCaseOption")),
          lowerCaseOption(control<QRadioButton>(dialog, "lowerCaseOption")),
          exactCaseOption(control<QRadioButton>(dialog, "exactCaseOption")),
          grid(control<widgets::DataGrid>(dialog, "grid")), tickBar(control<QFrame>(dialog, "tickBar"))
    {
    }
    QWidget *toolBar;
    QToolButton *okButton;
    QToolButton *cancelButton;
    QToolButton *findButton;
    QComboBox *columnBox;
    QComboBox *operatorBox;
    QLineEdit *searchBox;
    QFrame *activeFilterPanel;
    QCheckBox *activeBox;
    QCheckBox *inactiveBox;
    QRadioButton *upperCaseOption;
    QRadioButton *lowerCaseOption;
    QRadioButton *exactCaseOption;
    widgets::DataGrid *grid;
    QFrame *tickBar;
};

struct Driven {
    std::optional<QStringList> result;
    bool shown = false;
};

inline Driven openDriven(SearchDialog &dialog, const std::function<void()> &user)
{
    Driven d;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &dialog, [&] {
        d.shown = true;
        if (!QTest::qWaitForWindowActive(&dialog))
            qWarning("the search dialog did not become active");
        QCoreApplication::processEvents();
        user();
        if (dialog.isVisible())
            dialog.reject();
    });
    timer.start(0);
    d.result = dialog.chooseKeys();
    return d;
}

// The keys (second column) of the rows the dialog holds, in result order.
inline QStringList keysShown(SearchDialog &dialog)
{
    QStringList keys;
    data::Dataset &ds = dialog.rows;
    if (!ds.isOpen())
        return keys;
    for (int row = 0; row < ds.recordCount(); ++row)
        keys.append(r11::displayText(ds.valueAt(row, 1)));
    return keys;
}

// Key by key; letters outside ASCII arrive as key events carrying their text.
inline void typeText(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(widget, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

inline void typeSearch(SearchDialog &dialog, const QString &text)
{
    QLineEdit *box = Controls(dialog).searchBox;
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    typeText(box, text);
    QTest::keyClick(box, Qt::Key_Return);
}

inline void clickCell(SearchDialog &dialog, int row, int slot)
{
    QCoreApplication::processEvents();
    const widgets::DataGrid *grid = Controls(dialog).grid;
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cellRect(row, slot).center());
}

inline void doubleClickCell(SearchDialog &dialog, int row, int slot)
{
    QCoreApplication::processEvents();
    const widgets::DataGrid *grid = Controls(dialog).grid;
    const QPoint at = grid->cellRect(row, slot).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    r11::test::doubleClick(grid->viewport(), at);
}

inline void clickTitle(SearchDialog &dialog, int slot)
{
    QHeaderView *header = Controls(dialog).grid->horizontalHeader();
    const QPoint at(header->sectionViewportPosition(slot) + header->sectionSize(slot) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

// The context-menu request the platform sends for a right click.
inline void rightClick(QWidget *widget, QPoint at = {})
{
    if (at.isNull())
        at = widget->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &event);
}

// Picks an entry of an open context menu by its position, with the keyboard.
inline void chooseFromPopup(int position)
{
    QTimer::singleShot(0, [position] {
        QWidget *menu = QApplication::activePopupWidget();
        if (!menu)
            return;
        for (int i = 0; i <= position; ++i)
            QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
    });
}

} // namespace r11::search::test
