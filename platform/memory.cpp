#include "platform/memory.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace Platform {
namespace {

// From this size on a block is a mapping of its own; smaller ones come from the heap, where a
// copy costs little and a mapping per block would cost a system call.
constexpr std::size_t kMappedBytes = std::size_t(1) << 20;

// The heap keeps this much free at its end before it gives it back: freeing a million items
// then returns their memory in few steps, each under the heap's lock, instead of thousands.
constexpr int kHeapTrimBytes = 4 << 20;

// Which sanitizer watches the build: GCC defines a macro, Clang answers __has_feature.
enum class TSanitizer { none, address, thread };
#if defined(__SANITIZE_ADDRESS__)
constexpr TSanitizer kSanitizer = TSanitizer::address;
#elif defined(__SANITIZE_THREAD__)
constexpr TSanitizer kSanitizer = TSanitizer::thread;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr TSanitizer kSanitizer = TSanitizer::address;
#elif __has_feature(thread_sanitizer)
constexpr TSanitizer kSanitizer = TSanitizer::thread;
#else
constexpr TSanitizer kSanitizer = TSanitizer::none;
#endif
#else
constexpr TSanitizer kSanitizer = TSanitizer::none;
#endif

// The heap's first stretch, made as the library loads.
constexpr std::size_t kStartBytes = std::size_t(16) << 20;
constexpr std::uintptr_t kHugePageBytes = std::uintptr_t(2) << 20;

// The blocks that hold the heap's first stretch in place for the whole run (see
// startOnHugePages).
void *gStartStretchEnd = nullptr;
void *gStartStretchFront = nullptr;

// The start makes a few megabytes of small blocks (settings, texts, widgets, pictures, the
// window's first buffers), and the system maps each page of them at its first touch: a page fault
// each, some tens of microseconds in a virtual machine, where a start took some 700 of them for
// its heap alone. The heap's first stretch is made at once and asked to be backed by huge pages,
// so that it is mapped 2 MB at a time. A small block made just past it keeps it from being given
// back when it is freed into the heap; a block before its first huge page's start, never touched,
// makes the blocks of the start begin there. What is never touched costs nothing; the system maps
// normal pages where it has no huge one to give. The caller sets the mapping threshold after.
void startOnHugePages()
{
    // The stretch comes from the heap, not from a mapping of its own.
    mallopt(M_MMAP_THRESHOLD, int(2 * kStartBytes));
    void *stretch = std::malloc(kStartBytes);
    // A free block lying lower in the heap would serve a small request first: sizes grow until
    // one comes from the heap's end.
    void *missed[8] = {};
    int misses = 0;
    for (std::size_t size = std::size_t(64) << 10; stretch && misses < 8 && !gStartStretchEnd;
         size *= 2) {
        void *block = std::malloc(size);
        if (std::uintptr_t(block) > std::uintptr_t(stretch))
            gStartStretchEnd = block;
        else
            missed[misses++] = block;
    }
    for (int i = 0; i < misses; ++i)
        std::free(missed[i]);
    if (!gStartStretchEnd) {
        std::free(stretch);
        return;
    }
    const auto start = reinterpret_cast<std::uintptr_t>(stretch);
    const std::uintptr_t low = (start + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
    const std::uintptr_t high = (start + kStartBytes) & ~(kHugePageBytes - 1);
    if (high > low)
        madvise(reinterpret_cast<void *>(low), high - low, MADV_HUGEPAGE);
    std::free(stretch);
    // The heap splits a free block from its start.
    if (low > start)
        gStartStretchFront = std::malloc(low - start);
}

// Every thread allocates from the one heap. A listing thread makes the items of a folder, the
// main thread keeps and frees them, sorting threads make and drop their values: with a heap per
// thread each kept its own freed memory, and a folder of a million files left the process some
// hundred megabytes larger. Set as the library loads, before any thread of the program starts.
//
// Blocks from a mebibyte on that no free block of the heap holds are mappings of their own,
// always (the start's first ones come from its stretch): by default the heap raises that
// bound to the size of each such block freed (up to 32 MB), after which a sort's buffers and a
// list's arrays came from the heap and, freed, left holes between the items made meanwhile. A
// million files listed and sorted left 70 MB of such holes resident, at the peak and after it.
[[maybe_unused]] const bool gOneHeap = [] {
    const bool oneHeap = mallopt(M_ARENA_MAX, 1) == 1;
    const bool trimFixed = mallopt(M_TRIM_THRESHOLD, kHeapTrimBytes) == 1;
    // The sanitizers' heaps are their own: the stretch would be just another block there.
    if (kSanitizer == TSanitizer::none)
        startOnHugePages();
    const bool mappedFixed = mallopt(M_MMAP_THRESHOLD, int(kMappedBytes)) == 1;
    return oneHeap && mappedFixed && trimFixed;
}();

bool mapped(std::size_t bytes)
{
    return bytes >= kMappedBytes;
}

// ThreadSanitizer does not see mremap: a block moved there would carry whatever the checker last
// knew of those addresses (a finished thread's stack) and report races that are not. Under it a
// growth maps anew and copies, which it does see.
constexpr bool kRemapInPlace = kSanitizer != TSanitizer::thread;

} // namespace

void ReturnFreedMemory()
{
    malloc_trim(0);
}

void *ResizeGrowable(void *block, std::size_t oldBytes, std::size_t newBytes)
{
    if (newBytes == 0)
        newBytes = 1;
    if (block && newBytes <= oldBytes)
        return block;
    if (!block) {
        void *fresh
            = mapped(newBytes) ? mmap(
                  nullptr, newBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                               : std::malloc(newBytes);
        if (fresh == MAP_FAILED || !fresh)
            throw std::bad_alloc();
        return fresh;
    }
    if (mapped(oldBytes) && kRemapInPlace) {
        void *moved = mremap(block, oldBytes, newBytes, MREMAP_MAYMOVE);
        if (moved == MAP_FAILED)
            throw std::bad_alloc();
        return moved;
    }
    if (!mapped(newBytes)) {
        void *moved = std::realloc(block, newBytes);
        if (!moved)
            throw std::bad_alloc();
        return moved;
    }
    void *fresh
        = mmap(nullptr, newBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (fresh == MAP_FAILED)
        throw std::bad_alloc();
    std::memcpy(fresh, block, oldBytes);
    FreeGrowable(block, oldBytes);
    return fresh;
}

void FreeGrowable(void *block, std::size_t bytes)
{
    if (!block)
        return;
    if (mapped(bytes))
        munmap(block, bytes);
    else
        std::free(block);
}

} // namespace Platform
