#include "lazylibrary.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

void *ZelvoLazyResolve(ZelvoLazyLibrary *library, unsigned index)
{
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    if (void *function = __atomic_load_n(&library->table[index], __ATOMIC_ACQUIRE))
        return function;
    // Local: the stand-ins keep the names, the library's own calls stay inside it.
    void *handle = ::dlopen(library->soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "zelvo: cannot load %s: %s\n", library->soname, ::dlerror());
        std::abort();
    }
    void *function = ::dlsym(handle, library->names[index]);
    if (!function) {
        std::fprintf(
            stderr, "zelvo: %s has no function %s\n", library->soname, library->names[index]);
        std::abort();
    }
    __atomic_store_n(&library->table[index], function, __ATOMIC_RELEASE);
    return function;
}
