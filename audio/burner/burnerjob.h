#pragma once

#include "audio/burner/burnerservice.h"
#include "audio/burner/tburner.h"

#include <QHash>
#include <QSet>

#include <memory>

namespace burn {
struct burn_drive;
}
struct Iso_Image;
struct Iso_Dir;
struct Iso_Node;

// One write of a burner: the steps of Execute, WriteISO, CreateISO and Erase over the burning
// libraries, on the calling thread. Lives for the one call.
class TBurnerJob
{
public:
    explicit TBurnerJob(TBurner &burner)
        : fBurner(burner)
    {}
    ~TBurnerJob();

    bool Execute();
    bool WriteISO(const QString &fileName);
    bool CreateISO(const QString &fileName);
    bool Erase(bool fast);

private:
    // The selected drive grabbed for this job after the checks every drive job starts with;
    // null (logged) when the job cannot go on.
    bool grabSelectedDrive();
    // Checks every source and adds the entries to the image's tree.
    bool addEntries(Iso_Image *image, Iso_Dir *root, bool joliet);
    // The image folder of the first count parts of an entry's path, each folder made once.
    Iso_Dir *folderOf(Iso_Dir *root, const QStringList &parts, qsizetype count, bool joliet);
    // The node of the imported session that the previous write stored for name under a name of
    // the disc's (Joliet or ISO 9660, as the tree was read); null when there is none.
    Iso_Node *importedTwin(Iso_Dir *parent, const QString &name, bool folder) const;
    // Runs a started write or erase to its end, reporting every 100 ms; false when cancelled.
    bool followDrive(bool erasing);
    // The libraries' queued lines into the log; true when libisofs tells of a failure of one of
    // this job's sources (a file that changed size or could not be read).
    bool flushMessages();

    TBurner &fBurner;
    std::unique_ptr<TBurnerService::TGrabbedDrive> fDrive;
    QHash<QString, Iso_Dir *> fFolders; // image folders made or found, by exact path
    bool fSourceFailed = false;         // libisofs told of trouble with a source of this job
    int fImportedNames = 0;        // the previous session's names: 2 Joliet, 3 ISO 9660, else 0
    QSet<const Iso_Node *> fAdded; // nodes of this job's entries
};
