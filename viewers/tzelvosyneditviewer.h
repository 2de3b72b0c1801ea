#pragma once

#include "viewers/tzelvoviewer.h"

#include <QString>

// Shows a file that looks like text, whole, read-only, in a TSynEditFrame: the frame viewer of
// last resort before the big-file viewer. It takes regular files (links followed) of at most
// kMaxSize bytes whose first 16 KB hold no zero byte (no zero character for UTF-16 LE with its
// mark); big-endian UTF-16 is left to the big-file viewer. An item that is not on the file system
// is judged by its extension alone, without fetching it. Main thread.
class TZelvoSynEditViewer : public TZelvoViewer
{
    ZELVO_VIEWER_CLASS(TZelvoSynEditViewer)

public:
    // Loading the whole file into the control stays bounded (100 MB).
    static constexpr qint64 kMaxSize = 104857600;
    // Read before the frame is shown: a screen of text even with long lines. The rest follows
    // on the frame's loading thread.
    static constexpr qint64 kFirstScreenSize = 65536;
    // The part of a file the text test reads.
    static constexpr qint64 kTestSize = 16384;

    TZelvoSynEditViewer(TZelvoFolder *folder, TZelvoFile *item);

    static TZelvoViewerCapabilities CanView(const TZelvoFile *item,
                                            TZelvoViewerCapabilities filter);
    static TZelvoViewerPriority Priority() { return vpLowest; }

    // Shows FileName in a new TSynEditFrame, its start at once, the rest as it loads; throws
    // EZelvoFileException with the system's reason when the file cannot be read. The encoding is
    // TTextFileReader's.
    QWidget *CreateViewFrame(QWidget *owner) override;

    // The text test on a local path: a regular file whose first kTestSize bytes look like text.
    // Never blocks on a FIFO or device.
    static bool LooksLikeText(const QString &path);
};

// Adds the text viewer to the registry.
void RegisterTextViewer();
