/*
 * Gives the settings backup its own set of libarchive calls for writing a zip and for reading one
 * back from a file or from memory. Either way a new handle goes through format setup, open, header
 * and data calls in that order and is freed at the end. The names equal the global ones from
 * archive.h, so callers qualify them with the namespace; under a using directive an unqualified
 * call would be ambiguous.
 */
#pragma once

// The libarchive functions the settings backup uses, loaded at the first backup instead of at
// start-up (libarchiveondemand.cpp). Same signatures as libarchive's own; archive_read_new and
// archive_write_new answer null when the library cannot be loaded.

#include <archive.h>
#include <archive_entry.h>

namespace ZelvoArchive {

struct archive *archive_read_new(void);
struct archive *archive_write_new(void);
int archive_read_support_format_zip(struct archive *a);
int archive_read_open_filename(struct archive *a, const char *fileName, size_t blockSize);
// libarchive reads straight from buffer without copying it, so the buffer must outlive the last
// read on the handle.
int archive_read_open_memory(struct archive *a, const void *buffer, size_t size);
int archive_read_next_header(struct archive *a, struct archive_entry **entry);
// Zero marks the end of the entry, a negative result an error.
la_ssize_t archive_read_data(struct archive *a, void *buffer, size_t size);
int archive_read_free(struct archive *a);
int archive_write_set_bytes_in_last_block(struct archive *a, int bytes);
int archive_write_set_format_zip(struct archive *a);
// Call it after archive_write_set_format_zip: it sets an option of the zip writer.
int archive_write_zip_set_compression_deflate(struct archive *a);
int archive_write_open(struct archive *a,
                       void *clientData,
                       archive_open_callback *open,
                       archive_write_callback *write,
                       archive_close_callback *close);
int archive_write_header(struct archive *a, struct archive_entry *entry);
la_ssize_t archive_write_data(struct archive *a, const void *buffer, size_t size);
int archive_write_close(struct archive *a);
int archive_write_free(struct archive *a);
const char *archive_error_string(struct archive *a);
struct archive_entry *archive_entry_new(void);
void archive_entry_free(struct archive_entry *entry);
__LA_MODE_T archive_entry_filetype(struct archive_entry *entry);
const char *archive_entry_hardlink(struct archive_entry *entry);
const char *archive_entry_pathname(struct archive_entry *entry);
const char *archive_entry_pathname_utf8(struct archive_entry *entry);
void archive_entry_set_filetype(struct archive_entry *entry, unsigned int type);
void archive_entry_set_mtime(struct archive_entry *entry, time_t seconds, long nanoseconds);
void archive_entry_set_pathname_utf8(struct archive_entry *entry, const char *name);
void archive_entry_set_perm(struct archive_entry *entry, __LA_MODE_T mode);
void archive_entry_set_size(struct archive_entry *entry, la_int64_t size);

} // namespace ZelvoArchive
