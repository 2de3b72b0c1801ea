#pragma once

#include <QByteArray>
#include <QImage>

#include <memory>

class THiResIcon;

// The first 12 bytes of an icon group entry: what the group says about one image.
struct TIconResInfo
{
    quint8 Width = 0; // 0 means 256
    quint8 Height = 0;
    quint8 ColorCount = 0;
    quint8 Reserved = 0;
    quint16 Planes = 0;
    quint16 BitCount = 0;
    quint32 BytesInRes = 0;
};

// One image of an icon: what the group entry says about it and its data as the library stores it.
// The data is decoded only when the image is first drawn (GetHandle); the icon object made from it
// belongs to the image.
class TIconImage
{
public:
    TIconImage(const TIconResInfo &info, const QByteArray &iconData);
    virtual ~TIconImage();

    TIconImage(const TIconImage &) = delete;
    TIconImage &operator=(const TIconImage &) = delete;

    // The decoded image, made on first call; a null image when the data does not decode.
    virtual QImage GetHandle();
    // The icon object of the image, made on first call. Owned by the image: never null.
    virtual THiResIcon *GetIcon();
    virtual std::unique_ptr<TIconImage> CreateCopy() const;

    const TIconResInfo &Info() const { return fInfo; }
    int Size() const { return fInfo.Width; }
    const QByteArray &IconData() const { return fIconData; }

protected:
    // Decodes the data at the width and height of the entry.
    virtual QImage MakeHandle() const;

    QImage fHandle;
    bool fHandleMade = false;
    TIconResInfo fInfo;
    QByteArray fIconData;
    std::unique_ptr<THiResIcon> fIcon;
};
