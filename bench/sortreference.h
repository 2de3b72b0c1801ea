#pragma once

// The reference of the sort benchmarks: what a program keeps of each item to sort it itself (the
// values the file model's orders read, taken out once), and those orders over the values with
// the same tie chains, for std::sort.
#include "filesystem/filemodelhelpers.h"
#include "filesystem/zelvofiletypes.h"

#include <QString>

struct TPlainItem
{
    TZelvoFileType type;
    qint64 size;
    qint64 dateMs;
    QString name;
    QString path;
};

// The tie chain of the name order: natural name, the newer first, the path.
inline int plainNameChain(const TPlainItem &a, const TPlainItem &b)
{
    int r = NaturalCompare(a.name, b.name);
    if (r == 0)
        r = a.dateMs > b.dateMs ? -1 : (a.dateMs < b.dateMs ? 1 : 0);
    if (r == 0)
        r = CompareTextLowered(a.path, b.path);
    return r;
}

inline bool plainByName(const TPlainItem &a, const TPlainItem &b)
{
    if (a.type != b.type)
        return a.type < b.type;
    return plainNameChain(a, b) < 0;
}

inline bool plainBySize(const TPlainItem &a, const TPlainItem &b)
{
    if (a.type != b.type)
        return a.type < b.type;
    if (a.size != b.size)
        return a.size > b.size; // the larger first
    return plainNameChain(a, b) < 0;
}

inline bool plainByDate(const TPlainItem &a, const TPlainItem &b)
{
    if (a.type != b.type)
        return a.type < b.type;
    if (a.dateMs != b.dateMs)
        return a.dateMs > b.dateMs; // the newer first
    return CompareTextLowered(a.path, b.path) < 0;
}
