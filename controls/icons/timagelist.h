#pragma once

#include <QColor>
#include <QImage>

#include <array>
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
    // Removes every image and every overlay assignment.
    void Clear();

    // The platform's image lists keep fifteen overlay slots, numbered 0 to 14 here.
    static constexpr int OverlayCount = 15;
    // Makes image imageIndex the overlay image of slot overlay; false (nothing changed) when
    // either is out of range.
    bool Overlay(int imageIndex, int overlay);
    // The index of the image in slot overlay, or -1 when the slot is empty or out of range.
    int OverlayImage(int overlay) const;

private:
    QImage fitted(const QImage &image) const;

    int fWidth;
    int fHeight;
    std::vector<QImage> fImages;
    std::array<int, OverlayCount> fOverlays;
};
