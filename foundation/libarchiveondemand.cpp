// libarchive, loaded when the first backup is made or read instead of when the program starts:
// with its own libraries (libxml2, nettle, acl, bz2) it is five libraries and about 3 million
// instructions of relocations that a start would pay for nothing. Each function the backup uses is
// defined here, in a namespace of its own (the program's other users of libarchive keep the real
// library's names), with libarchive's own signature, and calls the loaded library, so the program
// is not linked with it. When the library cannot be loaded, archive_read_new and archive_write_new
// return null, which the backup reports as an error; no other function is reached then.
#include "foundation/libarchiveondemand.h"

#include <archive.h>
#include <archive_entry.h>

#include <dlfcn.h>

#include <cstdio>
#include <mutex>

namespace {

void *libArchive()
{
    static void *handle = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        handle = ::dlopen("libarchive.so.13", RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            std::fprintf(stderr, "Cannot load libarchive: %s\n", ::dlerror());
    });
    return handle;
}

// The library's function of that name; the library is loaded already when this runs (every use
// follows a successful archive_read_new or archive_write_new).
template<typename Function>
Function real(const char *name)
{
    void *symbol = libArchive() ? ::dlsym(libArchive(), name) : nullptr;
    if (!symbol) {
        std::fprintf(stderr, "libarchive has no %s\n", name);
        std::abort();
    }
    return reinterpret_cast<Function>(symbol);
}

#define ZELVO_LIBARCHIVE(name)                                                                     \
    static const auto function = real<decltype(&::name)>(#name);                                   \
    return function

} // namespace

namespace ZelvoArchive {

struct archive *archive_read_new(void)
{
    if (!libArchive())
        return nullptr;
    ZELVO_LIBARCHIVE(archive_read_new)();
}
struct archive *archive_write_new(void)
{
    if (!libArchive())
        return nullptr;
    ZELVO_LIBARCHIVE(archive_write_new)();
}
int archive_read_support_format_zip(struct archive *a)
{
    ZELVO_LIBARCHIVE(archive_read_support_format_zip)(a);
}
int archive_read_open_filename(struct archive *a, const char *fileName, size_t blockSize)
{
    ZELVO_LIBARCHIVE(archive_read_open_filename)(a, fileName, blockSize);
}
int archive_read_open_memory(struct archive *a, const void *buffer, size_t size)
{
    ZELVO_LIBARCHIVE(archive_read_open_memory)(a, buffer, size);
}
int archive_read_next_header(struct archive *a, struct archive_entry **entry)
{
    ZELVO_LIBARCHIVE(archive_read_next_header)(a, entry);
}
la_ssize_t archive_read_data(struct archive *a, void *buffer, size_t size)
{
    ZELVO_LIBARCHIVE(archive_read_data)(a, buffer, size);
}
int archive_read_free(struct archive *a)
{
    ZELVO_LIBARCHIVE(archive_read_free)(a);
}
int archive_write_set_bytes_in_last_block(struct archive *a, int bytes)
{
    ZELVO_LIBARCHIVE(archive_write_set_bytes_in_last_block)(a, bytes);
}
int archive_write_set_format_zip(struct archive *a)
{
    ZELVO_LIBARCHIVE(archive_write_set_format_zip)(a);
}
int archive_write_zip_set_compression_deflate(struct archive *a)
{
    ZELVO_LIBARCHIVE(archive_write_zip_set_compression_deflate)(a);
}
int archive_write_open(struct archive *a,
                       void *clientData,
                       archive_open_callback *open,
                       archive_write_callback *write,
                       archive_close_callback *close)
{
    ZELVO_LIBARCHIVE(archive_write_open)(a, clientData, open, write, close);
}
int archive_write_header(struct archive *a, struct archive_entry *entry)
{
    ZELVO_LIBARCHIVE(archive_write_header)(a, entry);
}
la_ssize_t archive_write_data(struct archive *a, const void *buffer, size_t size)
{
    ZELVO_LIBARCHIVE(archive_write_data)(a, buffer, size);
}
int archive_write_close(struct archive *a)
{
    ZELVO_LIBARCHIVE(archive_write_close)(a);
}
int archive_write_free(struct archive *a)
{
    ZELVO_LIBARCHIVE(archive_write_free)(a);
}
const char *archive_error_string(struct archive *a)
{
    ZELVO_LIBARCHIVE(archive_error_string)(a);
}
struct archive_entry *archive_entry_new(void)
{
    ZELVO_LIBARCHIVE(archive_entry_new)();
}
void archive_entry_free(struct archive_entry *entry)
{
    ZELVO_LIBARCHIVE(archive_entry_free)(entry);
}
__LA_MODE_T archive_entry_filetype(struct archive_entry *entry)
{
    ZELVO_LIBARCHIVE(archive_entry_filetype)(entry);
}
const char *archive_entry_hardlink(struct archive_entry *entry)
{
    ZELVO_LIBARCHIVE(archive_entry_hardlink)(entry);
}
const char *archive_entry_pathname(struct archive_entry *entry)
{
    ZELVO_LIBARCHIVE(archive_entry_pathname)(entry);
}
const char *archive_entry_pathname_utf8(struct archive_entry *entry)
{
    ZELVO_LIBARCHIVE(archive_entry_pathname_utf8)(entry);
}
void archive_entry_set_filetype(struct archive_entry *entry, unsigned int type)
{
    ZELVO_LIBARCHIVE(archive_entry_set_filetype)(entry, type);
}
void archive_entry_set_mtime(struct archive_entry *entry, time_t seconds, long nanoseconds)
{
    ZELVO_LIBARCHIVE(archive_entry_set_mtime)(entry, seconds, nanoseconds);
}
void archive_entry_set_pathname_utf8(struct archive_entry *entry, const char *name)
{
    ZELVO_LIBARCHIVE(archive_entry_set_pathname_utf8)(entry, name);
}
void archive_entry_set_perm(struct archive_entry *entry, __LA_MODE_T mode)
{
    ZELVO_LIBARCHIVE(archive_entry_set_perm)(entry, mode);
}
void archive_entry_set_size(struct archive_entry *entry, la_int64_t size)
{
    ZELVO_LIBARCHIVE(archive_entry_set_size)(entry, size);
}

} // namespace ZelvoArchive
