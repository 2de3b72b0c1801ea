#include "controls/icons/timagelist.h"

#include <QIconEngine>
#include <QPainter>

// One image of a list: made, or still to be made by its maker. Shared with the icons given out
// for it, so that they outlive the list.
struct TImageList::TEntry
{
    int Width;
    int Height;
    std::function<QImage()> Maker; // set while the image is not made
    QImage Made;

    const QImage &Image()
    {
        if (Maker) {
            // Taken out first, so that the maker runs once whatever it does.
            const std::function<QImage()> maker = std::move(Maker);
            Maker = nullptr;
            Made = Fitted(maker(), Width, Height);
        }
        return Made;
    }

    static QImage Fitted(const QImage &image, int width, int height)
    {
        QImage result = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (result.isNull()) {
            result = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
            result.fill(Qt::transparent);
        } else if (result.width() != width || result.height() != height) {
            result = result.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        return result;
    }
};

namespace {

// An icon whose picture is made on first paint; it then draws exactly as an icon made from the
// finished image would (the disabled and selected looks included), by handing every request on
// to such an icon. Sizes are answered from the list's size without making the picture.
class TDeferredIconEngine final : public QIconEngine
{
public:
    explicit TDeferredIconEngine(std::shared_ptr<TImageList::TEntry> entry)
        : fEntry(std::move(entry))
    {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        made().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return made().pixmap(size, 1.0, mode, state);
    }
    QPixmap
    scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // size is in device pixels already; the icon asked scales it again.
        if (scale <= 0)
            scale = 1.0;
        return made().pixmap(size / scale, scale, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        // As an icon of one pixmap answers: its size, shrunk to fit.
        QSize own(fEntry->Width, fEntry->Height);
        if (own.width() > size.width() || own.height() > size.height())
            own.scale(size, Qt::KeepAspectRatio);
        return own;
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return made().availableSizes(mode, state);
    }
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("zelvo-deferred"); }
    QIconEngine *clone() const override
    {
        auto *copy = new TDeferredIconEngine(fEntry);
        copy->fIcon = fIcon;
        return copy;
    }

private:
    const QIcon &made()
    {
        if (fIcon.isNull())
            fIcon = QIcon(QPixmap::fromImage(fEntry->Image()));
        return fIcon;
    }

    std::shared_ptr<TImageList::TEntry> fEntry;
    QIcon fIcon;
};

} // namespace

TImageList::TImageList(int width, int height, int capacity)
    : fWidth(width)
    , fHeight(height)
{
    fImages.reserve(size_t(std::max(capacity, 0)));
    fOverlays.fill(-1);
}

TImageList::~TImageList() = default;

int TImageList::Add(const QImage &image)
{
    auto entry = std::make_shared<TEntry>(TEntry{fWidth, fHeight, {}, {}});
    entry->Made = TEntry::Fitted(image, fWidth, fHeight);
    fImages.push_back(std::move(entry));
    return Count() - 1;
}

int TImageList::AddDeferred(std::function<QImage()> maker)
{
    if (!maker)
        return Add(QImage());
    fImages.push_back(std::make_shared<TEntry>(TEntry{fWidth, fHeight, std::move(maker), {}}));
    return Count() - 1;
}

int TImageList::AddMasked(const QImage &image, const QColor &maskColor)
{
    QImage masked = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = maskColor.rgb() & 0x00FFFFFF;
    for (int y = 0; y < masked.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(masked.scanLine(y));
        for (int x = 0; x < masked.width(); ++x) {
            if ((line[x] & 0x00FFFFFF) == key)
                line[x] = 0;
        }
    }
    return Add(masked);
}

QImage TImageList::Image(int index) const
{
    if (index < 0 || index >= Count())
        return {};
    return fImages[size_t(index)]->Image();
}

QIcon TImageList::Icon(int index) const
{
    if (index < 0 || index >= Count())
        return {};
    const std::shared_ptr<TEntry> &entry = fImages[size_t(index)];
    if (!entry->Maker)
        return QIcon(QPixmap::fromImage(entry->Made));
    return QIcon(new TDeferredIconEngine(entry));
}

bool TImageList::IsMade(int index) const
{
    return index >= 0 && index < Count() && !fImages[size_t(index)]->Maker;
}

void TImageList::Draw(QPainter &painter, int x, int y, int index) const
{
    if (index < 0 || index >= Count())
        return;
    painter.drawImage(QPoint(x, y), fImages[size_t(index)]->Image());
}

void TImageList::Clear()
{
    fImages.clear();
    fOverlays.fill(-1);
}

bool TImageList::Overlay(int imageIndex, int overlay)
{
    if (imageIndex < 0 || imageIndex >= Count() || overlay < 0 || overlay >= OverlayCount)
        return false;
    fOverlays[size_t(overlay)] = imageIndex;
    return true;
}

int TImageList::OverlayImage(int overlay) const
{
    if (overlay < 0 || overlay >= OverlayCount)
        return -1;
    return fOverlays[size_t(overlay)];
}
