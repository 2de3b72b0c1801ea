/*
 * Carries one entry's XML to the worker and the rebuilt item out; ExtractFile moves it away,
 * leaving null.
 */
#include "filesystem/tzelvoreadfile.h"

#include "filesystem/tzelvofile.h"

TZelvoReadFile::TZelvoReadFile(void *owner, const QStringList &xml)
    : fOwner(owner)
    , fXML(xml)
{}

TZelvoReadFile::~TZelvoReadFile() = default;

std::unique_ptr<TZelvoFile> TZelvoReadFile::ExtractFile()
{
    return std::move(fZelvoFile);
}
