#pragma once

#include "foundation/settingsfiles.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class QWidget;
class TZelvoFile;

// What a file was on the disk when a page read or wrote it: enough to tell that another program
// changed it, put another file in its place or removed it since.
struct TEditorDiskState
{
    bool Exists = false;
    qint64 Size = 0;
    qint64 ModifiedNs = 0;
    qint64 ChangedNs = 0;
    quint64 Device = 0;
    quint64 Inode = 0;

    bool operator==(const TEditorDiskState &) const = default;

    // The file at path now, links followed; Exists false when there is none.
    static TEditorDiskState OfPath(const QString &path);
};

// The file an editor page edits, apart from the control that shows it: the item it came from,
// its name (or the untitled number of a new page), whether it was opened for viewing or may not
// be written, the modified state the page reports, and the file's disk state as last read or
// written. It watches the file and its folder while the page is open and tells when another
// program changed, replaced or removed the file (DiskChanged), and before a save it asks when the
// file is no longer what was read (CheckBeforeSave): the answer that comes first never
// overwrites. Every save goes through Write, the foundation's writer of the user's files.
// Main thread only, except Write.
class TEditorDocument : public QObject
{
    Q_OBJECT

public:
    explicit TEditorDocument(QObject *parent = nullptr);
    ~TEditorDocument() override;

    // The one place a page opens its file: takes the item (also when it fails) and its path as the
    // file name (the local copy of a downloaded item), whether it is a view (readOnly) or may not
    // be written. False, with the reason in error (empty when there is none to tell), when the
    // file cannot be read.
    bool Open(std::unique_ptr<TZelvoFile> item, bool readOnly, bool isDownloaded, QString &error);
    // Reads the whole file, at most maxSize bytes, and keeps the disk state of what was read.
    bool ReadAll(QByteArray &bytes, qint64 maxSize, QString &error);
    // Keeps the present disk state as the one read, for a page that reads the file its own way
    // (taken before it reads, so that a change while it reads shows at the save).
    void KeepDiskState();

    TZelvoFile *Item() const { return fItem.get(); }
    bool IsDownloaded() const { return fIsDownloaded; }
    // The readOnly flag given to Open.
    bool IsViewerFile() const { return fViewerFile; }
    // Opened for viewing, or the file may not be written.
    bool OpensReadOnly() const { return fOpensReadOnly; }

    // The full path; empty while untitled.
    QString FileName() const { return fFileName; }
    // A new name (Save As, or none for a copy the page made itself): a held untitled number goes
    // back, the watch follows the name, and what the name holds now counts as read (the save
    // dialog asked before a file is replaced).
    void SetFileName(const QString &fileName);
    // The name part of the file name, else the untitled title (taking a number on first use).
    QString Title();
    // The user's close: the file goes to the recently used list (a downloaded item by its own
    // path), the untitled number back.
    void RecordClose();

    bool Modified() const { return fModified; }
    // The page's control tells its modified flag.
    void SetModified(bool modified);
    // The content changed: the user's last answer to the save question no longer holds.
    void ContentChanged() { fChangesAnswered = false; }
    // The user answered the save question (No, or a save that worked) since the last change.
    bool ChangesAnswered() const { return fChangesAnswered; }
    void SetChangesAnswered(bool answered) { fChangesAnswered = answered; }

    enum class TDiskChange : quint8 { None, Changed, Gone };
    // How the file on the disk differs from what was read or written last, leaving out a state
    // the user chose to keep their version over.
    TDiskChange DiskChange() const;
    // The user keeps the page's version over what the disk holds now: no notice and no question
    // about that state again.
    void KeepMyVersion();
    enum class TSaveCheck : quint8 { Write, Reload, Cancel };
    // Before a save: Write when the file is what was read (or the user said to overwrite it);
    // otherwise asks over owner, Cancel being the default: Overwrite, Reload (only while a file
    // has the name) or Cancel.
    TSaveCheck CheckBeforeSave(QWidget *owner);

    // A save of the page runs (the disk changes by its own hand): what the watch sees meanwhile
    // is looked at once it has ended.
    void SetSaving(bool saving);

    // Saves size bytes of source to fileName through the user-file writer: links followed, hard
    // links, owner and mode kept. Safe on any thread.
    static bool Write(const QString &fileName,
                      qint64 size,
                      const TSaveSource &source,
                      QString &error,
                      const std::atomic_bool *cancel = nullptr);
    // The same for content held whole.
    static bool WriteBytes(const QString &fileName, const QByteArray &content, QString &error);
    // After a write that worked: the disk state of what was written, the changes answered; a
    // downloaded copy is put back (a failure told over owner). False until the copy is back.
    bool Written(QWidget *owner);

signals:
    // The file on the disk changed (or went) in a way not yet told; DiskChange says how.
    void DiskChanged();

private:
    friend class TEditorDocumentWatch;
    void watch();
    void unwatch();
    void queueDiskCheck();
    void checkDisk();
    void releaseUntitledNumber();

    std::unique_ptr<TZelvoFile> fItem;
    QString fFileName;
    bool fIsDownloaded = false;
    bool fViewerFile = false;
    bool fOpensReadOnly = false;
    int fUntitledNumber = -1;
    bool fModified = false;
    bool fChangesAnswered = false;
    // What was read or written last; what the user chose to keep their version over; what was
    // told last.
    TEditorDiskState fDiskState;
    TEditorDiskState fKept;
    bool fHasKept = false;
    TEditorDiskState fTold;
    // The paths this document asked the shared watch for.
    QString fWatchedFile;
    QString fWatchedFolder;
    bool fCheckQueued = false;
    bool fSaving = false;
};
