// xdotool for widget tests on a display of their own (xvfb.h): each call waits until every event
// it sent has been handled, by sending a marker key after it and waiting for that key.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QPoint>
#include <QProcess>
#include <QStringList>
#include <QTest>

namespace Xdo {

// XF86Launch8: on the server's keyboard map and bound to nothing here. Once its press came
// through, every event xdotool sent before it has been handled.
constexpr quint32 kMarkerKeysym = 0x1008FF48;

class TMarker : public QObject
{
public:
    int seen = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease
            && type != QEvent::ShortcutOverride)
            return false;
        if (static_cast<QKeyEvent *>(event)->nativeVirtualKey() != kMarkerKeysym)
            return false;
        // One widget after another may be offered the same press; count it once.
        if (type == QEvent::KeyPress && !static_cast<QKeyEvent *>(event)->isAutoRepeat()
            && fLast != event)
            ++seen;
        fLast = event;
        return true;
    }

private:
    QEvent *fLast = nullptr;
};

inline TMarker &Marker()
{
    static TMarker *marker = [] {
        auto *m = new TMarker;
        qApp->installEventFilter(m);
        return m;
    }();
    return *marker;
}

inline bool Run(const QStringList &arguments)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), arguments);
    if (!xdotool.waitForStarted()) {
        qWarning("xdotool did not start");
        return false;
    }
    // Safety net: xdotool ends at once unless the machine is starved. The program keeps
    // handling its events meanwhile.
    if (!QTest::qWaitFor([&] { return xdotool.state() == QProcess::NotRunning; }, 300000)) {
        qWarning("xdotool did not end");
        xdotool.kill();
        xdotool.waitForFinished();
        return false;
    }
    if (xdotool.exitStatus() != QProcess::NormalExit || xdotool.exitCode() != 0) {
        qWarning("xdotool failed: %s", xdotool.readAllStandardError().constData());
        return false;
    }
    return true;
}

// xdotool types a letter missing from the keyboard map on a spare key that it maps just before
// and unmaps right after. A busy program reads the map only after that and sees no letter, so a
// test that types such letters puts a layout that has them on the server for its duration.
class TLayout
{
public:
    explicit TLayout(const QString &layout)
    {
        QProcess query;
        query.start(QStringLiteral("setxkbmap"), {QStringLiteral("-query")});
        if (!query.waitForFinished(60000) || query.exitCode() != 0)
            return;
        for (const QByteArray &line : query.readAllStandardOutput().split('\n'))
            if (line.startsWith("layout:"))
                fBefore = QString::fromLatin1(line.mid(7).trimmed());
        fOk = !fBefore.isEmpty() && Set(layout);
    }
    ~TLayout()
    {
        if (fOk)
            Set(fBefore);
    }
    bool ok() const { return fOk; }

private:
    static bool Set(const QString &layout)
    {
        return QProcess::execute(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), layout})
               == 0;
    }
    QString fBefore;
    bool fOk = false;
};

// Runs xdotool and waits until all it sent has been handled.
inline bool Send(const QStringList &arguments)
{
    TMarker &marker = Marker();
    if (!arguments.isEmpty() && !Run(arguments))
        return false;
    const int before = marker.seen;
    if (!Run({QStringLiteral("key"), QStringLiteral("XF86Launch8")}))
        return false;
    return QTest::qWaitFor([&marker, before] { return marker.seen > before; }, 60000);
}

inline bool Keys(const QStringList &names)
{
    return Send(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("30")}
                + names);
}

inline bool Type(const QString &text)
{
    return Send({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
}

inline bool Click(const QPoint &global)
{
    return Send({QStringLiteral("mousemove"),
                 QString::number(global.x()),
                 QString::number(global.y()),
                 QStringLiteral("click"),
                 QStringLiteral("1")});
}

} // namespace Xdo
