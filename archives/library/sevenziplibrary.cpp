/*
 * Finds, checks and loads the 7-Zip shared library, and converts the strings and variants that
 * cross its border. CheckSevenzipLibraryFile reads the symbol table in the file, while
 * ProbeSevenzipLibrary loads it with dlopen and asks it for its interface type; both test the same
 * list of names. LoadSevenzipLibrary runs the probe once on the configured path and keeps its
 * outcome in one shared state. The string and variant helpers call through the entry points held
 * there, so SevenzipAllocString needs a successful load first.
 */
#include "archives/library/sevenziplibrary.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include <cstring>
#include <cwchar>
#include <dlfcn.h>
#include <iterator>
#include <link.h>
#include <string>

// The linker's name for the ELF header of the file this code is in.
extern "C" const ElfW(Ehdr) __ehdr_start;

namespace Archives {

using namespace Sevenzip;

namespace {

struct LibraryState
{
    QMutex lock;
    // Kept apart from loaded so that a failed load is remembered too and not tried again.
    bool tried = false;              // guarded by lock
    bool loaded = false;             // guarded by lock; once true never changes
    QString error;                   // guarded by lock
    SevenzipEntryPoints entryPoints; // written once before loaded is set
};

LibraryState &State()
{
    // Built at the first call; the language makes that initialization happen once even when
    // threads race for it.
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
    // A variable set to an empty text counts as not set.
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
    // RTLD_NOW resolves the library's own references here, so a missing dependency fails with a
    // message now instead of at some later call.
    void *handle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return fail(QStringLiteral("Cannot load %1: %2")
                        .arg(QString::fromLocal8Bit(path), QString::fromLocal8Bit(dlerror())));
    // Checking the whole list first means that none of the pointers looked up below is null.
    for (const char *name : kRequiredEntryPoints) {
        if (!dlsym(handle, name))
            return fail(QStringLiteral("%1 lacks the entry point %2")
                            .arg(QString::fromLocal8Bit(path), QString::fromLatin1(name)));
    }
    // Filled on the side and copied out after the last check, so a failed probe leaves the
    // caller's entryPoints as they were.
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
    // type starts as VT_EMPTY, so a call that answers S_OK without filling it in is turned down by
    // the second test.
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

// Maps the file, compares its ELF header with the one of the running program, then walks the
// dynamic symbol tables and ticks off the required names. A file without a usable section table is
// handed to ProbeSevenzipLibrary, which does load it.
bool CheckSevenzipLibraryFile(const QByteArray &path, QString *error)
{
    const QString name = QString::fromLocal8Bit(path);
    auto fail = [&](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Cannot load %1: %2").arg(name, file.errorString()));
    const qint64 size = file.size();
    // An empty file is not mapped; the null data then ends as "not a shared library".
    const uchar *data = size > 0 ? file.map(0, size) : nullptr;
    const auto notLibrary = [&] {
        return fail(
            QStringLiteral("Cannot load %1: not a shared library of this machine").arg(name));
    };
    // Every offset the file names is checked against its size before it is followed.
    const auto within = [size](quint64 offset, quint64 length) {
        // Subtracting avoids the overflow that offset + length could have. With a size of 1000,
        // offset 900 and length 200 fail, since 200 exceeds the remaining 100.
        return offset <= quint64(size) && length <= quint64(size) - offset;
    };
    // Our own header names the class, byte order and machine a library must have.
    ElfW(Ehdr) header;
    if (!data || !within(0, sizeof header))
        return notLibrary();
    std::memcpy(&header, data, sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0
        || header.e_ident[EI_CLASS] != __ehdr_start.e_ident[EI_CLASS]
        || header.e_ident[EI_DATA] != __ehdr_start.e_ident[EI_DATA] || header.e_type != ET_DYN
        || header.e_machine != __ehdr_start.e_machine)
        return notLibrary();
    if (header.e_shoff == 0 || header.e_shentsize != sizeof(ElfW(Shdr))
        || !within(header.e_shoff, quint64(header.e_shnum) * sizeof(ElfW(Shdr)))) {
        // No section table to read the names from: loading tells.
        SevenzipEntryPoints ignored;
        return ProbeSevenzipLibrary(path, ignored, error);
    }
    const auto section = [&](unsigned index) {
        ElfW(Shdr) found;
        // Copied out because an offset in the file need not be aligned for the struct. index must
        // be below e_shnum.
        std::memcpy(&found, data + header.e_shoff + index * sizeof found, sizeof found);
        return found;
    };
    constexpr int kRequired = int(std::size(kRequiredEntryPoints));
    bool exported[kRequired] = {};
    // Measured once: the library exports some 6,000 names, each compared with all of these.
    size_t requiredLengths[kRequired];
    for (int i = 0; i < kRequired; ++i)
        requiredLengths[i] = std::strlen(kRequiredEntryPoints[i]);
    for (unsigned index = 0; index < header.e_shnum; ++index) {
        const ElfW(Shdr) symbols = section(index);
        if (symbols.sh_type != SHT_DYNSYM)
            continue;
        // sh_link is the index of the string table that holds these symbols' names, so it is
        // checked before section() follows it.
        if (symbols.sh_entsize != sizeof(ElfW(Sym)) || symbols.sh_link >= header.e_shnum
            || !within(symbols.sh_offset, symbols.sh_size))
            return notLibrary();
        const ElfW(Shdr) strings = section(symbols.sh_link);
        if (!within(strings.sh_offset, strings.sh_size))
            return notLibrary();
        const char *text = reinterpret_cast<const char *>(data + strings.sh_offset);
        for (quint64 at = 0; at + sizeof(ElfW(Sym)) <= symbols.sh_size; at += sizeof(ElfW(Sym))) {
            ElfW(Sym) symbol;
            std::memcpy(&symbol, data + symbols.sh_offset + at, sizeof symbol);
            const unsigned char bind = ELF64_ST_BIND(symbol.st_info); // the same in both classes
            // Undefined symbols are imports and local ones cannot be found by dlsym, so neither
            // counts as exported.
            if (symbol.st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK)
                || symbol.st_name >= strings.sh_size)
                continue;
            const char *symbolName = text + symbol.st_name;
            // Bounded by the rest of the table, as the last name might lack its terminating zero.
            const size_t length = ::strnlen(symbolName, strings.sh_size - symbol.st_name);
            for (int i = 0; i < kRequired; ++i) {
                // Equal lengths are required because one name can begin another:
                // GetHandlerProperty and GetHandlerProperty2 are both in the list.
                if (!exported[i] && requiredLengths[i] == length
                    && std::memcmp(kRequiredEntryPoints[i], symbolName, length) == 0)
                    exported[i] = true;
            }
        }
    }
    for (int i = 0; i < kRequired; ++i) {
        if (!exported[i])
            return fail(QStringLiteral("%1 lacks the entry point %2")
                            .arg(name, QString::fromLatin1(kRequiredEntryPoints[i])));
    }
    if (error)
        error->clear();
    return true;
}

bool LoadSevenzipLibrary()
{
    LibraryState &state = State();
    // Held during the load itself, so a second thread waits for the result instead of loading too.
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
    // Read without the lock: a caller that got true from LoadSevenzipLibrary has passed through
    // the mutex after the entry points were written, and they do not change afterwards.
    return State().entryPoints;
}

BSTR SevenzipAllocString(const QString &text)
{
    // wchar_t has 32 bits here, so a character beyond the basic plane is one unit and not a
    // surrogate pair.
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
    // Of the types handled here a BSTR is the one that owns memory. The second test lets a variant
    // go out of scope when no library was loaded.
    if (value.vt == VT_BSTR && SevenzipLibrary().VariantClear)
        SevenzipLibrary().VariantClear(&value);
    // Resets the tag as well, so clearing the same variant twice frees nothing twice.
    value = PROPVARIANT();
}

} // namespace Archives
