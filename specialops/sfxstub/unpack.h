#pragma once

// Unpacks the entries of a zip archive into a folder, for an extractor that meets archives it
// cannot trust. Every entry is made relative to the target folder, one name at a time: folders
// with mkdirat and opened with O_NOFOLLOW (a link where a folder should be stops the entry),
// files written under a temporary name created with O_EXCL and O_NOFOLLOW, checked (size and
// CRC-32), and only then given their name, never in place of an existing entry unless asked.
// Entries with an absolute name or a ".." part, links, devices, other methods than stored and
// deflated, and encrypted entries are refused; a short or damaged entry leaves nothing behind.

#include "specialops/sfxstub/zipdirectory.h"

#include <cstdint>
#include <string>

namespace sfxunpack {

struct TResult
{
    uint64_t Files = 0;   // files written and checked
    uint64_t Folders = 0; // folder entries made or found
    uint64_t Failed = 0;  // entries refused or not written
};

// Unpacks every entry of the archive in the file archiveFd into the folder targetFd; each
// failure is told on stderr, after the program's name. overwrite lets a file replace an existing
// file or link of its name. Entries that failed do not stop the others.
TResult UnpackAll(int archiveFd,
                  const sfxzip::TArchive &archive,
                  int targetFd,
                  bool overwrite,
                  const char *program);

// Removes the entry name in the folder parentFd and, for a folder, everything in it, never
// following a link; true when it is gone.
bool RemoveTree(int parentFd, const char *name);

// The name as it may be shown on a terminal: control characters become '?'.
std::string Printable(const std::string &name);

} // namespace sfxunpack
