/*
 * Stores pointers under integer indexes in fixed-size sections that are allocated when an item
 * first lands in them, so wide gaps cost little. TSparsePointerArray does the storage and tracks
 * the highest used index, TSparseList adds a count and shifting inserts and deletes, and
 * TStringSparseList keeps texts with optional objects on top. Only the string list owns what its
 * entries point to; the two below it copy and drop bare pointers. A null pointer stands for an
 * empty slot.
 */
#include "grid/tsparselist.h"

#include <cstdlib>
#include <cstring>
#include <new>

EListError::EListError(int index)
    : std::runtime_error(QStringLiteral("List index out of bounds (%1)").arg(index).toStdString())
    , fMessage(QStringLiteral("List index out of bounds (%1)").arg(index))
{}

// --- TSparsePointerArray ---

TSparsePointerArray::TSparsePointerArray(TSPAQuantum quantum)
{
    // Size, shift and mask must agree, as the size is a power of two. With 16 slots, index 35 is
    // in section 35 >> 4 = 2 at slot 35 & 15 = 3.
    if (quantum == SPASmall) {
        FSectionSize = 16;
        secShift = 4;
        indexMask = 15;
    } else {
        FSectionSize = 256;
        secShift = 8;
        indexMask = 255;
    }
}

TSparsePointerArray::~TSparsePointerArray()
{
    Reset();
}

void TSparsePointerArray::Reset()
{
    for (quint32 i = 0; i < slotsInDir; ++i)
        std::free(secDir[i]);
    // A directory of one section is the member fFirstSection itself, which was not allocated and
    // must not be freed.
    if (secDir != &fFirstSection)
        std::free(secDir);
    secDir = nullptr;
    fFirstSection = nullptr;
    slotsInDir = 0;
    FHighBound = -1;
    cachedIndex = -1;
    cachedValue = nullptr;
}

int TSparsePointerArray::SectionCount() const
{
    int count = 0;
    for (quint32 i = 0; i < slotsInDir; ++i)
        count += secDir[i] != nullptr;
    return count;
}

void **TSparsePointerArray::slotAddress(int index) const
{
    const quint32 section = quint32(index) >> secShift;
    if (section >= slotsInDir || !secDir[section])
        return nullptr;
    return &secDir[section][quint32(index) & indexMask];
}

void *TSparsePointerArray::GetAt(int index) const
{
    // The last lookup is remembered, misses included, so PutAt has to drop it whenever a slot
    // changes.
    if (index == cachedIndex)
        return cachedValue;
    void **slot = index >= 0 ? slotAddress(index) : nullptr;
    cachedIndex = index;
    cachedValue = slot ? *slot : nullptr;
    return cachedValue;
}

void TSparsePointerArray::PutAt(int index, void *item)
{
    if (index < 0)
        return;
    void **slot = slotAddress(index);
    if (!item && !slot)
        return; // nothing into an absent slot allocates nothing
    if (!slot) {
        const quint32 section = quint32(index) >> secShift;
        if (section >= slotsInDir) {
            if (section == 0) {
                secDir = &fFirstSection;
            } else {
                const bool inlined = secDir == &fFirstSection;
                // realloc must not be given the address of the member, so leaving the inline
                // directory starts a new block and copies its single section pointer over.
                void ***grown = static_cast<void ***>(
                    std::realloc(inlined ? nullptr : secDir, sizeof(void **) * (section + 1)));
                if (!grown)
                    throw std::bad_alloc();
                if (inlined)
                    grown[0] = fFirstSection;
                // New directory entries must be null, since null marks a section that is not
                // allocated. Growing from 1 entry to reach section 4 clears entries 1 to 4.
                std::memset(grown + slotsInDir, 0, sizeof(void **) * (section + 1 - slotsInDir));
                secDir = grown;
            }
            slotsInDir = section + 1;
        }
        secDir[section] = static_cast<void **>(std::calloc(FSectionSize, sizeof(void *)));
        if (!secDir[section])
            throw std::bad_alloc();
        slot = &secDir[section][quint32(index) & indexMask];
    }
    const bool removing = !item && *slot;
    if (item && index > FHighBound)
        FHighBound = index;
    cachedIndex = -1;
    cachedValue = nullptr;
    *slot = item;
    // Only removing the topmost item can lower the bound. The slot is already null here, so the
    // rescan does not find it.
    if (removing && index >= FHighBound)
        ResetHighBound();
}

// Visits the non-null items in ascending index order. A nonzero answer from the action stops the
// walk and is returned; 0 means it ran to the end.
int TSparsePointerArray::ForAll(const TSPAApply &action) const
{
    for (quint32 section = 0; section < slotsInDir; ++section) {
        void **cells = secDir[section];
        if (!cells)
            continue;
        for (int i = 0; i < FSectionSize; ++i) {
            if (!cells[i])
                continue;
            const int index = int((section << secShift) + i);
            if (const int answer = action(index, cells[i]))
                return answer;
        }
    }
    return 0;
}

// Because ForAll ascends, the last index seen is the highest one; with no items left the bound
// becomes -1.
void TSparsePointerArray::ResetHighBound()
{
    const int oldBound = FHighBound;
    int last = -1;
    ForAll([&](int index, void *) {
        if (index > oldBound)
            return 1;
        last = index;
        return 0;
    });
    FHighBound = last;
}

// --- TSparseList ---

TSparseList::TSparseList(TSPAQuantum quantum)
    : FList(quantum)
    , FQuantum(quantum)
{}

void *TSparseList::Get(int index) const
{
    if (index < 0)
        throw EListError(index);
    if (index >= FCount)
        return nullptr;
    return FList.GetAt(index);
}

void TSparseList::Put(int index, void *item)
{
    if (index < 0)
        throw EListError(index);
    FList.PutAt(index, item);
    // The count follows the highest item, so putting null into the last used slot shrinks the list
    // past any empty slots before it.
    FCount = FList.HighBound() + 1;
}

void TSparseList::Insert(int index, void *item)
{
    if (index < 0)
        throw EListError(index);
    // Inserting beyond the end moves nothing: with 3 items, an insert at 6 gives a count of 7.
    if (index > FCount)
        FCount = index;
    // Runs from the top down so that each item is copied before its slot is overwritten. The
    // inserted item is counted even when it is null, unlike in Put.
    for (int i = FCount - 1; i >= index; --i)
        FList.PutAt(i + 1, FList.GetAt(i));
    FList.PutAt(index, item);
    ++FCount;
}

void TSparseList::Delete(int index)
{
    if (index < 0 || index >= FCount)
        return;
    // Items move down from the bottom up, and the vacated last slot is cleared. The removed
    // pointer is dropped, so an owner frees it beforehand.
    for (int i = index; i < FCount - 1; ++i)
        FList.PutAt(i, FList.GetAt(i + 1));
    FList.PutAt(FCount - 1, nullptr);
    --FCount;
}

void TSparseList::Exchange(int index1, int index2)
{
    void *first = Get(index1);
    void *second = Get(index2);
    Put(index1, second);
    Put(index2, first);
}

void TSparseList::Move(int curIndex, int newIndex)
{
    if (curIndex == newIndex)
        return;
    void *item = Get(curIndex);
    // The new index applies to the list after the removal, so it is the final position: moving 0
    // to 2 in A B C D gives B C A D.
    Delete(curIndex);
    Insert(newIndex, item);
}

// order[i] is the absolute old index of the item that goes to first + i, and must lie within the
// permuted range. With first 10 and order 12, 10, 11, slot 10 gets the item from 12, slot 11 that
// from 10 and slot 12 that from 11.
void TSparseList::Permute(int first, const std::vector<int> &order)
{
    if (first < 0)
        throw EListError(first);
    std::vector<void *> items;
    items.reserve(order.size());
    for (size_t i = 0; i < order.size(); ++i)
        items.push_back(FList.GetAt(first + int(i)));
    size_t done = 0;
    try {
        for (; done < order.size(); ++done)
            FList.PutAt(first + int(done), items[size_t(order[done] - first)]);
    } catch (...) {
        // A slot that held an item before exists, so putting the old items back allocates nothing.
        for (size_t i = 0; i < done; ++i)
            FList.PutAt(first + int(i), items[i]);
        FCount = FList.HighBound() + 1;
        throw;
    }
    FCount = FList.HighBound() + 1;
}

void TSparseList::Clear()
{
    FList.Reset();
    FCount = 0;
}

// --- TStringSparseList ---

// An entry is a QString, or a TStrItem with the lowest pointer bit set when it holds an object.
namespace {

// Works because heap objects are aligned to even addresses, which leaves the lowest bit free. An
// entry has to pass through itemOf before it is dereferenced as a TStrItem.
bool tagged(const void *entry)
{
    return quintptr(entry) & 1;
}

TStrItem *itemOf(const void *entry)
{
    return reinterpret_cast<TStrItem *>(quintptr(entry) & ~quintptr(1));
}

void *tag(TStrItem *entry)
{
    return reinterpret_cast<void *>(quintptr(entry) | 1);
}

} // namespace

void TStringSparseList::freeEntry(void *entry)
{
    if (!entry)
        return;
    if (tagged(entry))
        delete itemOf(entry);
    else
        delete static_cast<QString *>(entry);
}

// The entry must not be null; objectOf and freeEntry accept null.
const QString &TStringSparseList::textOf(const void *entry)
{
    return tagged(entry) ? itemOf(entry)->FString : *static_cast<const QString *>(entry);
}

qintptr TStringSparseList::objectOf(const void *entry)
{
    return entry && tagged(entry) ? itemOf(entry)->FObject : 0;
}

TStringSparseList::TStringSparseList(TSPAQuantum quantum)
    : FList(quantum)
{}

TStringSparseList::~TStringSparseList()
{
    Clear();
}

QString TStringSparseList::Get(int index) const
{
    const void *entry = FList.Get(index);
    return entry ? textOf(entry) : QString();
}

// Keeps the slot's object and replaces its text. An empty text without an object is stored as
// null, so it takes no memory and can shrink the list.
void TStringSparseList::Put(int index, const QString &s)
{
    void *old = FList.Get(index);
    const qintptr object = objectOf(old);
    void *entry = nullptr;
    if (object)
        entry = tag(new TStrItem{object, s});
    else if (!s.isEmpty())
        entry = new QString(s);
    try {
        FList.Put(index, entry);
    } catch (...) {
        freeEntry(entry);
        throw;
    }
    // The old entry is freed only once the list holds the new one; a failed Put leaves it in
    // place.
    freeEntry(old);
}

qintptr TStringSparseList::GetObject(int index) const
{
    return objectOf(FList.Get(index));
}

void TStringSparseList::PutObject(int index, qintptr object)
{
    void *old = FList.Get(index);
    if (!old && !object)
        return;
    // An entry that already has an object is changed in place, with no allocation.
    if (old && tagged(old) && object) {
        itemOf(old)->FObject = object;
        return;
    }
    // The entry stays (its object gone, its text kept) or takes the object on.
    void *entry = object ? tag(new TStrItem{object, old ? textOf(old) : QString()})
                         : static_cast<void *>(new QString(textOf(old)));
    try {
        FList.Put(index, entry);
    } catch (...) {
        freeEntry(entry);
        throw;
    }
    freeEntry(old);
}

void TStringSparseList::Insert(int index, const QString &s)
{
    // An empty text gets an entry too, so the inserted line keeps its place in the count.
    auto *entry = new QString(s);
    try {
        FList.Insert(index, entry);
    } catch (...) {
        delete entry;
        throw;
    }
}

void TStringSparseList::Delete(int index)
{
    if (index < 0 || index >= FList.Count())
        return;
    freeEntry(FList.Get(index));
    FList.Delete(index);
}

void TStringSparseList::Exchange(int index1, int index2)
{
    // Entries move as whole pointers, so an object travels with its text.
    FList.Exchange(index1, index2);
}

void TStringSparseList::Move(int curIndex, int newIndex)
{
    FList.Move(curIndex, newIndex);
}

void TStringSparseList::Clear()
{
    // Entries are freed before the list resets, because the sections hold the only pointers to
    // them. Answering 0 keeps the walk going to the last one.
    FList.ForAll([](int, void *entry) {
        freeEntry(entry);
        return 0;
    });
    FList.Clear();
}
