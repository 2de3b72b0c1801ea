// A shared library that the program loads at the first call of one of its functions (the stand-ins
// lazylibrary.py writes); hidden, so that each library of ours that calls it has its own copy.
#pragma once

#define ZELVO_LAZY_HIDDEN __attribute__((visibility("hidden")))

extern "C" {

struct ZelvoLazyLibrary
{
    const char *soname;
    const char *const *names;
    void **table; // the functions found, null until asked for
    unsigned count;
};

// Loads the library when it is not yet and returns its function number index, stored in the
// table; a library or function that is missing ends the program with a message.
ZELVO_LAZY_HIDDEN void *ZelvoLazyResolve(ZelvoLazyLibrary *library, unsigned index);
}
