#pragma once

#include "foundation/zelvodrivetypes.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class TZelvoFavs;
class TZelvoFile;

// One folder of the quick-locate index: its search keys, stars, tags and use counts. Entries are
// owned by the index (or, for the recent list, by its list of temporary entries) and are never
// freed while the index lives, so a result list that still shows a dropped entry stays valid.
// Main thread only.
class TZelvoFavItem
{
public:
    explicit TZelvoFavItem(TZelvoFavs *owner = nullptr);

    int Starred() const { return fStarred; }
    void SetStarred(int value);
    int Tagged() const { return fTagged; }
    int Used() const { return fUsed; }
    int Date() const { return fDate; }
    int Status() const { return fStatus; }
    const QString &ZelvoPath() const { return fZelvoPath; }
    // The last component of the path, or the whole path when that is empty (the root).
    QString ItemName() const;
    const QString &Keys() const { return fKeys; }
    const QString &SearchTag() const { return fSearchTag; }
    int SearchRelevance() const { return fSearchRelevance; }
    // The last score's breakdown "~days|#uses|\\distance|kind|*stars|+tag".
    QString SearchRelevanceStr() const;
    // The last search's score, or 1 when it was not above 0 (a safe logarithm for the list).
    int Rating() const { return fSearchRelevance > 0 ? fSearchRelevance : 1; }

    // The entry's line of "fav.dat" (without line end). Writing it reads a line: the fields are
    // taken from the end, so a path may hold "=" and ";"; a line that does not have that shape is
    // read as the path before the first "=" and the fields after it by position. A line without
    // "=" or with an empty path leaves the entry without a path (the loader skips it).
    QString AsString() const;
    void SetAsString(QStringView line);

    // The tags, each without its "+", separated by blanks. Writing replaces every tag; each blank
    // separated piece becomes a tag (cut again at "_" and ";"), in the case typed.
    QString Tags() const;
    void SetTags(const QString &value);

    bool Removed() const { return (fStatus & 1) != 0; }
    // Marks the entry removed; the mark is never cleared (the value false does nothing).
    void SetRemoved(bool value);
    const QString &Info() const { return fInfo; }
    void SetInfo(const QString &value) { fInfo = value; }

    // Opened from a result list: one more use, dated today.
    void SetUsed();
    // Some key begins with the text (lower-cased; the stored keys compared as they are).
    bool HasPartialKey(const QString &searchStr) const;

    // The non-empty keys, in order.
    QStringList KeyList() const;

private:
    friend class TZelvoFavs;

    void addKey(const QString &key, bool tag);
    void removeKey(const QString &key, bool tag);
    void setPath(const QString &zelvoPath);
    // The fields of a "fav.dat" line after its path; a date of 0 becomes today.
    void setFields(const QStringView (&fields)[6], int today);
    void keysChanged();

    TZelvoFavs *fOwner;
    QString fKeys;
    QString fZelvoPath;
    int fStarred = 0;
    int fTagged = 0;
    int fUsed = 0;
    int fDate = 0;
    int fStatus = 0;
    QString fSearchTag;
    int fSearchRelevance = 0;
    // The breakdown's parts, formatted when asked for.
    int fSearchDays = 0;
    int fSearchDistance = -1;
    int fSearchKind = 0;
    int fSearchStars = 0;
    bool fSearchTagMatch = false;
    int fInterLock = 0;
    QString fInfo;
    // Lower-case copies made when the key index is built; the index points into fLowerKeys.
    QString fLowerKeys;
    QString fLowerPath;
};

// A result list; it never owns its entries.
using TZelvoFavItemList = std::vector<TZelvoFavItem *>;

// Ranks a result list: score, stars, uses, date and re-recordings, each highest first; then drops
// removed entries and an entry standing right after itself.
void SortFavItems(TZelvoFavItemList &items);

// What the clean-up asks about a recorded path: whether it exists as a folder, within the path
// probe's bound (quick or normal wait).
using TFavsExistsFunction = std::function<TPathExistsResult(const QString &path, bool quick)>;

// The quick-locate index: every folder the user worked in, with stars and tags, answering a typed
// text with ranked folders. One instance for the program (GlobalFavs), made on first use, which
// loads "fav.dat" from the settings folder; saved by CleanUp and at the end of the program
// (FinalizeGlobalFavs). Main thread only.
//
// The key index (every key of every entry, sorted) is kept between searches and rebuilt only after
// an entry was added or its keys changed, which gives the same results as rebuilding it per search.
class TZelvoFavs
{
public:
    static constexpr int InitialInterLock = 10000;
    static constexpr int MaxAgeDays = 1095;

    // With loadFile false nothing is read (tests and benchmarks load what they want).
    explicit TZelvoFavs(bool loadFile = true);
    ~TZelvoFavs();

    TZelvoFavs(const TZelvoFavs &) = delete;
    TZelvoFavs &operator=(const TZelvoFavs &) = delete;

    // Records a folder: a folder item by its unified path, any other item by its folder.
    TZelvoFavItem *Append(const TZelvoFile &file);
    TZelvoFavItem *Append(const QString &zelvoPath);
    // Records the path, then adds each extra key (lower-cased), also to an existing entry.
    TZelvoFavItem *Append(const QString &zelvoPath, const QStringList &keys);

    // Fills items with ranked entries for the text; true when the word search found any.
    bool Find(const QString &searchStr, TZelvoFavItemList &items);

    bool IsFav(const QString &zelvoPath) const;
    int Starred(const QString &zelvoPath) const;
    // The entry of a path, or null.
    TZelvoFavItem *Item(const QString &zelvoPath) const;
    int Count() const { return int(fFavs.size()); }

    // Reads or writes the settings folder's "<fileName>.dat". Loading adds to what is there; a
    // missing file loads nothing. Saving replaces the file whole or not at all: false when it
    // could not be written.
    void LoadFromFile(const QString &fileName);
    bool SaveToFile(const QString &fileName) const;
    // The same for a full file name.
    void LoadFromFullPath(const QString &fullPath);
    bool SaveToFullPath(const QString &fullPath) const;
    // The text of the file: UTF-8 with a byte-order mark, CR LF, one line per entry not removed.
    QByteArray SaveToBytes() const;
    // Reads such a text; without byte-order mark it is taken as Windows-1252.
    void LoadFromBytes(const QByteArray &bytes);

    // Registers the global hot key (a shortcut text such as "Ctrl+Alt+Space"); onHotKey runs on
    // the main thread when the key is pressed anywhere on the desktop. False when it could not be
    // registered (no X11 display, the key taken by another program, a text that names no key);
    // the previous registration is withdrawn in every case.
    bool RegHotKey(const QString &hotKey, std::function<void()> onHotKey);
    bool HotKeyRegistered() const { return fFavsHotKeyHandle != 0; }

    // Marks removed every entry whose folder no longer exists, after saving the index as it was
    // to "favbackup.dat", then saves "fav.dat". An entry on a volume that does not answer is kept
    // (its folder may well be there), and once one volume failed to answer the remaining entries
    // are probed in quick mode, so a dead mount costs one bound, not one per entry.
    void CleanUp();

    // The clean-up's existence test; an empty function restores the program's path probe.
    void SetExistsFunction(TFavsExistsFunction exists);
    // Whether FTP sites can be listed: until then their entries are kept by the clean-up. An
    // empty function restores the test of the storage registry.
    void SetFtpAvailableFunction(std::function<bool()> available);

    // Recent places: "unified path" or "unified path;description" per line, shown for " ".
    QStringList Recent() const { return fRecent; }
    void SetRecent(const QStringList &value) { fRecent = value; }
    bool UseRankingDebug() const { return fUseRankingDebug; }
    void SetUseRankingDebug(bool value) { fUseRankingDebug = value; }

    // Today as a day number counted from 30 December 1899.
    static int Today();
    // The folder a path is recorded under: the text before its last "/", a root "/" kept.
    static QString FolderPart(const QString &path);
    // The last component of a path ("" for the root "/").
    static QString LastComponent(const QString &path);

private:
    friend class TZelvoFavItem;

    TZelvoFavItem *newItem(const QString &zelvoPath);
    void purgeRemoved();
    void buildIndex();
    void scoreItem(TZelvoFavItem &item, QStringView word, QStringView key, int today) const;
    bool shortTextResult(const QString &text, TZelvoFavItemList &items);
    bool keepOnCleanUp(const TZelvoFavItem &item, bool &quick) const;

    // Main thread only, as is all of the index.
    // Lower-case key (a view into its entry's fLowerKeys), entry; sorted.
    std::vector<std::pair<QStringView, TZelvoFavItem *>> fIndex;
    bool fIndexDirty = true;
    bool fRemovedPending = false;
    QHash<QString, TZelvoFavItem *> fFavs; // entries by exact path
    // Every entry ever made by recording or loading; a deque never moves them.
    std::deque<TZelvoFavItem> fOwned;
    std::vector<std::unique_ptr<TZelvoFavItem>> fTempItems; // the recent list's entries
    int fInterLock = InitialInterLock;
    QStringList fRecent;
    quintptr fFavsHotKeyHandle = 0;
    bool fUseRankingDebug = false;
    TFavsExistsFunction fExists;
    std::function<bool()> fFtpAvailable;
};

// The program's index, made (and "fav.dat" loaded) on first use.
TZelvoFavs &GlobalFavs();
// Saves the index to "fav.dat" and frees it, when it was made; the module's clean-up after the
// main window is gone.
void FinalizeGlobalFavs();
// Points the file list's quick-locate record at the program's index.
void RegisterQuickLocateIndex();
