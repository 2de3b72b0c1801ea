#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

// A refused list index: "List index out of bounds (%d)".
class EListError : public std::runtime_error
{
public:
    explicit EListError(int index);
    const QString &Message() const { return fMessage; }

private:
    QString fMessage;
};

enum TSPAQuantum { SPASmall, SPALarge };

// A two-level array of pointers: a directory of sections of 16 or 256 slots, each allocated
// zero-filled on its first write and kept until the array goes. It never owns its items. The
// last index read is cached, so a painter reading along a row walks no directory.
class TSparsePointerArray
{
public:
    using TSPAApply = std::function<int(int index, void *item)>;

    explicit TSparsePointerArray(TSPAQuantum quantum);
    ~TSparsePointerArray();
    TSparsePointerArray(const TSparsePointerArray &) = delete;
    TSparsePointerArray &operator=(const TSparsePointerArray &) = delete;

    void *GetAt(int index) const;
    // Frees every section: the array is as new.
    void Reset();
    void PutAt(int index, void *item);
    // Calls action for every present item in ascending order; stops at the first non-zero answer.
    int ForAll(const TSPAApply &action) const;
    void ResetHighBound();
    int HighBound() const { return FHighBound; }
    int SectionSize() const { return FSectionSize; }
    // Sections allocated so far (they stay until the array goes).
    int SectionCount() const;

private:
    void **slotAddress(int index) const;

    void ***secDir = nullptr;
    // The directory of an array of one section lives here, not on the heap.
    void **fFirstSection = nullptr;
    quint32 slotsInDir = 0;
    quint16 indexMask;
    quint16 secShift;
    int FHighBound = -1;
    quint16 FSectionSize;
    mutable int cachedIndex = -1;
    mutable void *cachedValue = nullptr;
};

// A list of pointers with a count over a sparse array; negative indexes are refused.
class TSparseList
{
public:
    explicit TSparseList(TSPAQuantum quantum);

    void *Get(int index) const;
    void Put(int index, void *item);
    void Insert(int index, void *item);
    void Delete(int index);
    void Exchange(int index1, int index2);
    void Move(int curIndex, int newIndex);
    // Index first + i takes the item that was at order[i], a permutation of that range; all or
    // nothing.
    void Permute(int first, const std::vector<int> &order);
    void Clear();
    int ForAll(const TSparsePointerArray::TSPAApply &action) const { return FList.ForAll(action); }
    int Count() const { return FCount; }
    TSPAQuantum Quantum() const { return FQuantum; }

private:
    TSparsePointerArray FList;
    int FCount = 0;
    TSPAQuantum FQuantum;
};

// One entry of a string list with an object that is not owned (the data grid keeps IDs). An entry
// without an object is stored as its text alone, so that most cells cost one small block.
struct TStrItem
{
    qintptr FObject = 0;
    QString FString;
};

// A string list over a sparse list: an absent entry reads as "" with no object, and an empty text
// without an object releases its entry.
class TStringSparseList
{
public:
    explicit TStringSparseList(TSPAQuantum quantum);
    ~TStringSparseList();
    TStringSparseList(const TStringSparseList &) = delete;
    TStringSparseList &operator=(const TStringSparseList &) = delete;

    QString Get(int index) const;
    void Put(int index, const QString &s);
    qintptr GetObject(int index) const;
    void PutObject(int index, qintptr object);
    void Insert(int index, const QString &s);
    void Delete(int index);
    void Exchange(int index1, int index2);
    void Move(int curIndex, int newIndex);
    void Permute(int first, const std::vector<int> &order) { FList.Permute(first, order); }
    void Clear();
    int Count() const { return FList.Count(); }
    // Whether the index holds an entry.
    bool HasEntry(int index) const { return index >= 0 && FList.Get(index); }
    int ForAll(const TSparsePointerArray::TSPAApply &action) const { return FList.ForAll(action); }

private:
    static void freeEntry(void *entry);
    static const QString &textOf(const void *entry);
    static qintptr objectOf(const void *entry);

    TSparseList FList;
};
