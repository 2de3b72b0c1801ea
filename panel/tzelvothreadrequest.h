#pragma once

#include "panel/tlistworkermanager.h"

#include <QByteArray>
#include <QMimeType>
#include <QString>

#include <memory>

class QFile;
class TZelvoFile;

// A background request about one file of a list. It works on its own copy of the file, never
// on the list's file objects, so a worker touches nothing the main thread uses.
class TZelvoThreadRequest : public TListThreadRequest
{
public:
    TZelvoThreadRequest();
    ~TZelvoThreadRequest() override;

    // Copies the base request and, from another file request, its file (as a copy).
    void Assign(const TListThreadRequest &source) override;

    TZelvoFile *ZelvoFile() const { return FZelvoFile.get(); }
    // Frees the held copy and keeps a copy of file (none stays none). Main thread.
    void SetZelvoFile(const TZelvoFile *file);

protected:
    std::unique_ptr<TZelvoFile> FZelvoFile;
};

// Fetches what a list shows of a file besides its name: the type's description, the
// information text, the MIME type and the name of its picture in the freedesktop icon theme
// (with the generic name of its media class as a fallback), and the overlay. Workers never touch
// pictures (QPixmap and QIcon belong to the main thread): the receiver turns IconName into an
// image-list index on the main thread, so ImageIndex stays -1 on success.
//
// A file that raises while being looked at, or that is gone, gives ImageIndex 0, OverlayIndex -1
// and no description, as a failed extraction does.
class TZelvoIconThreadRequest : public TZelvoThreadRequest
{
public:
    // How the list queues these requests.
    static constexpr int IconRequestPriority = 1;
    static constexpr int IconRequestKind = 3;

    TZelvoIconThreadRequest();

    void Assign(const TListThreadRequest &source) override;
    // Worker thread; answers true.
    bool HandleRequest() override;

    int ImageIndex() const { return FImageIndex; }
    int OverlayIndex() const { return FOverlayIndex; }
    QString Description() const { return fDescription; }
    QString Information() const { return fInformation; }
    // The picture wanted: large (the receiver's image list of that size) and, for folders, the
    // open state ("folder-open").
    bool Large() const { return FLarge; }
    void SetLarge(bool value) { FLarge = value; }
    bool Open() const { return FOpen; }
    void SetOpen(bool value) { FOpen = value; }
    // The results the receiver maps to pictures: the MIME type's name, the theme icon's name and
    // its generic fallback; empty after a failure.
    QString MimeType() const { return fMimeType; }
    QString IconName() const { return fIconName; }
    QString GenericIconName() const { return fGenericIconName; }

private:
    void lookAtFile();

    int FImageIndex = -1;
    int FOverlayIndex = -1;
    bool FLarge = false;
    bool FOpen = false;
    QString fDescription;
    QString fInformation;
    QString fMimeType;
    QString fIconName;
    QString fGenericIconName;
};

// The MIME type of the entry at path (bytes): folders, devices, FIFOs and sockets by their kind,
// a regular file by its name and, where the name leaves doubt, its first bytes (read without
// blocking); a file that cannot be read by its name alone. An invalid type when there is no
// entry. Any thread.
QMimeType ZelvoMimeTypeOfFile(const QByteArray &path);
// A regular file (links followed) opened for reading, without blocking on a FIFO put in its
// place. The descriptor is closed here rather than by Qt, whose close the thread checker cannot
// see, so that a descriptor number used again on another worker is not taken for a race. Any
// thread; one thread at a time.
class TZelvoRegularFile
{
public:
    TZelvoRegularFile() = default;
    ~TZelvoRegularFile();
    TZelvoRegularFile(const TZelvoRegularFile &) = delete;
    TZelvoRegularFile &operator=(const TZelvoRegularFile &) = delete;

    // False for anything but a regular file that may be read.
    bool Open(const QByteArray &path);
    QFile &Device() { return *fFile; }

private:
    std::unique_ptr<QFile> fFile;
    int fDescriptor = -1;
};
