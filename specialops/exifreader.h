#pragma once

#include <QByteArray>
#include <QString>

class TZelvoFileData;

// The EXIF reader of JPEG photographs: the first APP1 segment's IFD0, Exif IFD and IFD1 (when
// linked), read with every offset and count checked against the bytes the file holds. A file
// whose structure points outside itself, or back to an IFD already read, has no metadata; the
// caller's data is then unchanged. On success appends "exif.date" (when the photo holds a valid
// date), "exif.width", "exif.height", "exif.orientation" and "exif.type".
bool ReadExifFile(const QString &path, TZelvoFileData &data);
// The same over the first bytes of a file (everything an APP1 segment can reach).
bool ReadExifBytes(const QByteArray &bytes, TZelvoFileData &data);
