#pragma once

#include "viewers/tzelvoviewer.h"

// Shows a ".xml" file as a settings tree (TXMLViewerFrame). The file is read on a worker through
// the fetch helper, so a large one shows a box with Cancel; Cancel shows nothing. Files above
// kMaxSize go to the big-file viewer: their tree would take gigabytes. Main thread.
class TXMLFileViewer : public TZelvoViewer
{
    ZELVO_VIEWER_CLASS(TXMLFileViewer)

public:
    static constexpr qint64 kMaxSize = 104857600;

    TXMLFileViewer(TZelvoFolder *folder, TZelvoFile *item);

    static TZelvoViewerCapabilities CanView(const TZelvoFile *item,
                                            TZelvoViewerCapabilities filter);
    static TZelvoViewerPriority Priority() { return vpNormal; }

    // Null when the user cancelled the reading.
    QWidget *CreateViewFrame(QWidget *owner) override;
    bool GetCommand(int index,
                    QWidget *frame,
                    QString &commandStr,
                    int &imageIndex,
                    std::function<void()> &event) override;
};

// Adds the XML viewer to the registry.
void RegisterXMLViewer();
