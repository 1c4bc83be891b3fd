#pragma once
// Small fixtures shared by the form tests: message boxes and beeps recorded
// instead of shown, and a report of a few pages standing in for the engine.
#include "banding/pagedreport.h"
#include "base/errors.h"
#include "widgets/messages.h"

#include <QApplication>
#include <QDebug>
#include <QList>
#include <QMouseEvent>
#include <QWidget>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace r11::test {

// Where a test leaves a screenshot for a person to look at: a temporary folder
// of this run, removed at its end unless R11_KEEP_SCREENSHOTS is set (then its
// path is printed once).
inline QString screenshotPath(const QString &fileName)
{
    static QTemporaryDir dir;
    static const bool announced = [] {
        const bool keep = qEnvironmentVariableIsSet("R11_KEEP_SCREENSHOTS");
        dir.setAutoRemove(!keep);
        if (keep)
            qInfo().noquote() << "screenshots kept in" << dir.path();
        return true;
    }();
    Q_UNUSED(announced);
    return dir.filePath(fileName);
}

class UserFeedback {
public:
    UserFeedback()
    {
        widgets::setMessageHandler([this](widgets::MessageKind kind, const QString &text) {
            kinds << kind;
            messages << text;
        });
        widgets::setBeepHandler([this] { ++beeps; });
    }
    ~UserFeedback()
    {
        widgets::setMessageHandler({});
        widgets::setBeepHandler({});
    }
    UserFeedback(const UserFeedback &) = delete;
    UserFeedback &operator=(const UserFeedback &) = delete;

    QList<widgets::MessageKind> kinds;
    QStringList messages;
    int beeps = 0;
};

// A report of A4 pages: a frame, a title with the page number, a foot line.
// It counts its generations and can be told to fail the next ones.
class TestReport : public banding::PagedReport {
public:
    explicit TestReport(int pageCount) : pageCount_(pageCount) {}

    void generate() override
    {
        pages_.clear();
        pages_ = generateApart();
    }
    std::vector<banding::Page> generateApart() override
    {
        ++generations;
        devices << deviceType;
        if (failuresLeft > 0) {
            --failuresLeft;
            throw Error(QStringLiteral("Falha ao gerar o relatório de teste"));
        }
        std::vector<banding::Page> pages;
        for (int n = 1; n <= pageCount_; ++n) {
            if (onStatus)
                onStatus(QStringLiteral("Gerando página %1...").arg(n));
            banding::Page page;
            page.number = n;
            page.items.push_back(banding::BoxPrim {QRectF(10, 10, 190, 277), QColor(), true});
            banding::TextPrim title;
            title.rect = QRectF(20, 20, 170, 10);
            title.text = QStringLiteral("Página de teste %1").arg(n);
            title.font.pointSize = 14;
            title.font.bold = true;
            page.items.push_back(title);
            banding::TextPrim foot;
            foot.rect = QRectF(20, 270, 170, 8);
            foot.text = QStringLiteral("Fim da página %1").arg(n);
            foot.align = banding::Align::Right;
            page.items.push_back(foot);
            pages.push_back(std::move(page));
        }
        return pages;
    }
    const std::vector<banding::Page> &pages() const override { return pages_; }

    int generations = 0;
    int failuresLeft = 0;
    QStringList devices;

private:
    int pageCount_;
    std::vector<banding::Page> pages_;
};

// A window's control by its object name, as a user finds it by its place and
// caption; a missing one ends the run with its name rather than a null pointer.
template <typename T> T *control(const QObject &window, const char *name)
{
    T *found = window.findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("%s has no %s named %s", window.metaObject()->className(), T::staticMetaObject.className(), name);
    return found;
}

// Output of a poppler tool on a PDF file (empty when it fails).
// A double click with the left button as the platform delivers it to a
// widget: press, release, press, double click, release (QTest's own sends the
// double click alone). With `firstElsewhere`, the first click went to another
// window and only the second one's events reach the widget.
inline void doubleClick(QWidget *widget, const QPoint &at, bool firstElsewhere = false)
{
    const auto send = [&](QEvent::Type type) {
        QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton,
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    };
    if (!firstElsewhere) {
        send(QEvent::MouseButtonPress);
        send(QEvent::MouseButtonRelease);
    }
    send(QEvent::MouseButtonPress);
    send(QEvent::MouseButtonDblClick);
    send(QEvent::MouseButtonRelease);
}

inline QString popplerOutput(const QString &tool, const QStringList &arguments)
{
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace r11::test
