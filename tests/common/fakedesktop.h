#pragma once

#include "tests/common/temptree.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

// A desktop of the test's own for code that starts programs: temporary XDG folders and a folder
// of fake programs put first on PATH, restored when the object goes. A recorder program writes
// the arguments it was started with, and the value of ZELVO_PROBE in its environment, into a
// file of its own; the test waits for that file, since the program runs detached.
//   TFakeDesktop desktop;
//   desktop.addRecorder("firefox");
//   desktop.file("data/applications/web.desktop", TFakeDesktop::entry("firefox %u"));
//   QTRY_VERIFY_WITH_TIMEOUT(desktop.started("firefox"), TFakeDesktop::kStartTimeout);
class TFakeDesktop
{
public:
    // XDG_CONFIG_HOME is "config", XDG_CONFIG_DIRS "configdirs", XDG_DATA_HOME "data",
    // XDG_DATA_DIRS "datadirs1:datadirs2" below the root; XDG_CURRENT_DESKTOP is "Test".
    TFakeDesktop();
    ~TFakeDesktop();
    TFakeDesktop(const TFakeDesktop &) = delete;
    TFakeDesktop &operator=(const TFakeDesktop &) = delete;

    static constexpr int kStartTimeout = 10000;

    bool isValid() const { return fTree.isValid(); }
    QString path(const QString &relative = QString()) const { return fTree.path(relative); }
    QString bin() const { return fTree.path(QStringLiteral("bin")); }
    QString file(const QString &relative, const QByteArray &content);

    // The text of a desktop entry for an application with this Exec line and further lines.
    static QByteArray entry(const QString &exec, const QByteArray &more = QByteArray());

    // A program in the bin folder that records its start; returns its path.
    QString addRecorder(const QString &name);
    // A program in the bin folder that the system cannot start (its interpreter is missing).
    QString addBroken(const QString &name);
    // PATH becomes the bin folder alone, so that none of the system's programs is found.
    void isolatePath();

    // Whether the recorder has finished writing; its arguments and the ZELVO_PROBE it saw.
    bool started(const QString &name) const;
    QStringList arguments(const QString &name) const;
    QString probe(const QString &name) const;

private:
    QStringList recorded(const QString &name) const;

    TempTree fTree;
    QList<QPair<QByteArray, std::optional<QByteArray>>> fSaved;
};
