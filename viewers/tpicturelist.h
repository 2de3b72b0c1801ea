#pragma once

#include "filesystem/tzelvofolder.h"

#include <QImage>
#include <QRect>
#include <QSize>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TZelvoFile;

enum TPictureLoadResult { plrError, plrLocked, plrOk };
enum TPictureThreadState { ptsNone, ptsExtracting, ptsIdle };

// A picture of w x h fitted into a screen of W x H, aspect kept (rounded to whole pixels) and
// centred.
QRect FitPictureRect(const QSize &picture, const QSize &screen);

// What the loader knows of one item: its picture is missing, loaded, or not to be had (no
// picture, or it failed to decode: not tried again).
enum class TPictureSlot { Missing, Loaded, Settled };

// The item the loader decodes next: within current +- 2, the side behind current (current - 1
// down) is filled first when it holds fewer loaded pictures than the side ahead (current up) and
// misses one; otherwise the first missing one ahead. Ties go ahead; -1 when nothing is chosen.
int ChoosePictureToLoad(int current, int count, const std::function<TPictureSlot(int)> &slot);

// One item of the slide show's folder and, once loaded, its picture drawn to the screen's size.
// The picture and the settled mark are guarded by the list's lock; the lock count by one lock of
// all items. Made and cloned on the main thread; a clone is the loader's alone.
class TPictureItem
{
public:
    explicit TPictureItem(std::unique_ptr<TZelvoFile> file);
    ~TPictureItem();

    TZelvoFile *ZelvoFile() const { return fZelvoFile.get(); }
    QImage Picture() const { return fPicture; }
    void SetPicture(const QImage &picture) { fPicture = picture; }
    bool Settled() const { return fSettled; }
    void SetSettled() { fSettled = true; }
    bool Locked() const;
    void Lock();
    void Unlock();

    // The registry offers a picture (vcGraphic) of the item.
    bool CanView() const;
    // A copy of the file without picture.
    std::unique_ptr<TPictureItem> Clone() const;
    // doMove: takes over source's file and picture (source keeps neither); else a copy of its
    // file only.
    void Assign(TPictureItem &source, bool doMove);

    // Decodes the item through the registry and draws it onto a black screenSize picture: unscaled
    // and centred when smaller than the screen both ways, else fitted. A locked item: plrError at
    // once with waitForLockTimeOut 0, else plrLocked when still locked after that many ms.
    TPictureLoadResult
    LoadPicture(TZelvoFolder *folder, int waitForLockTimeOut, const QSize &screenSize);
    // The embedded small picture of a file-system item, padded (black) or cut to the photo's
    // aspect; null when the item is locked or has none. Main thread.
    QImage LoadThumb();

private:
    std::unique_ptr<TZelvoFile> fZelvoFile;
    QImage fPicture;
    int fLockCount = 0;
    bool fSettled = false;
};

class TSlideLoaderThread;

// The items of the slide show's folder, the current index and the loader that keeps the pictures
// around it decoded. What the loader shares (items, indexes, the state) lives in one block that it
// keeps alive by shared ownership, so a list freed while a decode runs is never touched; the
// loader's call into the main thread is dropped once the list has gone (it is the loader's owner
// in the worker registry). Main thread, except where said.
class TPictureList
{
public:
    TPictureList();
    ~TPictureList();
    TPictureList(const TPictureList &) = delete;
    TPictureList &operator=(const TPictureList &) = delete;

    // The size loaded pictures are drawn to (device pixels); set before SetFolder.
    void SetScreenSize(const QSize &size);
    QSize ScreenSize() const;
    // One item per item of folder, in its order; the loader starts with index current.
    void SetFolder(TZelvoFolder *folder, int itemIndex);

    int Count() const;
    int PictureIndex() const;
    int SignalIndex() const;
    TPictureThreadState ThreadState() const;
    // The loader has nothing left to load around the current index and waits for a move.
    bool LoaderResting() const;
    // The nearest picture from index on in that direction; false (index clamped to 0 or the
    // last) when there is none.
    bool GetValidIndex(int &index, bool directionUp) const;
    // Moves to the nearest picture from n on (up when n is not below the current index). False,
    // nothing changed, when there is none. Otherwise show receives the loaded picture, or the
    // thumbnail while it loads (null: keep showing what is shown), and loaded whether it is the
    // picture itself.
    bool MoveTo(int n, QImage &show, bool &loaded);
    QImage GetPicture(int index) const;
    QImage CurrentPicture() const;
    TZelvoFile *GetZelvoFile(int index) const;
    void Clear();

    // Runs on the main thread when the picture the list waits for (SignalIndex) has loaded.
    std::function<void()> OnPictureLoaded;

    struct TShared;

private:
    void announce();

    std::shared_ptr<TShared> fShared;
    TZelvoFolder *fFolder = nullptr; // the caller's, not owned
};
