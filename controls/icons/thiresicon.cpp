/*
 * Holds an image and draws it at its own size. The size is worked out lazily: a new image only
 * raises a flag, and the getters and Draw bring the size up to date before using it.
 */
#include "controls/icons/thiresicon.h"

#include <QPainter>

THiResIcon::THiResIcon() = default;

THiResIcon::THiResIcon(const QImage &handle)
    : fHandle(handle)
{
    Changed();
}

void THiResIcon::SetHandle(const QImage &handle)
{
    fHandle = handle;
    Changed();
}

void THiResIcon::UpdateIconSize()
{
    // A default icon starts with the flag down and so keeps 32.
    if (!fIconChanged)
        return;
    fIconChanged = false;
    if (fHandle.isNull())
        return;
    fWidth = fHandle.width();
    fHeight = fHandle.width();
}

int THiResIcon::GetWidth()
{
    UpdateIconSize();
    return fWidth;
}

int THiResIcon::GetHeight()
{
    UpdateIconSize();
    return fHeight;
}

void THiResIcon::Draw(QPainter &canvas, const QRect &rect)
{
    UpdateIconSize();
    if (fHandle.isNull())
        return;
    canvas.drawImage(QRect(rect.topLeft(), QSize(fWidth, fHeight)), fHandle);
}
