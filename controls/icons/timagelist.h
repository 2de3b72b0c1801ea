#pragma once

#include <QColor>
#include <QImage>

#include <vector>

class QPainter;

// A list of square images of one size, addressed by index, that controls draw from: the stand-in
// for the platform's image list (32-bit colour with a mask, that is with alpha). Images of
// another size are scaled to the list's size when added.
class TImageList
{
public:
    TImageList(int width, int height, int capacity = 0);

    int Width() const { return fWidth; }
    int Height() const { return fHeight; }
    int Count() const { return int(fImages.size()); }

    // Appends the image and answers its index.
    int Add(const QImage &image);
    // Appends the image with every pixel of the mask colour transparent.
    int AddMasked(const QImage &image, const QColor &maskColor);
    // The image at index, or a null image for an index out of range.
    QImage Image(int index) const;
    void Draw(QPainter &painter, int x, int y, int index) const;
    void Clear() { fImages.clear(); }

private:
    QImage fitted(const QImage &image) const;

    int fWidth;
    int fHeight;
    std::vector<QImage> fImages;
};
