#pragma once

#include "viewers/tzelvoviewer.h"

// The fallback viewer: ranks lowest and shows any regular file (links followed) in a TBFVFrame,
// which reads only the bytes on screen; an item that is not on disk is taken up to 1 MB (it is
// fetched first). Two commands: "Mode" (text, binary, hex) and "Find".
class TBigFileViewer : public TZelvoViewer
{
    ZELVO_VIEWER_CLASS(TBigFileViewer)

public:
    // Items not on disk larger than this are not offered: they would be fetched whole.
    static constexpr qint64 kMaxVirtualSize = 1048576;

    TBigFileViewer(TZelvoFolder *folder, TZelvoFile *item);

    static TZelvoViewerCapabilities CanView(const TZelvoFile *item,
                                            TZelvoViewerCapabilities filter);
    static TZelvoViewerPriority Priority() { return vpLowest; }

    // A TBFVFrame with the file open, or null when it cannot be opened.
    QWidget *CreateViewFrame(QWidget *owner) override;
    bool GetCommand(int index,
                    QWidget *frame,
                    QString &commandStr,
                    int &imageIndex,
                    std::function<void()> &event) override;
};

// Registers TBigFileViewer with the viewer registry; the app module calls it in its place.
void RegisterBigFileViewer();
