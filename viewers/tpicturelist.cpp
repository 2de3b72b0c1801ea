/*
 * Keeps the pictures around the current one decoded at screen size, so that moving through a
 * folder can show them at once. SetFolder fills the list with cloned files and starts a loader
 * thread; MoveTo changes the current index and wakes it. The loader picks an item, decodes a clone
 * of it outside the lock, stores the picture in the listed item and, if that is the one being
 * waited for, announces it on the main thread. List and loader meet only in the TShared block
 * under its lock CS. SetScreenSize has to come before SetFolder: with an empty size each attempt
 * fails, and a failed item is not tried again.
 */
#include "viewers/tpicturelist.h"

#include "controls/icons/bitmaptools.h"
#include "filesystem/tzelvofile.h"
#include "foundation/tmirelworkerthread.h"
#include "foundation/tmirelworkerthreads.h"
#include "viewers/tzelvoviewers.h"

#include <QPainter>
#include <QScopeGuard>

#include <chrono>
#include <cmath>

namespace {

// The lock counts of every item.
std::mutex gItemLock;
// One condition serves all items, so a waiter must check its own item's count after waking.
std::condition_variable gItemUnlocked;

// How long the loader waits for an item another user holds.
constexpr int kLoaderLockTimeOutMs = 1000;

} // namespace

// Largest centred rectangle of the picture's aspect, enlarging if need be. A 400 by 300 picture on
// 1920 by 1080 has aspect 0.75 against 0.5625, so the height limits it: the width is 1080 / 0.75 =
// 1440 and left is 240. Any empty side gives a null rectangle.
QRect FitPictureRect(const QSize &picture, const QSize &screen)
{
    const int w = picture.width();
    const int h = picture.height();
    const int W = screen.width();
    const int H = screen.height();
    if (w <= 0 || h <= 0 || W <= 0 || H <= 0)
        return {};
    const double aspect = double(h) / w;
    int width = W;
    int height = H;
    if (aspect > double(H) / W)
        width = int(std::lround(H / aspect));
    else
        height = int(std::lround(W * aspect));
    const int left = (W - width) / 2;
    const int top = (H - height) / 2;
    const int right = (width + W) / 2;
    const int bottom = (H + height) / 2;
    return QRect(left, top, right - left, bottom - top);
}

// Looks at two items either side of current and balances them, the current one counting as ahead.
// With current 5 of 10 and nothing loaded, the order is 5, 4, 6, 3, 7, then -1, which sends the
// loader to rest. Settled items count neither as loaded nor as missing.
int ChoosePictureToLoad(int current, int count, const std::function<TPictureSlot(int)> &slot)
{
    if (count <= 0 || current < 0 || current >= count)
        return -1;
    const int first = std::max(current - 2, 0);
    const int last = std::min(current + 2, count - 1);
    int loadedBehind = 0;
    int missingBehind = -1;
    // Walks outward from the current item, so the first missing one found is the nearest.
    for (int i = current - 1; i >= first; --i) {
        const TPictureSlot state = slot(i);
        if (state == TPictureSlot::Loaded)
            ++loadedBehind;
        else if (state == TPictureSlot::Missing && missingBehind < 0)
            missingBehind = i;
    }
    int loadedAhead = 0;
    int missingAhead = -1;
    for (int i = current; i <= last; ++i) {
        const TPictureSlot state = slot(i);
        if (state == TPictureSlot::Loaded)
            ++loadedAhead;
        else if (state == TPictureSlot::Missing && missingAhead < 0)
            missingAhead = i;
    }
    // Behind has its turn only while it holds fewer pictures than ahead; on a tie ahead goes
    // first, which is why the current picture comes before its neighbours.
    if (loadedBehind < loadedAhead && missingBehind >= 0)
        return missingBehind;
    return missingAhead;
}

TPictureItem::TPictureItem(std::unique_ptr<TZelvoFile> file)
    : fZelvoFile(std::move(file))
{}

TPictureItem::~TPictureItem() = default;

bool TPictureItem::Locked() const
{
    std::lock_guard lock(gItemLock);
    return fLockCount > 0;
}

// Holds are counted, so each Lock needs its own Unlock before the item is free.
void TPictureItem::Lock()
{
    std::lock_guard lock(gItemLock);
    ++fLockCount;
}

void TPictureItem::Unlock()
{
    {
        // The mutex is released before the notification, so a woken waiter does not run straight
        // into it.
        std::lock_guard lock(gItemLock);
        --fLockCount;
    }
    gItemUnlocked.notify_all();
}

bool TPictureItem::CanView() const
{
    return fZelvoFile && GlobalViewers().CanView(fZelvoFile.get(), {vcGraphic}).Contains(vcGraphic);
}

// Takes the file only; the decoded picture is not carried over.
std::unique_ptr<TPictureItem> TPictureItem::Clone() const
{
    return std::make_unique<TPictureItem>(fZelvoFile ? fZelvoFile->Clone() : nullptr);
}

// A move takes file and picture from source; a copy clones the file and leaves this item without a
// picture, to be decoded again.
void TPictureItem::Assign(TPictureItem &source, bool doMove)
{
    fZelvoFile.reset();
    fPicture = QImage();
    if (doMove) {
        fZelvoFile = std::move(source.fZelvoFile);
        fPicture = std::move(source.fPicture);
        source.fPicture = QImage();
    } else if (source.fZelvoFile) {
        fZelvoFile = source.fZelvoFile->Clone();
    }
}

// Renders the file onto a black bitmap of exactly screenSize. The two refusals differ for the
// loader: plrError settles the item for good, while plrLocked leaves it to be tried again.
// fPicture is replaced only at the very end, so a failure does not touch it.
TPictureLoadResult
TPictureItem::LoadPicture(TZelvoFolder *folder, int waitForLockTimeOut, const QSize &screenSize)
{
    {
        std::unique_lock lock(gItemLock);
        if (fLockCount > 0) {
            if (waitForLockTimeOut <= 0)
                return plrError;
            if (!gItemUnlocked.wait_for(lock,
                                        std::chrono::milliseconds(waitForLockTimeOut),
                                        [this] { return fLockCount == 0; }))
                return plrLocked;
        }
        // Raised under the same hold of the mutex as the check above; otherwise two users could
        // both find the item free.
        ++fLockCount;
    }
    // Gives the item back on every return below.
    const auto unlock = qScopeGuard([this] { Unlock(); });
    if (!fZelvoFile || screenSize.isEmpty())
        return plrError;
    const QImage graphic = GlobalViewers().CreateViewerGraphic(folder, fZelvoFile.get());
    if (graphic.isNull())
        return plrError;
    QImage bitmap(screenSize, QImage::Format_RGB32);
    // A picture that cannot be made leaves the item without one.
    if (bitmap.isNull())
        return plrError;
    bitmap.fill(Qt::black);
    QPainter canvas(&bitmap);
    const QSize size = graphic.size();
    // Smaller both ways means drawn at its own size, not enlarged: 800 by 600 on 1920 by 1080
    // stands at (560, 240). Otherwise it is scaled to the fitted rectangle.
    if (size.width() < screenSize.width() && size.height() < screenSize.height())
        canvas.drawImage(QPoint((screenSize.width() - size.width()) / 2,
                                (screenSize.height() - size.height()) / 2),
                         graphic);
    else
        StretchDrawGraphic(graphic, canvas, FitPictureRect(size, screenSize), false);
    canvas.end();
    fPicture = bitmap;
    return plrOk;
}

// Does not wait for a held item but returns a null image at once. The loader locks its own clone,
// not the listed item, so its decoding does not get in the way here.
QImage TPictureItem::LoadThumb()
{
    {
        std::lock_guard lock(gItemLock);
        if (fLockCount > 0)
            return {};
        ++fLockCount;
    }
    const auto unlock = qScopeGuard([this] { Unlock(); });
    if (!fZelvoFile || !fZelvoFile->IsFileSystem())
        return {};
    int fullWidth = 0;
    int fullHeight = 0;
    QImage thumb
        = GlobalViewers().CreateViewerThumb(nullptr, fZelvoFile.get(), fullWidth, fullHeight);
    // Without the full size the aspect cannot be corrected, and a zero width would be divided by
    // below.
    if (thumb.isNull() || fullWidth <= 0 || fullHeight <= 0)
        return thumb;
    // The height the small picture should have by the full picture's aspect: for 3000 by 2000 and
    // a thumb of 160 by 120 it is 107.
    const int corrected = int(std::lround(double(fullHeight) / fullWidth * thumb.width()));
    // One pixel of difference is taken as rounding.
    if (std::abs(corrected - thumb.height()) < 2 || corrected <= 0)
        return thumb;
    // Cameras pad the small picture to their own aspect: this undoes it, bands black.
    QImage result(thumb.width(), corrected, QImage::Format_RGB32);
    result.fill(Qt::black);
    QPainter painter(&result);
    // With 107 against 120 the offset is -6, which cuts 6 rows at the top and 7 at the bottom. A
    // taller result gives a positive offset and black bands instead.
    painter.drawImage(QPoint(0, (corrected - thumb.height()) / 2), thumb);
    painter.end();
    return result;
}

// What the list and its loader share; kept alive by both.
struct TPictureList::TShared
{
    // Guards everything below.
    mutable std::recursive_mutex CS;
    // The _any variant, because CS is recursive and std::condition_variable accepts only
    // std::mutex. A wait releases one level, so the waiting thread must hold CS exactly once.
    std::condition_variable_any Changed;
    // Shared pointers let the loader keep an item while the list is cleared or refilled.
    std::vector<std::shared_ptr<TPictureItem>> List;
    int PictureIndex = 0;
    // The index whose picture is to be announced once decoded; MoveTo sets -1 when it could show
    // the picture itself.
    int SignalIndex = 0;
    TPictureThreadState ThreadState = ptsNone;
    QSize ScreenSize;
    // Bumped by every move and list change: the loader looks again.
    quint64 Generation = 0;
    bool Ending = false;
    // The loader has nothing to load and waits for a change.
    bool Resting = false;

    // The caller holds CS and passes an index within the list. Settled is tested first, as such an
    // item has no picture and would otherwise look missing.
    TPictureSlot Slot(int index) const
    {
        const TPictureItem &item = *List[size_t(index)];
        if (item.Settled())
            return TPictureSlot::Settled;
        return item.Picture().isNull() ? TPictureSlot::Missing : TPictureSlot::Loaded;
    }
    // Call with CS held, after the change it reports.
    void Touch()
    {
        ++Generation;
        Changed.notify_all();
    }
};

// Keeps the pictures around the current index decoded, one at a time, and announces the one the
// window waits for. Rests on the condition until a move or the end.
class TSlideLoaderThread : public TMirelWorkerThread
{
public:
    TSlideLoaderThread(TPictureList *owner,
                       std::shared_ptr<TPictureList::TShared> shared,
                       TZelvoFolderPtr folder,
                       std::function<void()> announce)
        : TMirelWorkerThread(owner)
        , fShared(std::move(shared))
        , fFolder(std::move(folder))
        , fAnnounce(std::move(announce))
    {}

protected:
    // Each round chooses under CS, decodes without it and stores under it again, so moves are not
    // held up by a decode.
    void Execute() override
    {
        TPictureList::TShared &shared = *fShared;
        {
            std::lock_guard lock(shared.CS);
            shared.ThreadState = ptsIdle;
        }
        // Resets the state on whichever way the thread leaves.
        const auto ended = qScopeGuard([&] {
            std::lock_guard lock(shared.CS);
            shared.ThreadState = ptsNone;
        });
        for (;;) {
            std::shared_ptr<TPictureItem> item;
            std::unique_ptr<TPictureItem> copy;
            int index = -1;
            QSize screen;
            {
                std::unique_lock lock(shared.CS);
                for (;;) {
                    if (shared.Ending || Terminated())
                        return;
                    const int count = int(shared.List.size());
                    const int current = shared.PictureIndex;
                    if (current >= 0 && current < count) {
                        // Pictures leave memory as soon as they leave the window.
                        for (int i = 0; i < count; ++i) {
                            // The same reach of two as in ChoosePictureToLoad: at current 10,
                            // items 8 to 12 keep their pictures. A smaller reach here would drop
                            // pictures that are then decoded again.
                            if (std::abs(i - current) > 2)
                                shared.List[size_t(i)]->SetPicture(QImage());
                        }
                    }
                    index = ChoosePictureToLoad(
                        current, count, [&](int i) { return shared.Slot(i); });
                    if (index >= 0)
                        break;
                    // Read under the lock that the wait gives up, so a Touch cannot slip in unseen
                    // between the choice and the wait.
                    const quint64 seen = shared.Generation;
                    shared.Resting = true;
                    shared.Changed.wait(lock, [&] {
                        return shared.Generation != seen || shared.Ending || Terminated();
                    });
                    shared.Resting = false;
                }
                item = shared.List[size_t(index)];
                // Decoding into a clone leaves the listed item unlocked and readable meanwhile.
                copy = item->Clone();
                screen = shared.ScreenSize;
                shared.ThreadState = ptsExtracting;
            }
            const TZelvoFolderPtr folder = fFolder ? fFolder->Clone(true) : nullptr;
            const TPictureLoadResult result
                = copy->LoadPicture(folder.get(), kLoaderLockTimeOutMs, screen);
            bool announce = false;
            {
                std::lock_guard lock(shared.CS);
                shared.ThreadState = ptsIdle;
                // The list may have been refilled meanwhile: only the same item takes it.
                const bool same
                    = index < int(shared.List.size()) && shared.List[size_t(index)] == item;
                // A plrLocked result matches neither branch: the item stays missing and the next
                // round may choose it again.
                if (same && result == plrOk && !copy->Picture().isNull()) {
                    // The picture only: the main thread may be reading the item's file.
                    item->SetPicture(copy->Picture());
                    // SignalIndex is compared now, not when the decode began, as the window may
                    // have moved on since. A picture that has left the reach of two is still
                    // stored, and dropped in the next round.
                    announce = index == shared.SignalIndex;
                } else if (same && result == plrError) {
                    // Keeps the loader from choosing a failing file over and over.
                    item->SetSettled();
                }
            }
            // Outside the lock: the handler takes it on the main thread.
            if (announce && !Terminated())
                SyncMethod(fAnnounce);
        }
    }

private:
    std::shared_ptr<TPictureList::TShared> fShared;
    TZelvoFolderPtr fFolder;
    std::function<void()> fAnnounce;
};

TPictureList::TPictureList()
    : fShared(std::make_shared<TShared>())
{
    WorkerThreads().RegisterThreadOwner(this);
}

TPictureList::~TPictureList()
{
    // The loader's call into the main thread is dropped from here on; a decode still running
    // ends on the shared block, which it keeps.
    WorkerThreads().UnregisterThreadOwner(this);
    std::lock_guard lock(fShared->CS);
    // Set under CS and followed by Touch, so a resting loader wakes and sees it.
    fShared->Ending = true;
    fShared->Touch();
}

// Does not wake the loader or redo finished pictures; the new size applies from the next item
// chosen.
void TPictureList::SetScreenSize(const QSize &size)
{
    std::lock_guard lock(fShared->CS);
    fShared->ScreenSize = size;
}

QSize TPictureList::ScreenSize() const
{
    std::lock_guard lock(fShared->CS);
    return fShared->ScreenSize;
}

// Replaces the list and starts a loader on a clone of the folder. itemIndex is stored unchecked:
// outside the list, the loader finds nothing to choose and rests. A null folder just leaves the
// list empty.
void TPictureList::SetFolder(TZelvoFolder *folder, int itemIndex)
{
    fFolder = folder;
    Clear();
    {
        std::lock_guard lock(fShared->CS);
        const int count = folder ? int(folder->Count()) : 0;
        fShared->List.reserve(size_t(count));
        for (int i = 0; i < count; ++i)
            fShared->List.push_back(std::make_shared<TPictureItem>(folder->GetFiles(i)->Clone()));
        fShared->PictureIndex = itemIndex;
        // The opening picture is awaited from the start, so it is announced without a MoveTo.
        fShared->SignalIndex = itemIndex;
        fShared->Touch();
    }
    if (!folder)
        return;
    auto *thread
        = new TSlideLoaderThread(this, fShared, folder->Clone(false), [this] { announce(); });
    WorkerThreads().Execute(thread);
}

int TPictureList::Count() const
{
    std::lock_guard lock(fShared->CS);
    return int(fShared->List.size());
}

int TPictureList::PictureIndex() const
{
    std::lock_guard lock(fShared->CS);
    return fShared->PictureIndex;
}

int TPictureList::SignalIndex() const
{
    std::lock_guard lock(fShared->CS);
    return fShared->SignalIndex;
}

TPictureThreadState TPictureList::ThreadState() const
{
    std::lock_guard lock(fShared->CS);
    return fShared->ThreadState;
}

bool TPictureList::LoaderResting() const
{
    std::lock_guard lock(fShared->CS);
    return fShared->Resting;
}

// Searches from index in the given direction for an item that can be viewed. False still leaves a
// clamped index: with five items, starting at 3 upwards and neither 3 nor 4 viewable, index
// becomes 4. An empty list gives 0.
bool TPictureList::GetValidIndex(int &index, bool directionUp) const
{
    std::lock_guard lock(fShared->CS);
    const int count = int(fShared->List.size());
    if (index > count - 1) {
        index = std::max(count - 1, 0);
        return false;
    }
    if (index < 0) {
        index = 0;
        return false;
    }
    for (int i = index; i >= 0 && i < count; i += directionUp ? 1 : -1) {
        if (fShared->List[size_t(i)]->CanView()) {
            index = i;
            return true;
        }
    }
    index = directionUp ? count - 1 : 0;
    return false;
}

bool TPictureList::MoveTo(int n, QImage &show, bool &loaded)
{
    show = QImage();
    loaded = false;
    std::shared_ptr<TPictureItem> item;
    {
        std::lock_guard lock(fShared->CS);
        int index = n;
        // The direction follows from the move: going from 4 to an unviewable 3 tries 2 next. When
        // nothing is found, the current and awaited indexes stay as they were.
        if (!GetValidIndex(index, n >= fShared->PictureIndex))
            return false;
        fShared->PictureIndex = index;
        item = fShared->List[size_t(index)];
        show = item->Picture();
        loaded = !show.isNull();
        // Decided under the same lock as the reading of the picture, so a decode finishing just
        // then is either shown here or announced later, not lost between the two.
        fShared->SignalIndex = loaded ? -1 : index;
        fShared->Touch();
    }
    // The small picture comes from the file: read outside the lock, so the loader goes on.
    if (!loaded)
        show = item->LoadThumb();
    return true;
}

QImage TPictureList::GetPicture(int index) const
{
    std::lock_guard lock(fShared->CS);
    if (index < 0 || index >= int(fShared->List.size()))
        return {};
    return fShared->List[size_t(index)]->Picture();
}

// Holds CS across both steps, so index and list belong together; GetPicture locks it again, which
// the recursive mutex allows.
QImage TPictureList::CurrentPicture() const
{
    std::lock_guard lock(fShared->CS);
    return GetPicture(fShared->PictureIndex);
}

// The pointer belongs to the list's item: do not keep it across Clear or SetFolder.
TZelvoFile *TPictureList::GetZelvoFile(int index) const
{
    std::lock_guard lock(fShared->CS);
    if (index < 0 || index >= int(fShared->List.size()))
        return nullptr;
    return fShared->List[size_t(index)]->ZelvoFile();
}

// The indexes are kept; the getters answer an index beyond the list with null. A decode in
// progress finishes on its own item, but its result is dropped because that item is no longer
// listed.
void TPictureList::Clear()
{
    std::lock_guard lock(fShared->CS);
    while (!fShared->List.empty())
        fShared->List.pop_back();
    fShared->Touch();
}

// Reached from the loader through SyncMethod, without CS held by the loader, so the handler may
// call back into the list.
void TPictureList::announce()
{
    if (OnPictureLoaded)
        OnPictureLoaded();
}
