#pragma once

// Threads that list, sort or free for a window work below the thread that draws it: on a busy
// machine the scheduler gives the window's thread the processor first, so a million rows coming
// in do not make it stall, while an idle machine still runs the work at full speed.
namespace Platform {

// Puts the calling thread a few nice steps below the main thread (never higher than it is);
// threads it starts afterwards inherit that. A refusal changes nothing.
void LowerCurrentThreadPriority();

} // namespace Platform
