#include "specialops/sfxpatch.h"

#include "specialops/sfxstub/sfxlayout.h"

#include <QtEndian>

namespace sfxpatch {

namespace {

// The icon directory: 6 bytes, then 16 bytes per image (its size at 8, its offset at 12).
constexpr qsizetype kIconHeader = 6;
constexpr qsizetype kIconEntry = 16;
// The two images of a full 16-colour icon file: 16 x 16 (296 bytes) and 32 x 32 (744 bytes).
constexpr qsizetype kSmallImage = 296;
constexpr qsizetype kLargeImage = 744;

quint32 le32At(const QByteArray &bytes, qsizetype at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

quint16 le16At(const QByteArray &bytes, qsizetype at)
{
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

} // namespace

QByteArray FieldBytes(const QString &text, qsizetype width)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.size() > width) {
        qsizetype cut = width;
        // Never half a character: back to the first byte of the one that would be cut.
        while (cut > 0 && (uchar(bytes.at(cut)) & 0xc0) == 0x80)
            --cut;
        bytes.truncate(cut);
    }
    return bytes.leftJustified(width, ' ');
}

qsizetype FindField(const QByteArray &stub, QByteArrayView marker, qsizetype width)
{
    const qsizetype at = stub.indexOf(marker);
    // The first occurrence decides; one too near the end to hold the field is no field.
    return at >= 0 && at <= stub.size() - width ? at : -1;
}

bool WriteField(
    QByteArray &stub, QByteArrayView marker, const QString &text, qsizetype width, bool zeroEnd)
{
    const qsizetype fieldWidth = width + (zeroEnd ? 1 : 0);
    const qsizetype at = FindField(stub, marker, fieldWidth);
    if (at < 0)
        return false;
    QByteArray bytes = FieldBytes(text, width);
    if (zeroEnd)
        bytes.append('\0');
    stub.replace(at, bytes.size(), bytes);
    return true;
}

QString ActionText(bool autorun,
                   bool autostart,
                   const QString &autorunFile,
                   bool readme,
                   bool currentFolder,
                   const QString &folder)
{
    if (autorun)
        return (autostart ? QStringLiteral("&@") : QStringLiteral("@@")) + autorunFile;
    return (readme ? QStringLiteral("%$") : QStringLiteral("%%"))
           + (currentFolder ? QString() : folder);
}

TIconResult ReplaceIcon(QByteArray &stub, const QByteArray &icon)
{
    using namespace sfxlayout;
    QByteArray name;
    for (const char c : QByteArrayView(kIconName))
        name.append(c).append('\0'); // UTF-16 LE
    const qsizetype nameAt = stub.indexOf(name, qsizetype(kIconNameSearchStart));
    if (nameAt < 0)
        return TIconResult::NoSlot;
    const qsizetype size = icon.size();
    if (size > qsizetype(kIconFileLimit) || size < kIconHeader + kIconEntry)
        return TIconResult::Refused;
    // Reserved 0, type 1 (an icon), at least one image that lies inside the file.
    if (le16At(icon, 0) != 0 || le16At(icon, 2) != 1 || le16At(icon, 4) < 1)
        return TIconResult::Refused;
    const quint32 imageSize = le32At(icon, kIconHeader + 8);
    const quint32 imageOffset = le32At(icon, kIconHeader + 12);
    if (imageOffset < quint32(kIconHeader + kIconEntry) || imageOffset >= quint32(size)
        || imageSize > quint32(size) - imageOffset)
        return TIconResult::Refused;
    QByteArray data = icon.mid(qsizetype(imageOffset));
    // The full file holds the 16-pixel image first, the stub's slot the 32-pixel one.
    if (size == qsizetype(kIconFileLimit) && data.size() >= kSmallImage + kLargeImage
        && uchar(data.at(4)) == 16)
        data = data.mid(kSmallImage, kLargeImage) + data.left(kSmallImage)
               + data.mid(kSmallImage + kLargeImage);
    if (size < qsizetype(kIconFileLimit))
        data.append(QByteArray(2, '\0'));
    const qsizetype dataAt = nameAt + qsizetype(kIconDataAfterName);
    if (dataAt > stub.size() || data.size() > stub.size() - dataAt)
        return TIconResult::Refused;
    stub.replace(dataAt, data.size(), data);
    return TIconResult::Replaced;
}

} // namespace sfxpatch
