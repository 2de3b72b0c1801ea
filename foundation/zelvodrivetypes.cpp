/*
 * Supplies millisecond ticks that wall-clock changes cannot disturb.
 */
#include "foundation/zelvodrivetypes.h"

#include <chrono>

quint32 ZelvoTickCount()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    // The cast reduces modulo 2^32: 4294967301 gives 5.
    return quint32(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}
