#pragma once

#include "viewers/tzelvoviewer.h"

#include <QByteArray>
#include <QByteArrayView>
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
    // How the bytes of a shown file are read.
    enum class TTextEncoding { Utf8Mark, Utf16LeMark, Utf8, Windows1252 };

    // Loading the whole file into the control stays bounded (100 MB).
    static constexpr qint64 kMaxSize = 104857600;
    // The part of a file the text test reads.
    static constexpr qint64 kTestSize = 16384;

    TZelvoSynEditViewer(TZelvoFolder *folder, TZelvoFile *item);

    static TZelvoViewerCapabilities CanView(const TZelvoFile *item,
                                            TZelvoViewerCapabilities filter);
    static TZelvoViewerPriority Priority() { return vpLowest; }

    // Reads FileName into a new TSynEditFrame; throws EZelvoFileException with the system's
    // reason when the file cannot be read.
    QWidget *CreateViewFrame(QWidget *owner) override;

    // The text test on a local path: a regular file whose first kTestSize bytes look like text.
    // Never blocks on a FIFO or device.
    static bool LooksLikeText(const QString &path);
    // A byte-order mark decides (UTF-8, UTF-16 LE), else UTF-8 when the bytes are valid UTF-8,
    // else Windows-1252.
    static TTextEncoding DetectEncoding(QByteArrayView bytes);
    // The file's bytes as UTF-8 without a mark, by DetectEncoding.
    static QByteArray ToUtf8(QByteArray bytes);
};

// Adds the text viewer to the registry.
void RegisterTextViewer();
