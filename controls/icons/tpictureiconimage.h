#pragma once

#include "controls/icons/ticonimage.h"

#include <QString>

// One size of a picture of the built-in artwork (an SVG or PNG file): made at its size when it is
// first drawn, as a 32-bit image with alpha, or taken from the drawings kept by GlobalIconCache.
class TPictureIconImage : public TIconImage
{
public:
    TPictureIconImage(const QString &fileName, int size);

    std::unique_ptr<TIconImage> CreateCopy() const override;
    QString FileName() const { return fFileName; }
    // The key its drawing at size pixels is kept under in the icon cache; empty when the picture
    // cannot be read. A file's key is made from its bytes as they are now.
    static QByteArray CacheKey(const QString &fileName, int size);

protected:
    QImage MakeHandle() const override;

private:
    QImage draw(int size) const;

    QString fFileName;
};
