#include "panel/exifthumbnail.h"

#include "panel/tzelvothreadrequest.h"

#include <QFile>

#include <libexif/exif-data.h>
#include <libexif/exif-loader.h>

#include <memory>

namespace {

// A SHORT or LONG tag's first value; 0 for a tag of any other format.
int numberOf(ExifEntry *entry, ExifByteOrder order)
{
    if (!entry || entry->components < 1 || !entry->data)
        return 0;
    if (entry->format == EXIF_FORMAT_SHORT && entry->size >= 2)
        return exif_get_short(entry->data, order);
    if (entry->format == EXIF_FORMAT_LONG && entry->size >= 4)
        return int(qMin<quint32>(exif_get_long(entry->data, order), 0x7fffffff));
    return 0;
}

} // namespace

bool ReadExifThumbnail(const QByteArray &path, TExifThumbnail &result)
{
    // The loader reads only up to the EXIF block; opening through the regular-file check first
    // keeps a FIFO named ".jpg" from holding the caller.
    TZelvoRegularFile file;
    if (!file.Open(path))
        return false;
    std::unique_ptr<ExifLoader, decltype(&exif_loader_unref)> loader(exif_loader_new(),
                                                                     &exif_loader_unref);
    if (!loader)
        return false;
    unsigned char buffer[4096];
    for (;;) {
        const qint64 n = file.Device().read(reinterpret_cast<char *>(buffer), sizeof buffer);
        if (n <= 0 || !exif_loader_write(loader.get(), buffer, unsigned(n)))
            break;
    }
    std::unique_ptr<ExifData, decltype(&exif_data_unref)> data(exif_loader_get_data(loader.get()),
                                                               &exif_data_unref);
    if (!data)
        return false;
    const ExifByteOrder order = exif_data_get_byte_order(data.get());
    TExifThumbnail answer;
    // libexif has already checked the small picture's offset and length against the block.
    if (data->data && data->size > 0)
        answer.Jpeg = QByteArray(reinterpret_cast<const char *>(data->data), int(data->size));
    if (ExifEntry *compression
        = exif_content_get_entry(data->ifd[EXIF_IFD_1], EXIF_TAG_COMPRESSION)) {
        if (numberOf(compression, order) != 6)
            answer.Jpeg.clear();
    }
    if (ExifEntry *entry
        = exif_content_get_entry(data->ifd[EXIF_IFD_EXIF], EXIF_TAG_PIXEL_X_DIMENSION))
        answer.PixelWidth = numberOf(entry, order);
    if (ExifEntry *entry
        = exif_content_get_entry(data->ifd[EXIF_IFD_EXIF], EXIF_TAG_PIXEL_Y_DIMENSION))
        answer.PixelHeight = numberOf(entry, order);
    if (ExifEntry *entry = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION)) {
        if (entry->format == EXIF_FORMAT_SHORT && entry->components >= 1)
            answer.Orientation = exif_get_short(entry->data, order);
    }
    result = std::move(answer);
    return true;
}
