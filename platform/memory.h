#pragma once

namespace Platform {

// Gives memory that the heap holds free back to the system, after a large structure was freed:
// otherwise the process stays at its peak size.
void ReturnFreedMemory();

} // namespace Platform
