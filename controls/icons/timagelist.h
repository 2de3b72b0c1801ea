#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QPainter;

// A list of square images of one size, addressed by index, that controls draw from: the stand-in
// for the platform's image list (32-bit colour with a mask, that is with alpha). Images of
// another size are scaled to the list's size when added.
//
// An image may be added deferred: its index is given at once and the picture is made when it is
// first drawn or asked for, so that a list of many pictures costs only what is shown. Main
// thread only.
class TImageList
{
public:
    TImageList(int width, int height, int capacity = 0);
    ~TImageList();

    int Width() const { return fWidth; }
    int Height() const { return fHeight; }
    int Count() const { return int(fImages.size()); }

    // Appends the image and answers its index.
    int Add(const QImage &image);
    // Appends an image that maker makes on first use (Image, Draw, or painting an Icon); the
    // result is fitted as Add fits it, so a null image becomes a transparent one.
    int AddDeferred(std::function<QImage()> maker);
    // Appends the image with every pixel of the mask colour transparent.
    int AddMasked(const QImage &image, const QColor &maskColor);
    // The image at index, or a null image for an index out of range.
    QImage Image(int index) const;
    // The image at index as an icon; a deferred image is made only when the icon is painted. The
    // icon stays usable after the list is cleared or gone. A null icon for an index out of range.
    QIcon Icon(int index) const;
    // True once the image at index has been made (always for one not added deferred).
    bool IsMade(int index) const;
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

    struct TEntry;

private:
    std::vector<std::shared_ptr<TEntry>> fImages;
    int fWidth;
    int fHeight;
    std::array<int, OverlayCount> fOverlays;
};
