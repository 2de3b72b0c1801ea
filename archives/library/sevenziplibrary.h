#pragma once

#include "archives/library/sevenzipinterfaces.h"

#include <QByteArray>
#include <QString>

namespace Archives {

// The entry points of one loaded 7-Zip library.
struct SevenzipEntryPoints
{
    Sevenzip::CreateObjectFunc CreateObject = nullptr;
    Sevenzip::GetNumberOfFormatsFunc GetNumberOfFormats = nullptr;
    Sevenzip::GetHandlerProperty2Func GetHandlerProperty2 = nullptr;
    Sevenzip::SysAllocStringFunc SysAllocString = nullptr;
    Sevenzip::SysFreeStringFunc SysFreeString = nullptr;
    Sevenzip::VariantClearFunc VariantClear = nullptr;
};

// Where the library is looked for: $ZELVO_7Z_LIBRARY when set, else Debian's p7zip-full path.
QByteArray SevenzipLibraryPath();

// Opens the library at path (RTLD_LOCAL, so its generic C names never resolve ours) and checks it:
// every entry point we rely on is there and GetModuleProp reports interface type 0 (a library
// whose IUnknown has a virtual destructor shifts every slot of every interface). The handle is
// never closed. False with the reason in error when the library is not usable.
bool ProbeSevenzipLibrary(const QByteArray &path, SevenzipEntryPoints &entryPoints, QString *error);

// Checks the file at path without loading it: a shared library of this machine that exports
// every entry point ProbeSevenzipLibrary asks for. The start refuses a library it could never
// use this way and leaves loading it (and the interface type) to the first archive. False with
// the reason in error when it is not.
bool CheckSevenzipLibraryFile(const QByteArray &path, QString *error);

// Loads the program's library once; later calls answer the first result. Safe on any thread.
bool LoadSevenzipLibrary();
bool IsSevenzipLibraryLoaded();
// The reason the last load failed (empty after a success).
QString SevenzipLibraryError();
// The loaded library's entry points; only valid after LoadSevenzipLibrary answered true.
const SevenzipEntryPoints &SevenzipLibrary();

// BSTRs cross the border in both directions, so they are made and freed by the library's own
// allocator: a BSTR we hand over is freed by 7-Zip and the other way round.
Sevenzip::BSTR SevenzipAllocString(const QString &text);
QString SevenzipStringText(const wchar_t *text);
// Releases whatever value holds (a BSTR through the library's VariantClear) and empties it.
void SevenzipClearVariant(Sevenzip::PROPVARIANT &value);

// Holds a PROPVARIANT filled by 7-Zip and clears it on every way out.
class TSevenzipVariant
{
public:
    TSevenzipVariant() = default;
    ~TSevenzipVariant() { SevenzipClearVariant(fValue); }
    TSevenzipVariant(const TSevenzipVariant &) = delete;
    TSevenzipVariant &operator=(const TSevenzipVariant &) = delete;
    Sevenzip::PROPVARIANT *operator&() { return &fValue; }
    Sevenzip::PROPVARIANT &value() { return fValue; }

private:
    Sevenzip::PROPVARIANT fValue;
};

} // namespace Archives
