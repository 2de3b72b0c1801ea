#pragma once

#include <cstddef>

namespace Platform {

// Gives memory that the heap holds free back to the system, after a large structure was freed:
// otherwise the process stays at its peak size.
void ReturnFreedMemory();

// A block for an array that only grows (a million sort keys): once large, a growth moves no
// byte and touches none of the pages already written, since the system maps them anew where
// the larger block lies. ResizeGrowable with a null block makes one; a size not larger than the
// block's leaves it as it is. Both take the size the block was last given. Throws
// std::bad_alloc when the memory is not there (the old block then stays as it was).
void *ResizeGrowable(void *block, std::size_t oldBytes, std::size_t newBytes);
void FreeGrowable(void *block, std::size_t bytes);

} // namespace Platform
