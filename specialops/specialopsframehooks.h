#pragma once

#include "operations/tzelvooperationconfig.h"

#include <QString>

#include <functional>

class QObject;

// The choices of the split, permission and file list frames as their operations take them.
struct TSplitFrameValues
{
    QString SizeText; // as typed or picked
    int Unit = 0;     // 0 the text's own unit, 1 bytes .. 5 TB
    qint64 SplitSize = 0;
};

struct TCHModFrameValues
{
    QString Attributes; // the code as decimal digits ("755"); empty before a box was changed
    bool IncludeFolders = false;
};

struct TFileListFrameValues
{
    bool FullPath = true;
    bool WriteFolders = false;
    bool CopyToClipboard = false;
    bool WriteDetails = false;
};

// The self-extracting archive's frame as its operation takes it; the defaults are the frame's.
struct TSFXFrameValues
{
    QString IconFile; // empty when no icon is assigned
    bool Autorun = false;
    QString Autorunfile = QStringLiteral("setup.sh");
    bool Autostart = false;
    QString Extractdir = QStringLiteral("/tmp");
    bool Extracttocurrentdir = false;
    bool Autostarttextfile = true;
    QString Abouttext;
};

// What the ui library gives these operations: their frames, made from values, and the values read
// back. The permission frame gets the code to start from (-1: every box unchecked, OK disabled
// until one changes). Main thread.
struct TSpecialOpsFrameHooks
{
    std::function<QObject *(const TSplitFrameValues &values, const TZelvoDialogNotifyEvent &notify)>
        MakeSplitFrame;
    std::function<bool(QObject *frame, TSplitFrameValues &values)> ReadSplitFrame;
    std::function<QObject *(int code, const TZelvoDialogNotifyEvent &notify)> MakeCHModFrame;
    std::function<bool(QObject *frame, TCHModFrameValues &values)> ReadCHModFrame;
    std::function<QObject *(const TFileListFrameValues &values,
                            const TZelvoDialogNotifyEvent &notify)>
        MakeFileListFrame;
    std::function<bool(QObject *frame, TFileListFrameValues &values)> ReadFileListFrame;
    std::function<QObject *()> MakeSFXFrame;
    std::function<bool(QObject *frame, TSFXFrameValues &values)> ReadSFXFrame;
    // Puts text on the clipboard (the file list's copy).
    std::function<void(const QString &text)> SetClipboardText;
};
void SetSpecialOpsFrameHooks(TSpecialOpsFrameHooks hooks);
const TSpecialOpsFrameHooks &SpecialOpsFrameHooks();
