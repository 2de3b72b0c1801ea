#include "archives/library/sevenziplibrary.h"

#include <QMutex>
#include <QMutexLocker>

#include <cwchar>
#include <dlfcn.h>
#include <string>

namespace Archives {

using namespace Sevenzip;

namespace {

struct LibraryState
{
    QMutex lock;
    bool tried = false;              // guarded by lock
    bool loaded = false;             // guarded by lock; once true never changes
    QString error;                   // guarded by lock
    SevenzipEntryPoints entryPoints; // written once before loaded is set
};

LibraryState &State()
{
    static LibraryState state;
    return state;
}

// The entry points a usable library has. Besides those we call, the set that marks a complete
// handler library, and the allocator and module query the ABI relies on.
const char *const kRequiredEntryPoints[] = {
    "CreateObject",
    "GetHandlerProperty2",
    "GetHandlerProperty",
    "GetMethodProperty",
    "GetNumberOfFormats",
    "GetNumberOfMethods",
    "SetLargePageMode",
    "GetModuleProp",
    "SysAllocString",
    "SysFreeString",
    "VariantClear",
};

} // namespace

QByteArray SevenzipLibraryPath()
{
    const QByteArray path = qgetenv("ZELVO_7Z_LIBRARY");
    return path.isEmpty() ? QByteArrayLiteral("/usr/lib/p7zip/7z.so") : path;
}

bool ProbeSevenzipLibrary(const QByteArray &path, SevenzipEntryPoints &entryPoints, QString *error)
{
    auto fail = [&](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    void *handle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return fail(QStringLiteral("Cannot load %1: %2")
                        .arg(QString::fromLocal8Bit(path), QString::fromLocal8Bit(dlerror())));
    for (const char *name : kRequiredEntryPoints) {
        if (!dlsym(handle, name))
            return fail(QStringLiteral("%1 lacks the entry point %2")
                            .arg(QString::fromLocal8Bit(path), QString::fromLatin1(name)));
    }
    SevenzipEntryPoints found;
    found.CreateObject = reinterpret_cast<CreateObjectFunc>(dlsym(handle, "CreateObject"));
    found.GetNumberOfFormats
        = reinterpret_cast<GetNumberOfFormatsFunc>(dlsym(handle, "GetNumberOfFormats"));
    found.GetHandlerProperty2
        = reinterpret_cast<GetHandlerProperty2Func>(dlsym(handle, "GetHandlerProperty2"));
    found.SysAllocString = reinterpret_cast<SysAllocStringFunc>(dlsym(handle, "SysAllocString"));
    found.SysFreeString = reinterpret_cast<SysFreeStringFunc>(dlsym(handle, "SysFreeString"));
    found.VariantClear = reinterpret_cast<VariantClearFunc>(dlsym(handle, "VariantClear"));
    const auto getModuleProp = reinterpret_cast<GetModulePropFunc>(dlsym(handle, "GetModuleProp"));
    PROPVARIANT type;
    if (getModuleProp(kModuleInterfaceType, &type) != S_OK || type.vt != VT_UI4)
        return fail(QStringLiteral("%1 does not report its interface type")
                        .arg(QString::fromLocal8Bit(path)));
    if (type.ulVal != 0)
        return fail(QStringLiteral("%1 has the interface type %2; only 0 is supported")
                        .arg(QString::fromLocal8Bit(path))
                        .arg(type.ulVal));
    entryPoints = found;
    if (error)
        error->clear();
    return true;
}

bool LoadSevenzipLibrary()
{
    LibraryState &state = State();
    QMutexLocker locker(&state.lock);
    if (!state.tried) {
        state.tried = true;
        state.loaded = ProbeSevenzipLibrary(SevenzipLibraryPath(), state.entryPoints, &state.error);
    }
    return state.loaded;
}

bool IsSevenzipLibraryLoaded()
{
    LibraryState &state = State();
    QMutexLocker locker(&state.lock);
    return state.loaded;
}

QString SevenzipLibraryError()
{
    LibraryState &state = State();
    QMutexLocker locker(&state.lock);
    return state.error;
}

const SevenzipEntryPoints &SevenzipLibrary()
{
    return State().entryPoints;
}

BSTR SevenzipAllocString(const QString &text)
{
    const std::wstring wide = text.toStdWString();
    return SevenzipLibrary().SysAllocString(wide.c_str());
}

QString SevenzipStringText(const wchar_t *text)
{
    if (!text)
        return QString();
    // A listing converts every entry's name: those of the basic plane are copied unit by unit,
    // without the general decoder.
    const qsizetype length = qsizetype(std::wcslen(text));
    QString result(length, Qt::Uninitialized);
    QChar *out = result.data();
    for (qsizetype i = 0; i < length; ++i) {
        const auto code = std::uint32_t(text[i]);
        // Pairs to make, surrogates and a leading byte-order mark are the decoder's.
        if (code >= 0x10000 || (code >= 0xD800 && code < 0xE000) || (i == 0 && code == 0xFEFF))
            return QString::fromWCharArray(text, length);
        out[i] = QChar(char16_t(code));
    }
    return result;
}

void SevenzipClearVariant(PROPVARIANT &value)
{
    if (value.vt == VT_BSTR && SevenzipLibrary().VariantClear)
        SevenzipLibrary().VariantClear(&value);
    value = PROPVARIANT();
}

} // namespace Archives
