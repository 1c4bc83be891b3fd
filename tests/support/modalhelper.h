#pragma once
// Answers the next modal window from the event loop, so that a test can call
// code that runs a modal dialog (exec) and still drive that dialog.
#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

// Returns the watch, so that a test that expects no modal can take it back
// before a later test's modal comes.
inline QTimer *onNextModal(std::function<void(QWidget *)> action, QWidget *besides = nullptr)
{
    auto *timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, action, besides = QPointer<QWidget>(besides)] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == besides || !modal->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        action(modal);
    });
    timer->start();
    return timer;
}

// Every showing of a dialog of one class, counted; each is closed as soon as it
// is up, so the key that opened it returns.
class DialogCounter : public QObject {
public:
    explicit DialogCounter(const char *className) : className_(className) { qApp->installEventFilter(this); }

    int shown = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType() && watched->inherits(className_)) {
            ++shown;
            QMetaObject::invokeMethod(watched, "reject", Qt::QueuedConnection);
        }
        return false;
    }

private:
    const char *className_;
};
