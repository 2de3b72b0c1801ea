#pragma once

// The clipboard as another program sees it, through xclip on the test's own display.

#include <QApplication>
#include <QByteArray>
#include <QClipboard>
#include <QProcess>
#include <QTest>

// What another program reads from the clipboard. This process serves it, so its events flow
// meanwhile.
inline QByteArray xclipOut()
{
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"),
                {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
    if (!xclip.waitForStarted(60000))
        return "<no xclip>";
    if (!QTest::qWaitFor([&xclip] { return xclip.state() == QProcess::NotRunning; }, 60000))
        return "<xclip did not end>";
    return xclip.readAllStandardOutput();
}

// Another program takes the clipboard with text (xclip stays in the background to serve it).
inline bool xclipIn(const QByteArray &text)
{
    QProcess xclip;
    xclip.setStandardOutputFile(QProcess::nullDevice());
    xclip.setStandardErrorFile(QProcess::nullDevice());
    xclip.start(QStringLiteral("xclip"),
                {QStringLiteral("-i"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
    if (!xclip.waitForStarted(60000))
        return false;
    xclip.write(text);
    xclip.closeWriteChannel();
    return QTest::qWaitFor([&xclip] { return xclip.state() == QProcess::NotRunning; }, 60000)
           && xclip.exitCode() == 0
           && QTest::qWaitFor(
               [&] { return QApplication::clipboard()->text() == QString::fromUtf8(text); }, 60000);
}
