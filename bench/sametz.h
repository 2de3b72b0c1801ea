// Both sides of a benchmark run with TZ set. Without it the C library looks at /etc/localtime
// again for each time it converts (two stat calls per listed entry in "7z l" and "bsdtar -tvf"),
// which is the machine's setting, not the work the benchmark names.
#pragma once

#include <cstdlib>
#include <ctime>

inline void SetSameTimeZone()
{
    const char *zone = std::getenv("TZ");
    if (!zone || !*zone)
        setenv("TZ", ":/etc/localtime", 1);
    tzset();
}
