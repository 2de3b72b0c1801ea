/*
 * Decodes picture files into images, preview thumbnails and a viewer frame. The frame, the direct
 * graphic and the background job are separate entries: the last two both end in DecodePicture,
 * which reads SVG through a renderer and other formats through QImageReader, while the thumbnail
 * comes only from the JPEG embedded in a file's EXIF data. Failures travel as a null image, with a
 * reason in words where the caller gave a place for it. RegisterImageViewer sets the decoder's
 * memory limit and enters the bitmap viewer class in the registry.
 */
#include "viewers/tzelvoimageviewer.h"

#include "controls/icons/bitmaptools.h"
#include "controls/icons/tzelvoiconlibrary.h"
#include "filesystem/tzelvofile.h"
#include "foundation/languages.h"
#include "foundation/pathhelpers.h"
#include "panel/exifthumbnail.h"
#include "panel/tzelvothreadrequest.h"
#include "viewers/itemfetch.h"
#include "viewers/timageviewerframe.h"
#include "viewers/tzelvoviewers.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPointer>
#include <QSvgRenderer>
#include <QTransform>

#include <cmath>

namespace {

// WMF and EMF have no decoder here, so they are not offered.
const QString kFrameExtensions = QStringLiteral(".png;.jpg;.jpeg;.bmp;.ico;.svg");
const QString kThumbExtensions = QStringLiteral(".jpg;.jpeg;.jif");
// An SVG file larger than this is no drawing anybody means to look at.
constexpr qint64 kMaxSvgBytes = 32 * 1024 * 1024;

// Gives -1 when there is no icon library, so commands can still be listed without it.
int pictureIconIndex(const char *name)
{
    TZelvoIconLibrary *icons = GlobalIconLibrary();
    return icons ? icons->GetImageListIndex(QString::fromLatin1(name)) : -1;
}

QImage renderSvg(TZelvoRegularFile &file)
{
    // The size is checked before readAll, so an oversized file is refused without being loaded
    // into memory.
    if (file.Device().size() > kMaxSvgBytes)
        return {};
    QSvgRenderer renderer;
    if (!renderer.load(file.Device().readAll()) || !renderer.isValid())
        return {};
    const QSize own = renderer.defaultSize();
    // An empty default size is refused here because both sides are divisors below.
    if (own.isEmpty())
        return {};
    // The 1.0 keeps small drawings at their own size; larger ones shrink by one factor for both
    // sides, so the proportions stay. A drawing twice kMaxSvgSide wide and less high gets 0.5.
    const double scale = std::min({double(TZelvoBitmapViewer::kMaxSvgSide) / own.width(),
                                   double(TZelvoBitmapViewer::kMaxSvgSide) / own.height(),
                                   1.0});
    // A very thin drawing could round to 0 on its short side, which would make a null image; at
    // least one pixel is kept.
    const int width = std::max(1, int(std::lround(own.width() * scale)));
    const int height = std::max(1, int(std::lround(own.height() * scale)));
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // The drawing ends one pixel short of the right and bottom edges, which stay white.
    renderer.render(&painter, QRectF(0, 0, width - 1, height - 1));
    return image;
}

// Turns a picture as an EXIF orientation (1..8) says: mirror or flip first, then a quarter turn.
QImage oriented(const QImage &image, int orientation)
{
    // Orientation 3, a half turn, is mirror and flip together. Orientation 5 flips and then turns
    // 90 degrees clockwise, which swaps x and y; 7 mirrors before the same turn. Values outside
    // 2..8 leave the picture as it is.
    const bool mirror = orientation == 2 || orientation == 3 || orientation == 7;
    const bool flip = orientation == 3 || orientation == 4 || orientation == 5;
    QImage result = (mirror || flip) ? image.mirrored(mirror, flip) : image;
    if (orientation == 5 || orientation == 6 || orientation == 7)
        result = result.transformed(QTransform().rotate(90));
    else if (orientation == 8)
        result = result.transformed(QTransform().rotate(270));
    return result;
}

} // namespace

QString TZelvoImageViewer::CannotShowText(const TZelvoFile *item, const QString &why)
{
    // Both values go into one arg call, so a "%2" inside a file name is not taken for a
    // placeholder.
    return QStringLiteral("\"%1\" cannot be shown: %2")
        .arg(ItemCaptionName(item), why.isEmpty() ? QStringLiteral("it is no picture") : why);
}

QWidget *TZelvoImageViewer::CreateViewFrame(QWidget *)
{
    QImage picture;
    QSize fullSize;
    QString why;
    // Two outcomes are kept apart: false marks the fetch as cancelled and sets no failure text,
    // while true with a null picture means the load failed and why may say how.
    if (!TImageViewerFrame::LoadPicture(
            this, nullptr, picture, TImageViewerFrame::FitBound(), &fullSize, &why)) {
        SetFetchCancelled();
        return nullptr;
    }
    if (picture.isNull()) {
        if (Item())
            SetFailureText(CannotShowText(Item(), why));
        return nullptr;
    }
    // No owner: the window reparents it and Close frees it.
    auto *frame = new TImageViewerFrame;
    frame->SetViewer(this);
    frame->SetPicture(picture, fullSize);
    // Sized by fullSize and not by the picture, which may have been decoded smaller to fit the
    // bound.
    frame->resize(fullSize);
    return frame;
}

// Commands are numbered from 0 without gaps, and false marks an index past the last one, with the
// output arguments left untouched.
bool TZelvoImageViewer::GetCommand(
    int index, QWidget *frame, QString &commandStr, int &imageIndex, std::function<void()> &event)
{
    // The events may run after the frame is deleted; the QPointer is then null and the command
    // does nothing. The same holds when the widget is of another class.
    QPointer<TImageViewerFrame> view = qobject_cast<TImageViewerFrame *>(frame);
    const auto run = [view](void (TImageViewerFrame::*action)()) {
        return [view, action] {
            if (view)
                (view.data()->*action)();
        };
    };
    switch (index) {
    case 0:
        commandStr = GetLangText(40240);
        imageIndex = pictureIconIndex("Smallgrayleft");
        event = run(&TImageViewerFrame::Previous);
        return true;
    case 1:
        commandStr = GetLangText(40239);
        imageIndex = pictureIconIndex("Smallgrayright");
        event = run(&TImageViewerFrame::Next);
        return true;
    case 2:
        commandStr = GetLangText(40578);
        imageIndex = pictureIconIndex("Smallgraysearch");
        event = run(&TImageViewerFrame::ToggleFit);
        return true;
    case 3:
        commandStr = GetLangText(40579);
        imageIndex = pictureIconIndex("Smallgraycheck2");
        event = run(&TImageViewerFrame::Open);
        return true;
    case 4:
        commandStr = QStringLiteral("Delete");
        imageIndex = pictureIconIndex("Smallgrayminus");
        event = run(&TImageViewerFrame::Delete);
        return true;
    case 5:
        commandStr = GetLangText(30130);
        imageIndex = pictureIconIndex("Smallgrayclose");
        event = run(&TImageViewerFrame::Close);
        return true;
    default:
        return false;
    }
}

TZelvoBitmapViewer::TZelvoBitmapViewer(TZelvoFolder *folder, TZelvoFile *item)
    : TZelvoImageViewer(folder, item, NeedsDownload())
{}

// The filter only decides whether to answer at all. The answer may hold more than was asked for: a
// ".jpg" asked about with vcThumb alone still reports vcFrame and vcGraphic.
TZelvoViewerCapabilities TZelvoBitmapViewer::CanView(const TZelvoFile *item,
                                                     TZelvoViewerCapabilities filter)
{
    if (!item || item->IsFolder()
        || !(filter.Contains(vcFrame) || filter.Contains(vcGraphic) || filter.Contains(vcThumb)))
        return {};
    const QString ext = item->GetExtension();
    TZelvoViewerCapabilities answer;
    if (IsExtInList(ext, kFrameExtensions) || IsExtInList(ext, GraphicFileExtensions()))
        answer |= {vcFrame, vcGraphic};
    if (IsExtInList(ext, kThumbExtensions))
        answer |= {vcFrame, vcGraphic, vcThumb};
    return answer;
}

QImage TZelvoBitmapViewer::CreateViewGraphic()
{
    return DecodePicture(FileName());
}

std::function<QImage(QSize *fullSize, QString *why)>
TZelvoBitmapViewer::GraphicJob(QSize bound) const
{
    // Path and bound are copied and the viewer itself is not captured, so the job does not depend
    // on the viewer still existing when it runs.
    return [path = FileName(), bound](QSize *fullSize, QString *why) {
        return DecodePicture(path, bound, fullSize, why);
    };
}

QImage TZelvoBitmapViewer::CreateViewThumb(int &imageWidth, int &imageHeight)
{
    return DecodeThumb(FileName(), imageWidth, imageHeight);
}

QImage
TZelvoBitmapViewer::DecodePicture(const QString &path, QSize bound, QSize *fullSize, QString *why)
{
    const auto fail = [why](const QString &reason) {
        if (why)
            *why = reason;
        return QImage();
    };
    if (path.isEmpty())
        return fail(QStringLiteral("there is no file to read"));
    TZelvoRegularFile file;
    if (!file.Open(QFile::encodeName(path)))
        return fail(QStringLiteral("the file cannot be read"));
    QImage image;
    // SVG is chosen by the file name, unlike the formats below. The bound plays no part here, and
    // fullSize is the rendered size after any shrinking.
    if (IsExtInList(QFileInfo(path).suffix(), QStringLiteral(".svg"))) {
        image = renderSvg(file);
        if (fullSize)
            *fullSize = image.size();
        return image.isNull() ? fail(QStringLiteral("it is no drawing that can be read")) : image;
    }
    QImageReader reader(&file.Device());
    // The content decides: a PNG named ".jpg" shows.
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    // This is the stored size, before the automatic turn; it is invalid when the format cannot
    // tell it without decoding.
    const QSize own = reader.size();
    int shift = 0;
    if (bound.isValid() && own.isValid() && reader.supportsOption(QImageIOHandler::ScaledSize)) {
        // A JPEG decodes at 1/2, 1/4 or 1/8 for a fraction of the work and memory; asked for
        // exactly that size, no second scaling follows.
        const int want = std::max(bound.width(), bound.height());
        const int longer = std::max(own.width(), own.height());
        // Halves as long as the next step, rounded up, still covers the longer side wanted. For
        // 4000 x 3000 and a bound of 1000 x 800: 2000 and 1000 pass, 500 does not, so shift is 2
        // and the decode is 1000 x 750.
        while (shift < 3 && (longer + (2 << shift) - 1) / (2 << shift) >= want)
            ++shift;
        if (shift > 0) {
            const int step = 1 << shift;
            reader.setScaledSize(
                QSize((own.width() + step - 1) / step, (own.height() + step - 1) / step));
        }
    }
    image = reader.read();
    if (image.isNull()) {
        if (reader.error() == QImageReader::UnsupportedFormatError)
            return fail(QStringLiteral("it is no picture in a format this viewer reads"));
        // Estimates four bytes a pixel against the limit given to QImageReader, to name size as
        // the cause in place of a general read error. The qint64 keeps the product from
        // overflowing int.
        if (own.isValid()
            && qint64(own.width()) * own.height() * 4 > qint64(kAllocationLimitMB) * 1024 * 1024)
            return fail(QStringLiteral("the picture is too large (%1 x %2 pixels)")
                            .arg(own.width())
                            .arg(own.height()));
        return fail(
            QStringLiteral("its picture data cannot be read (%1)").arg(reader.errorString()));
    }
    // An unscaled image already has its full, upright size. For a scaled one the stored size is
    // used, swapped when the shape changed: 4000 x 3000 decoded to 750 x 1000 gives 3000 x 4000.
    if (fullSize) {
        // Upright as the picture: a quarter turn swaps the sides.
        const bool turned
            = shift > 0 ? (image.width() < image.height()) != (own.width() < own.height()) : false;
        *fullSize = shift == 0 ? image.size() : turned ? own.transposed() : own;
    }
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                         : QImage::Format_RGB32);
}

// Reports the full picture's size beside the small image. On failure the result is null and both
// sizes stay unchanged.
QImage TZelvoBitmapViewer::DecodeThumb(const QString &path, int &imageWidth, int &imageHeight)
{
    TExifThumbnail exif;
    if (path.isEmpty() || !ReadExifThumbnail(QFile::encodeName(path), exif) || exif.Jpeg.isEmpty())
        return {};
    QImage small = QImage::fromData(exif.Jpeg, "jpeg");
    if (small.isNull())
        return {};
    // A negative EXIF size counts as absent, and the thumbnail's own size stands in. It is read
    // before the turn below, so the swap for orientations 5 to 8 is right for either source.
    int width = exif.PixelWidth < 0 ? small.width() : exif.PixelWidth;
    int height = exif.PixelHeight < 0 ? small.height() : exif.PixelHeight;
    // Upright like the full picture, so that the picture does not turn when it replaces this.
    small = oriented(small, exif.Orientation);
    if (exif.Orientation >= 5 && exif.Orientation <= 8)
        std::swap(width, height);
    imageWidth = width;
    imageHeight = height;
    return small.convertToFormat(QImage::Format_RGB32);
}

void RegisterImageViewer()
{
    // This limit holds for the whole process, so it also binds image readers used elsewhere.
    // DecodePicture's "too large" message compares with the same constant; change them together.
    QImageReader::setAllocationLimit(TZelvoBitmapViewer::kAllocationLimitMB);
    GlobalViewers().RegisterViewers({&ZelvoViewerClass<TZelvoBitmapViewer>()});
}
