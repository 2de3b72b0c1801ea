/*
 * Turns a drag of a splitter lying inside a frame into that frame's new size. CalcMaxSize finds
 * the room the frame may take, CalcSplitSize turns a mouse position into a size and a line offset,
 * LineRect places the line by fSplit, and UpdateControlSize applies fNewSize and lays out the
 * panel again.
 */
#include "controls/ttoolsplitter.h"

#include <QLayout>

TToolSplitter::TToolSplitter(QWidget *parent)
    : TWinSplitter(parent)
{}

QWidget *TToolSplitter::FindControl()
{
    return fFrame ? fFrame.data() : parentWidget();
}

void TToolSplitter::CalcMaxSize()
{
    QWidget *host = fControl ? fControl->parentWidget() : nullptr;
    if (!host)
        return;
    const auto across = [](TAlign align) {
        return align == alLeft || align == alRight || align == alCustom;
    };
    const bool horizontal = across(Align());
    // The room the frame's parent leaves after its other edge-aligned children.
    int room = (horizontal ? host->width() : host->height()) - MinSize();
    for (QObject *child : host->children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        // Windows parented to the host float above it and take up none of its room.
        if (!widget || widget == fControl || widget->isWindow())
            continue;
        const TAlign align = WidgetAlign(widget);
        if (horizontal && across(align) && !widget->isHidden())
            room -= widget->width();
        else if (!horizontal && (align == alTop || align == alBottom))
            room -= widget->height();
    }
    // A host 800 wide with a MinSize of 30 and another left-aligned child of 200 leaves 570.
    fMaxSize = room;
}

void TToolSplitter::CalcSplitSize(int x, int y, int &newSize, int &split)
{
    const TAlign align = Align();
    const bool horizontal = align == alLeft || align == alRight || align == alCustom;
    split = horizontal ? x - fDownPos.x() : y - fDownPos.y();
    // The frame lies on the other side of its splitter: the signs run the other way.
    int size = 0;
    switch (align) {
    case alTop:
        size = fDownSize.height() - split;
        break;
    case alBottom:
        size = fDownSize.height() + split;
        break;
    case alLeft:
    case alCustom:
        size = fDownSize.width() - split;
        break;
    case alRight:
        size = fDownSize.width() + split;
        break;
    default:
        break;
    }
    newSize = ClampSize(size);
    // The line stops where the size stops. With alTop, a height of 200 dragged up by 30 asks for
    // 230; if ClampSize allows 210, split goes from -30 to -10.
    if (newSize != size) {
        if (align == alTop || align == alLeft || align == alCustom)
            split += size - newSize;
        else
            split += newSize - size;
    }
}

QRect TToolSplitter::LineRect() const
{
    QWidget *host = fControl ? fControl->parentWidget() : nullptr;
    // The splitter may lie deeper than a direct child of the host, so its corner is mapped.
    const QPoint topLeft = host ? mapTo(host, QPoint(0, 0)) : pos();
    const bool horizontal = Align() == alLeft || Align() == alRight || Align() == alCustom;
    return QRect(topLeft, size()).translated(horizontal ? QPoint(fSplit, 0) : QPoint(0, fSplit));
}

void TToolSplitter::UpdateControlSize()
{
    if (fNewSize == fOldSize || !fControl)
        return;
    QRect bounds = fControl->geometry();
    switch (Align()) {
    case alTop:
        // The bottom edge stays put: top 300 and height 200 resized to 230 give top 270, still
        // ending at 500.
        bounds.setTop(bounds.top() + bounds.height() - fNewSize);
        bounds.setHeight(fNewSize);
        break;
    case alBottom:
        bounds.setHeight(fNewSize);
        break;
    case alLeft:
        bounds.setLeft(bounds.left() + bounds.width() - fNewSize);
        bounds.setWidth(fNewSize);
        break;
    case alRight:
        bounds.setWidth(fNewSize);
        break;
    default:
        break;
    }
    fControl->setGeometry(bounds);
    // The panel's layout takes the frame's size as given: the list gets the rest at once.
    if (QWidget *host = fControl->parentWidget(); host && host->layout()) {
        // Without this, a box layout given its old rectangle again would skip the work.
        host->layout()->invalidate();
        host->layout()->setGeometry(host->contentsRect());
    }
    update();
    emit OnMoved(this);
    fOldSize = fNewSize;
}
