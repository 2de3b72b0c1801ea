#pragma once

#include <QByteArrayView>

// How much of the machine's memory is in use, as the kernel tells it in /proc/meminfo. Safe on
// any thread.
namespace Platform {

// The memory load in percent (0..100) of a /proc/meminfo text: the share of MemTotal that is not
// MemAvailable (memory that page cache and reclaimable caches give back counts as free). -1 when
// either line is missing or makes no sense (no total, more available than total).
double ParseMemoryLoad(QByteArrayView meminfoText);

// /proc/meminfo read now; -1 when it cannot be read (kernels before 3.14 lack MemAvailable).
double ReadMemoryLoad();

} // namespace Platform
