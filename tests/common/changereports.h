#pragma once

// The program's change notification registered as the main window has it, so that the views'
// folders are watched and their reports reach the views; the desktop folder it also watches is
// a temporary one. For tests that link the file system.
#include "filesystem/tzelvocontainers.h"
#include "filesystem/zelvochangenotify.h"
#include "tests/common/temptree.h"

class TChangeReports
{
public:
    TChangeReports()
    {
        GlobalChangeNotify().SetDesktopFolder(fDesktop.path());
        fId = RegisterShellChangeNotify(
            [](const TZelvoShellNotification &n) { GlobalContainers()->ShellNotify(n); });
    }
    ~TChangeReports()
    {
        if (fId != 0)
            UnregisterShellChangeNotify(fId);
    }
    TChangeReports(const TChangeReports &) = delete;
    TChangeReports &operator=(const TChangeReports &) = delete;

    bool Registered() const { return fId != 0; }

private:
    TempTree fDesktop;
    quint32 fId = 0;
};
