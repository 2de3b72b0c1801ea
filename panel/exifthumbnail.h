#pragma once

#include <QByteArray>

// What a JPEG's EXIF block says about its embedded small picture: the small picture's JPEG bytes
// (empty when there is none, or when the block says it is stored in another compression than
// JPEG), the photo's pixel size from the EXIF sub-block (-1 where the tag is missing, 0 where its
// value is no number) and its orientation (1 when not given).
struct TExifThumbnail
{
    QByteArray Jpeg;
    int PixelWidth = -1;
    int PixelHeight = -1;
    int Orientation = 1;
};

// Reads the EXIF block of the file at path (bytes). False when the file is no regular file or has
// no EXIF block; the rest of result is then untouched. Reads only the file's head. Any thread.
bool ReadExifThumbnail(const QByteArray &path, TExifThumbnail &result);
