#pragma once

#include "filesystem/tzelvofilecollection.h"

#include <functional>
#include <memory>

class TZelvoFile;

// The back-and-forward history of one panel: the folders visited, as items, in two lists. The last
// item of the back list is the folder shown now; the last item of the forward list is the next
// folder forward. Items belong to the history and move between the lists as the same objects, so
// an item handed out by the history stays valid until the history changes again. The lists have
// no size limit.
//
// While one of the four browse operations runs, HistoryLocked is true: the owner, which records
// every folder change with ChangeFolder, can tell that the history itself moved the panel.
//
// Main thread only.
class TZelvoHistory
{
public:
    using TNotifyEvent = std::function<void(TZelvoHistory *sender)>;

    TZelvoHistory();
    ~TZelvoHistory();

    TZelvoHistory(const TZelvoHistory &) = delete;
    TZelvoHistory &operator=(const TZelvoHistory &) = delete;

    // Records a visit: a clone of folderItem becomes current and the forward list is emptied;
    // nothing when folderItem is null or the same folder as the current one (same unified path,
    // whatever the class).
    void ChangeFolder(const TZelvoFile *folderItem);
    // One step back: the current folder moves to the forward list and the folder before it,
    // returned, becomes current; null when there is none.
    TZelvoFile *BrowseBack();
    // One step forward: the next folder forward, returned, becomes current; null when there is
    // none.
    TZelvoFile *BrowseForward();
    // Makes folderItem (an item of the back list, else the first one equal to it) current; every
    // later back item moves to the forward list, the newest first. False when it is not there.
    bool BrowseHistoryBack(const TZelvoFile *folderItem);
    // Makes folderItem (an item of the forward list, else the first one equal to it) current; the
    // forward items from the next one up to it move to the back list. False when it is not there.
    bool BrowseHistoryForward(const TZelvoFile *folderItem);

    // The folders one can go back to (the current folder is not counted).
    int HistoryBackCount() const;
    int HistoryForwardCount() const;
    // Index 0 is the oldest; HistoryBackCount() gives the current folder. Null out of range.
    TZelvoFile *GetHistoryBackFile(int index) const;
    // The last index is the next folder forward. Null out of range.
    TZelvoFile *GetHistoryForwardFile(int index) const;
    // A clone of the newest visited folder on the file system (the oldest entry is not
    // considered); when there is none, the item of the system's root with createRootWhenNone,
    // else null. For leaving a virtual or remote folder.
    std::unique_ptr<TZelvoFile> GetLastFileSystemItem(bool createRootWhenNone) const;

    // The current folder (owned by the history), or null.
    TZelvoFile *CurrentFolder() const;
    void SetCurrentFolder(const TZelvoFile *folderItem) { ChangeFolder(folderItem); }
    bool HasBackItems() const { return HistoryBackCount() > 0; }
    bool HasForwardItems() const { return HistoryForwardCount() > 0; }
    bool HistoryLocked() const { return fLockHistory; }

    // Raised after every change of either list.
    const TNotifyEvent &OnHistoryContentChanged() const { return fOnHistoryContentChanged; }
    void SetOnHistoryContentChanged(TNotifyEvent value)
    {
        fOnHistoryContentChanged = std::move(value);
    }

private:
    // The position of item in list: this very object, else the first equal folder; -1 when absent.
    static int findItem(const TZelvoFileCollection &list, const TZelvoFile *item);
    // Moves the item at index of from to the end of to.
    static void moveItem(TZelvoFileCollection &from, int index, TZelvoFileCollection &to);
    void contentChanged();

    TZelvoFileCollection fHistoryBack;    // oldest first; the last is current
    TZelvoFileCollection fHistoryForward; // the last is the next forward
    bool fLockHistory = false;
    TNotifyEvent fOnHistoryContentChanged;
};
