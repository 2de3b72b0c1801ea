#pragma once

#include "foundation/tmirelthread.h"
#include "tools/search/tzelvosearch.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>

class TZelvoFile;

// One file search in the background: lists folder after folder through the folder registry
// (breadth first: the items of one folder in listing order, folders to descend queued at the
// end), tests each item's name, the filter and the content texts, and appends every match to the
// result's found items. Never descends from the start folder into the kernel's pseudo file
// systems, nor into folder links (a link is still found by its name).
//
// Lifetime: StartFor makes one that frees itself when it ends; nobody waits for it. Stop, the
// result's end or the program's end set the link's abort flag; the walk ends at its next check
// and a content test at its next block. The end steps set sfsSearched and, through the main
// thread's call queue, clear the result's link. A result that went first has cut the link: the
// thread then touches nothing of it.
class TZelvoSearchThread : public TMirelThread
{
public:
    // A thread (not started) with a copy of settings, searching startFolder. link may be null
    // (the name and content tests alone).
    TZelvoSearchThread(std::shared_ptr<TZelvoSearchLink> link,
                       const TZelvoSearchSettings &settings,
                       std::unique_ptr<TZelvoFile> startFolder);

    // Starts a thread for result over link, searching startFolder; it frees itself.
    static void StartFor(const std::shared_ptr<TZelvoSearchLink> &link,
                         const TZelvoSearchSettings &settings,
                         std::unique_ptr<TZelvoFile> startFolder);

    // Sets the abort flag and asks the thread to end.
    void Stop();

    TZelvoSearchSettings &Settings() { return fSettings; }
    // The complete test of one candidate (the settings must be prepared).
    bool MatchItem(TZelvoFile &item);
    // The name test alone, and the filter and content tests alone.
    bool MatchName(const QString &fileName) const;
    bool MatchRest(TZelvoFile &item);
    // Whether the item is a regular file holding text (UTF-16 or UTF-8, a..z folded unless
    // matchCase). A local copy fetched for the test is removed again unless the item held one.
    bool ItemContainsText(TZelvoFile &item, const QString &text, bool matchCase);
    // The path of the folder being listed, to the result (skipped while its lock is busy).
    void SetCurrentFolder(const QString &path);

    // The content scan itself over the file of path (bytes): 1 found, 0 not found, -1 the file is
    // no regular file or a read failed, or abort was set. Both encodings are looked for in one
    // pass over blocks of BlockSize bytes.
    static int ScanFileForText(const QByteArray &path,
                               const QString &text,
                               bool matchCase,
                               const std::atomic<bool> *abort);
    // The same for the file name inside the open folder dirFd; path names it to the block hook.
    static int ScanFileForTextAt(int dirFd,
                                 const char *name,
                                 const QByteArray &path,
                                 const QString &text,
                                 bool matchCase,
                                 const std::atomic<bool> *abort);
    static constexpr int BlockSize = 20000;
    // Texts longer than this (in UTF-16 units) are refused by the search form.
    static constexpr int MaxContentTextLength = 500;

    // Seams for tests: called before each block a content test reads (path, offset) and before
    // each folder the walk lists (its unified path), on the search thread. Set before searching.
    static void SetBlockHook(std::function<void(const QByteArray &path, qint64 offset)> hook);
    static void SetFolderHook(std::function<void(const QString &zelvoPath)> hook);

    // Mount points of pseudo file systems (proc, sysfs, ...) as /proc/self/mountinfo lists them.
    static QSet<QByteArray> PseudoMountPoints();

protected:
    ~TZelvoSearchThread() override;
    void Execute() override;

private:
    // A folder still to list: an item the folder registry makes a folder of, or the bytes of a
    // plain disk folder's path, read directly.
    struct TQueued
    {
        std::unique_ptr<TZelvoFile> fItem;
        QByteArray fRaw;
    };
    bool aborted() const;
    void yield();
    // Whether item is a plain disk folder that the walk may read directly: no archive is looked
    // into, and the folder registry would list it as a disk folder.
    bool readDirectly(const TZelvoFile &item) const;
    // Lists a plain disk folder by its entries' names and types alone (as find does): only a
    // name that matches becomes an item, with every fact of it read.
    void listDirectly(const QByteArray &folder);
    void appendFound(std::unique_ptr<TZelvoFile> item);
    // Whether the walk may list item: no pseudo file system below the start folder.
    bool mayDescend(const TZelvoFile &item) const;
    bool mayDescend(const QByteArray &path) const;
    void endSteps();

    std::shared_ptr<TZelvoSearchLink> fLink;
    TZelvoSearchSettings fSettings;
    std::unique_ptr<TZelvoFile> fStartFolder;
    std::deque<TQueued> fFoldersToSearch;
    std::atomic<bool> fAbortLocal{false}; // the abort flag without a link
    QSet<QByteArray> fPseudoMounts;
    QByteArray fStartPath;
    qint64 fLastYield = 0;
    // The entry being tested while a folder is read directly, for its content to be opened
    // relative to that folder.
    int fEntryDirFd = -1;
    const char *fEntryName = nullptr;
};
