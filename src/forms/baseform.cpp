#include "baseform.h"

#include "formstyle.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>

namespace r11::forms {

namespace {

QWidget *whitePanel(QWidget *parent)
{
    auto *panel = new QWidget(parent);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, Qt::white);
    panel->setPalette(pal);
    panel->setAutoFillBackground(true);
    return panel;
}

// A 3-pixel strip that draws one lowered line along its bottom edge.
class BottomLineBevel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const int y = height() - 1;
        p.setPen(palette().color(QPalette::Dark));
        p.drawLine(0, y - 1, width() - 1, y - 1);
        p.setPen(palette().color(QPalette::Light));
        p.drawLine(0, y, width() - 1, y);
    }
};

// The character a key press types, as far as the Enter rule cares: carriage
// return for Return and keypad Enter (Ctrl or Alt with them type no carriage
// return), otherwise the event's first character.
QChar typedCharacter(const QKeyEvent *event)
{
    const auto mods = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return mods == Qt::NoModifier ? QChar(u'\r') : QChar();
    return event->text().isEmpty() ? QChar() : event->text().at(0);
}

} // namespace

TCF_Global_Form7::TCF_Global_Form7(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("<Inserir um Título>"));
    applyFormLook(this);
    setClientSize(615, 335);

    Panel_ToolBar = whitePanel(this);
    Panel_ToolBar->setObjectName(QStringLiteral("Panel_ToolBar"));
    Panel_TopToolBar = whitePanel(Panel_ToolBar);
    Panel_TopToolBar->setObjectName(QStringLiteral("Panel_TopToolBar"));
    ToolBar1 = whitePanel(Panel_ToolBar);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    Bevel_Panel = new BottomLineBevel(Panel_ToolBar);
    Bevel_Panel->setObjectName(QStringLiteral("Bevel_Panel"));

    toolBarLayout_ = new QHBoxLayout(ToolBar1);
    toolBarLayout_->setContentsMargins(0, 0, 0, 0);
    toolBarLayout_->setSpacing(0);
    Template_Separator1 = new QWidget(ToolBar1);
    Template_Separator1->setObjectName(QStringLiteral("Template_Separator1"));
    Template_Separator1->setFixedSize(4, 26);
    Panel_Separator_1 = whitePanel(ToolBar1);
    Panel_Separator_1->setObjectName(QStringLiteral("Panel_Separator_1"));
    Panel_Separator_1->setFixedSize(1, 26);
    toolBarLayout_->addWidget(Template_Separator1, 0, Qt::AlignTop);
    toolBarLayout_->addWidget(Panel_Separator_1, 0, Qt::AlignTop);
    toolBarLayout_->addStretch(1);
    layoutToolBarStrip();

    // Keyboard preview: every key typed in any control of this window, also in
    // controls that derived forms add later, passes through eventFilter first.
    qApp->installEventFilter(this);
}

TCF_Global_Form7::~TCF_Global_Form7()
{
    if (QCoreApplication::instance()) // windows may outlive the application object
        QCoreApplication::instance()->removeEventFilter(this);
}

void TCF_Global_Form7::setClientSize(int width, int height)
{
    setFixedSize(width, height);
}

void TCF_Global_Form7::addToToolBar(QWidget *widget)
{
    widget->setParent(ToolBar1);
    if (widget->minimumSize() != widget->maximumSize())
        widget->setFixedSize(70, 26);
    toolBarLayout_->insertWidget(toolBarLayout_->count() - 1, widget, 0, Qt::AlignTop);
    widget->show();
}

void TCF_Global_Form7::FormKeyPress(QObject *sender, QChar &key)
{
    Q_UNUSED(sender);
    if (key != QChar(u'\r'))
        return;
    key = QChar();
    focusNextChild(); // the Tab key's own move: tab-order controls only, wrapping
}

bool TCF_Global_Form7::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return QDialog::eventFilter(watched, event);
    auto *widget = static_cast<QWidget *>(watched);
    if (widget->window() != this)
        return false;
    QChar key = typedCharacter(static_cast<QKeyEvent *>(event));
    if (key.isNull())
        return false;
    FormKeyPress(this, key);
    return key.isNull();
}

void TCF_Global_Form7::showEvent(QShowEvent *event)
{
    if (!placed_ && !event->spontaneous()) {
        placed_ = true;
        QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
        if (screen) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    QDialog::showEvent(event);
}

void TCF_Global_Form7::keyPressEvent(QKeyEvent *event)
{
    // A form closes by its own commands; Escape is no cancel here.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TCF_Global_Form7::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    layoutToolBarStrip();
}

void TCF_Global_Form7::layoutToolBarStrip()
{
    const int w = width();
    Panel_ToolBar->setGeometry(0, 0, w, 37);
    Panel_TopToolBar->setGeometry(0, 0, w, 5);
    ToolBar1->setGeometry(0, 5, w, 30);
    Bevel_Panel->setGeometry(0, 34, w, 3);
}

} // namespace r11::forms
