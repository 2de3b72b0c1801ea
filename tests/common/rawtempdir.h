#pragma once

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <ftw.h>

// A temporary folder that is removed by the bytes of its entries' names. QTemporaryDir's own
// removal goes through Unicode names and leaves behind every entry whose name is not UTF-8.
// Other volumes mounted inside are not entered.
class RawTempDir : public QTemporaryDir
{
public:
    using QTemporaryDir::QTemporaryDir;
    ~RawTempDir()
    {
        if (!isValid() || !autoRemove())
            return;
        ::nftw(
            QFile::encodeName(path()).constData(),
            [](const char *entry, const struct stat *, int, FTW *) {
                ::remove(entry);
                return 0;
            },
            32,
            FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
    }
};
