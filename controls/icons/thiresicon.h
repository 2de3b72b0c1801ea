#pragma once

#include <QImage>

class QPainter;
class QRect;

// An icon that draws at the real pixel size of its image, not at the system's icon size. It holds
// the decoded image (the "handle"); its size is worked out again whenever the image changes.
class THiResIcon
{
public:
    THiResIcon();
    explicit THiResIcon(const QImage &handle);

    QImage Handle() const { return fHandle; }
    void SetHandle(const QImage &handle);
    bool Empty() const { return fHandle.isNull(); }

    // The width of the image, taken as both width and height; the system's icon size (32) while
    // the icon holds no image.
    int GetWidth();
    int GetHeight();

    // Draws the icon at the rectangle's top-left corner at its own size, not stretched.
    void Draw(QPainter &canvas, const QRect &rect);

private:
    void Changed() { fIconChanged = true; }
    void UpdateIconSize();

    int fHeight = 32;
    int fWidth = 32;
    bool fIconChanged = false;
    QImage fHandle;
};
