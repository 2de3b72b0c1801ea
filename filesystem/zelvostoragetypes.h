#pragma once

#include "filesystem/tzelvoset.h"

#include <cstdint>

// The vocabulary of storages and their operations. Orders are fixed (sets are stored and passed
// as bit words).

// What a storage class can do (the last value keeps its "sot" prefix).
enum TZelvoStorageOperationCapability : uint8_t {
    socCanGet,
    socCanPut,
    socCanDelete,
    socCanRename,
    socCanCreateFolder,
    socCanArchive,
    socCanUnarchive,
    socCanSetDate,
    socCanSetAttr,
    socCanSetSpecAttr,
    sotCanNewFile
};
using TZelvoStorageOperationCapabilities = TZelvoSet<TZelvoStorageOperationCapability>;

// The storage operations that ask DoExpandSourceFiles (the archive ones are spelled so).
enum TZelvoStorageOperationType : uint8_t { sotPut, sotGet, sotDelete, sotAchive, sotUnAchive };

enum TZelvoArchiveCompressionLevel : uint8_t {
    clNormal,
    clNoCompression,
    clBestSpeed,
    clBestCompression
};

enum TZelvoArchiveCapability : uint8_t { acPassword, acCompressionLevel };
using TZelvoArchiveCapabilities = TZelvoSet<TZelvoArchiveCapability>;
