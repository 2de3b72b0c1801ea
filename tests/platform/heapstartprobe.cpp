// Built without the sanitizers, whose heaps are their own: makes blocks as a start does and
// reports how many lie in memory the system was asked to back by huge pages, then frees them and
// reports whether the next block still does (the stretch stayed in the heap).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Advised
{
    std::uintptr_t start;
    std::uintptr_t end;
};

// The mappings whose flags hold "hg" (huge pages asked for), from /proc/self/smaps.
std::vector<Advised> advisedMappings()
{
    std::vector<Advised> found;
    std::FILE *smaps = std::fopen("/proc/self/smaps", "r");
    if (!smaps)
        return found;
    char line[512];
    unsigned long start = 0;
    unsigned long end = 0;
    while (std::fgets(line, sizeof line, smaps)) {
        unsigned long from = 0;
        unsigned long to = 0;
        if (std::sscanf(line, "%lx-%lx ", &from, &to) == 2) {
            start = from;
            end = to;
        } else if (std::strncmp(line, "VmFlags:", 8) == 0 && std::strstr(line, " hg")) {
            found.push_back({start, end});
        }
    }
    std::fclose(smaps);
    return found;
}

bool advised(const std::vector<Advised> &mappings, const void *block)
{
    const auto at = reinterpret_cast<std::uintptr_t>(block);
    for (const Advised &mapping : mappings) {
        if (at >= mapping.start && at < mapping.end)
            return true;
    }
    return false;
}

} // namespace

int main()
{
    // Some four megabytes in blocks of a few dozen to a few thousand bytes.
    std::vector<void *> blocks;
    blocks.reserve(4000);
    for (int i = 0; i < 4000; ++i) {
        blocks.push_back(std::malloc(16 + (i * 7919) % 2000));
        std::memset(blocks.back(), 1, 16);
    }
    std::vector<Advised> mappings = advisedMappings();
    int inAdvised = 0;
    for (void *block : blocks)
        inAdvised += advised(mappings, block) ? 1 : 0;
    for (void *block : blocks)
        std::free(block);
    void *next = std::malloc(64 << 10);
    mappings = advisedMappings();
    std::printf("%d of %zu advised; next %s\n",
                inAdvised,
                blocks.size(),
                advised(mappings, next) ? "advised" : "not advised");
    std::free(next);
    return 0;
}
