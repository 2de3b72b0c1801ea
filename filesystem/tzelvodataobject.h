#pragma once

#include "filesystem/tzelvofolder.h"

#include <QByteArray>
#include <QList>
#include <QMimeData>
#include <QString>
#include <QStringList>

#include <memory>

class TZelvoFile;

// What a file list puts on the clipboard or starts a drag with. It carries the items of a folder
// object in two ways:
//   - the desktop's own formats, for other programs: "text/uri-list" (file URIs of the items on
//     the file system, percent-encoded from the bytes of their paths, so names that are not UTF-8
//     survive), "x-special/gnome-copied-files" and "application/x-kde-cutselection" (the copy or
//     cut mark) and "text/plain" (the paths, one a line);
//   - the private format "ZelvoFile" as "application/x-zelvo-file": the settings tree of the
//     folder item and every item, written by their own WriteToFiler, as UTF-8 XML, so that a drop
//     inside the program rebuilds the very same items (archive entries, FTP entries, virtual
//     items), not plain paths.
// Every format is rendered anew on each request from the folder object it holds. A wrapped data
// object (ShellDataObject) answers the formats this one does not render.
//
// Main thread only, as the clipboard and drag loops are.
class TZelvoDataObject : public QMimeData
{
    Q_OBJECT

public:
    // The data object keeps aFolder itself when transferOwner, else a clone of it (with its
    // items); aFolder may be null.
    TZelvoDataObject(TZelvoFolder *aFolder, bool transferOwner);
    ~TZelvoDataObject() override;

    // The folder object whose items are carried; null when there is none.
    TZelvoFolder *Folder() const { return fFolder.get(); }

    // An optional data object for the same items that answers every format this one does not
    // render; taken over.
    QMimeData *ShellDataObject() const { return FShellDataObject.get(); }
    void SetShellDataObject(std::unique_ptr<QMimeData> value);

    // Whether the items were cut (moved by the paste) rather than copied; copied by default.
    bool CutMark() const { return fCut; }
    void SetCutMark(bool value) { fCut = value; }

    // The desktop formats this object renders itself (for the items on the file system), then the
    // wrapped object's, then the private format. Without a folder object only the wrapped
    // object's.
    QStringList formats() const override;
    bool hasFormat(const QString &mimeType) const override;

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override;

private:
    // The file-system items of the folder object as the bytes of their paths, in order.
    QList<QByteArray> fileSystemPaths() const;

    TZelvoFolderPtr fFolder;
    std::unique_ptr<QMimeData> FShellDataObject;
    bool fCut = false;
};

// The MIME types the data object deals in.
namespace ZelvoMime {
inline constexpr char ZelvoFile[] = "application/x-zelvo-file";
inline constexpr char UriList[] = "text/uri-list";
inline constexpr char GnomeCopiedFiles[] = "x-special/gnome-copied-files";
inline constexpr char KdeCutSelection[] = "application/x-kde-cutselection";
inline constexpr char PlainText[] = "text/plain";
} // namespace ZelvoMime

// The private format's payload for a folder object: UTF-8 XML of a settings tree holding "Folder"
// (the folder item) and "File[0]", "File[1]", ... (the items in order), each written by the
// item's WriteToFiler. An empty array without a folder object.
QByteArray SaveFolderToGlobal(const TZelvoFolder &folder);
// The folder object rebuilt from such a payload: the folder registry makes the folder for the
// restored folder item, and every item that can be restored is added (items of classes not
// registered, or that fail to restore, are left out). Null when the payload does not decode or
// no folder object can be made for its folder item. The caller owns the result (Release).
TZelvoFolder *LoadFolderFromGlobal(const QByteArray &payload);

// Decodes what a drop or a paste brings into a folder object with the items, trying in order:
//   1. the private format: its answer stands, also when it is null;
//   2. "text/uri-list" (else the URIs of "x-special/gnome-copied-files") when it names at least
//      one local file: disk items of the files, in a folder object over the disk item of their
//      common folder;
//   3. "text/plain": written to a new file in the program's temporary folder, in a disk folder
//      object over that folder: an address beginning "http://" or "https://" becomes a link file
//      (a freedesktop ".desktop" file of Type=Link named after the host), any other text a new
//      ".txt" file.
// Null when none applies or for no data. The caller owns the result (Release).
TZelvoFolder *FilesFromDataObject(const QMimeData *data);
// The text rule alone: the text written to a new file as above, or null when it cannot be.
TZelvoFolder *FilesFromText(const QString &text);
// Whether the data offers files: the private format, or URIs that name local files. False for
// no data.
bool DataObjectHasFiles(const QMimeData *data);
// Whether the data offers no files in the desktop's formats (the private format is not asked).
// False for no data.
bool DataObjectLacksFiles(const QMimeData *data);
// Whether the data was cut rather than copied: "cut" heading "x-special/gnome-copied-files", or
// "1" in "application/x-kde-cutselection".
bool DataObjectIsCut(const QMimeData *data);

// File URIs to and from the bytes of local paths: every byte that is not unreserved (and not
// "/") is percent-encoded. A URI that is not a local file ("file:" with no host, "localhost" or
// this machine's name) gives an empty array.
QByteArray FileUriFromPath(const QByteArray &path);
QByteArray PathFromFileUri(const QByteArray &uri);
// The local paths named by a "text/uri-list" text (comment lines and other URIs skipped).
QList<QByteArray> PathsFromUriList(const QByteArray &uriList);
