#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <vector>

class TZelvoFile;
class TZelvoFileCollection;
class TZelvoVirtualLibraries;

// One virtual library: a named list of items gathered from anywhere, kept as "<name>.xvf" (a
// settings tree in its XML form) in the settings folder. The object holds what its file said at
// the last Refresh; every user locks the global list, looks the library up, refreshes it, reads
// or changes it, writes it and unlocks (see TZelvoVirtualLibraries).
//
// Not locked itself: the list's lock guards it.
class TZelvoVirtualLibrary
{
public:
    // list: the list that tells about a damaged file after its lock (null: told at once).
    explicit TZelvoVirtualLibrary(const QString &path, TZelvoVirtualLibraries *list = nullptr);
    ~TZelvoVirtualLibrary();

    TZelvoVirtualLibrary(const TZelvoVirtualLibrary &) = delete;
    TZelvoVirtualLibrary &operator=(const TZelvoVirtualLibrary &) = delete;

    // The entries, in stored order; relative folders are empty.
    TZelvoFileCollection &Files() const { return *fFiles; }
    QString Path() const { return fPath; }
    // The file name without its extension.
    QString Name() const;
    bool DisplayAsLibrary() const { return fDisplayAsLibrary; }
    QString IconPath() const { return fIconPath; }

    // Reads entries and flags from the file. A missing file reads as an empty library; a file that
    // does not parse too, and is marked damaged: the list keeps it aside and tells the user once
    // its lock is left. Entries of unknown classes are left out.
    void Refresh();
    // Replaces the file with the object's state (entries, "DisplayAsLibrary", "IconPath"). False
    // with the system's reason in error when the file could not be written; it is then unchanged.
    bool Write(QString *error = nullptr);
    // Store the flag or the icon path in the file at once, keeping the file's other content; a
    // value equal to the current one writes nothing. False with the reason when saving failed
    // (the object keeps the new value).
    bool SetDisplayAsLibrary(bool value, QString *error = nullptr);
    bool SetIconPath(const QString &value, QString *error = nullptr);

    // Appends the items whose unified path is not among the file's entries, leaving the stored
    // entries as they are (an entry of no registered class goes), and saves the file: the count
    // added (0: every item was there, nothing written), or -1 with the reason in error when the
    // file could not be written or read. The object's entries are not read.
    int AddEntries(const std::vector<const TZelvoFile *> &items, QString *error = nullptr);

    // The "IconPath" of a library file, read without restoring its entries (an icon is asked on
    // the main thread); empty when none or when the file cannot be read.
    static QString ReadIconPath(const QString &path);

    // Whether the last Refresh found a file that could not be read or parsed. One that does not
    // parse was kept aside at once; one that could not be read is never replaced (Write and the
    // setters refuse).
    bool Damaged() const { return fDamaged; }

private:
    bool
    setNode(const QString &name, bool isBool, bool boolValue, const QString &text, QString *error);

    std::unique_ptr<TZelvoFileCollection> fFiles;
    TZelvoVirtualLibraries *fList = nullptr;
    QString fPath;
    bool fDisplayAsLibrary = false;
    QString fIconPath;
    bool fDamaged = false;
    bool fUnreadable = false;
};

// A library file found damaged, as the user is told about it.
struct TVirtualLibraryDamage
{
    QString Path;
    QString Reason;
    QString Kept;      // where its bytes were kept aside; empty when not
    QString KeptError; // why they could not be kept
};

// The program's libraries: one object per ".xvf" file of the settings folder, in the order the
// folder listed them. Paths compare exactly ("Work" and "work" are two libraries).
//
// Threads: used from the main thread, listing threads and operation threads; every use of the
// list or of a library in it lies between Lock and Unlock. The lock is held only for work on the
// files: no dialog, change report or other lock is called under it; problems found meanwhile are
// told after Unlock.
class TZelvoVirtualLibraries
{
public:
    static constexpr const char *Extension = ".xvf";
    static constexpr const char *ClipBoxName = "ClipBox";

    TZelvoVirtualLibraries();
    ~TZelvoVirtualLibraries();

    TZelvoVirtualLibraries(const TZelvoVirtualLibraries &) = delete;
    TZelvoVirtualLibraries &operator=(const TZelvoVirtualLibraries &) = delete;

    void Lock();
    // Leaves the lock, then tells the user about library files found damaged meanwhile.
    void Unlock();

    // Lists the settings folder's library files anew (files only; ".xvf" in any letter case). The
    // files are not read here.
    void Refresh();
    // Creates "<name>.xvf" with an empty tree; an existing file is left as it is (existed set).
    // False with the reason when it could not be written. The list is not refreshed.
    bool Add(const QString &name, QString *error = nullptr, bool *existed = nullptr);
    int Count() const { return int(fItems.size()); }
    TZelvoVirtualLibrary *GetItem(int index) const { return fItems[size_t(index)].get(); }
    // The library of that file path, or null.
    TZelvoVirtualLibrary *GetLib(const QString &path) const;
    // The clip box library, created empty when its file is missing; null only when that failed.
    TZelvoVirtualLibrary *DropBoxLibrary();

    // The folder the libraries live in (the settings folder); empty when it cannot be had.
    static QString Folder();
    // The file path of a library name.
    static QString PathOf(const QString &name);
    // Whether a name can be a library's: one file name, not empty, ".", "..", nor holding "/" or
    // NUL.
    static bool ValidName(const QString &name);

    // A library file that Refresh found damaged (under the lock); told by Unlock.
    void NoteDamaged(const TVirtualLibraryDamage &damage);
    // Tells the user, once per state of the file. No lock may be held.
    static void ReportDamaged(const TVirtualLibraryDamage &damage);

private:
    std::mutex fCS;
    std::vector<std::unique_ptr<TZelvoVirtualLibrary>> fItems; // guarded by fCS
    QList<TVirtualLibraryDamage> fDamaged;                     // guarded by fCS
};

// The one list, made and filled on first use.
TZelvoVirtualLibraries &GlobalVirtualLibraries();
// Frees it (module end, tests); the next use makes it anew.
void FreeGlobalVirtualLibraries();

// Lock and Unlock for a scope.
class TVirtualLibrariesLock
{
public:
    explicit TVirtualLibrariesLock(TZelvoVirtualLibraries &list)
        : fList(list)
    {
        fList.Lock();
    }
    ~TVirtualLibrariesLock() { fList.Unlock(); }
    TVirtualLibrariesLock(const TVirtualLibrariesLock &) = delete;
    TVirtualLibrariesLock &operator=(const TVirtualLibrariesLock &) = delete;

private:
    TZelvoVirtualLibraries &fList;
};
