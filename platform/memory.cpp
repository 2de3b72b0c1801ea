#include "platform/memory.h"

#include <malloc.h>
#include <sys/mman.h>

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

// Every thread allocates from the one heap. A listing thread makes the items of a folder, the
// main thread keeps and frees them, sorting threads make and drop their values: with a heap per
// thread each kept its own freed memory, and a folder of a million files left the process some
// hundred megabytes larger. Set as the library loads, before any thread of the program starts.
//
// Blocks from a mebibyte on are mappings of their own, always: by default the heap raises that
// bound to the size of each such block freed (up to 32 MB), after which a sort's buffers and a
// list's arrays came from the heap and, freed, left holes between the items made meanwhile. A
// million files listed and sorted left 70 MB of such holes resident, at the peak and after it.
[[maybe_unused]] const bool gOneHeap = [] {
    const bool oneHeap = mallopt(M_ARENA_MAX, 1) == 1;
    const bool mappedFixed = mallopt(M_MMAP_THRESHOLD, int(kMappedBytes)) == 1;
    const bool trimFixed = mallopt(M_TRIM_THRESHOLD, kHeapTrimBytes) == 1;
    return oneHeap && mappedFixed && trimFixed;
}();

bool mapped(std::size_t bytes)
{
    return bytes >= kMappedBytes;
}

// ThreadSanitizer does not see mremap: a block moved there would carry whatever the checker last
// knew of those addresses (a finished thread's stack) and report races that are not. Under it a
// growth maps anew and copies, which it does see.
#if defined(__SANITIZE_THREAD__)
constexpr bool kRemapInPlace = false;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kRemapInPlace = false;
#else
constexpr bool kRemapInPlace = true;
#endif
#else
constexpr bool kRemapInPlace = true;
#endif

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
