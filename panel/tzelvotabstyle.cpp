/*
 * Loads the pictures and measures of each tab look, scales them once to the screen's DPI and
 * tracks which look the registered strips draw with. The derived styles differ only in the suffix
 * and numbers they hand to loadStyle; the base class does the loading and scaling. A style is
 * loaded when it is first made active, so unused looks cost no picture reading. The list owns the
 * styles, while strips are only pointed to. Changing the active style loads it, picks the normal
 * or large variant and then tells each registered strip to reload.
 */
#include "panel/tzelvotabstyle.h"

#include "controls/icons/tzelvoiconlibrary.h"
#include "foundation/dpiscaling.h"
#include "foundation/ttreefilernode.h"
#include "panel/tzelvotabs.h"

#include <QDir>
#include <QHash>
#include <QImageReader>

#include <cmath>

namespace {

const QString PictureFolder = QStringLiteral(":/zelvo/tabstyles");

// Resource names, case-folded, to their paths; read once.
const QHash<QString, QString> &pictureIndex()
{
    // Built on the first call and kept for the life of the program. The key is the file name
    // without its four-character extension, so TABNEW.png is stored as "tabnew" and callers may
    // use any letter case.
    static const QHash<QString, QString> index = [] {
        QHash<QString, QString> names;
        const QDir folder(PictureFolder);
        for (const QString &file : TZelvoIconLibrary::PictureFiles(PictureFolder)) {
            if (!file.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
                continue;
            const QString name = file.left(file.size() - 4);
            names.insert(name.toCaseFolded(), folder.filePath(file));
        }
        return names;
    }();
    return index;
}

// Palette pictures and null pictures fail this test. Blending palette indexes would give
// meaningless colours.
bool isTrueColor(const QImage &image)
{
    return !image.isNull() && image.depth() >= 24 && image.colorCount() == 0;
}

// The pixel value for one channel, rounded to the nearest integer.
int blend(double v00, double v10, double v01, double v11, double dx, double dy)
{
    // The four weights add up to 1. With v00 = 0, v10 = 255, dx = 0.5 and dy = 0 the value is
    // 127.5, which becomes 128.
    const double value
        = v00 * (1 - dx) * (1 - dy) + v10 * dx * (1 - dy) + v01 * (1 - dx) * dy + v11 * dx * dy;
    return std::clamp(int(std::lround(value)), 0, 255);
}

// Holding the pointer in a function static lets GlobalTabStyleList create the list on demand and
// FreeGlobalTabStyleList destroy it at a chosen moment.
std::unique_ptr<TZelvoTabStyleList> &globalList()
{
    static std::unique_ptr<TZelvoTabStyleList> list;
    return list;
}

} // namespace

// An unknown name gives a null image, which ResampleTabPicture later passes through unchanged.
QImage LoadTabPicture(const QString &name)
{
    const QString path = pictureIndex().value(name.toCaseFolded());
    if (path.isEmpty())
        return QImage();
    // Read as PNG without asking: a reader that may detect the format loads every image plugin
    // to ask it, while the window is being built.
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

// Bilinear resampling. A null or palette source, or a target size that is not positive, returns
// the source as it is, so the result need not have the requested size.
QImage ResampleTabPicture(const QImage &source, int width, int height)
{
    if (!isTrueColor(source) || width <= 0 || height <= 0)
        return source;
    const bool alpha = source.hasAlphaChannel();
    // Straight (not premultiplied) channels, as the picture stores them.
    const QImage src = source.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // Both formats use 32 bits per pixel, which is what allows the rows to be read and written as
    // QRgb below, even for a 24-bit source.
    QImage target(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const int w = src.width();
    const int h = src.height();
    for (int y = 0; y < height; ++y) {
        const double fy = h == 1 ? 0.0 : double(y) * (h - 1) / height;
        const int iy = int(fy);
        const double dy = fy - iy;
        const int iy1 = std::min(iy + 1, h - 1);
        const auto *row0 = reinterpret_cast<const QRgb *>(src.constScanLine(iy));
        const auto *row1 = reinterpret_cast<const QRgb *>(src.constScanLine(iy1));
        auto *out = reinterpret_cast<QRgb *>(target.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Target columns map onto 0 to w - 1. Going from 16 to 24 pixels, x = 8 lands exactly
            // on column 5, and x = 23 gives 14.375: column 14 blended with 0.375 of column 15.
            const double fx = w == 1 ? 0.0 : double(x) * (w - 1) / width;
            const int ix = int(fx);
            const double dx = fx - ix;
            // As fx stays below w - 1 in wider pictures, the limit matters only for a source one
            // pixel wide, where both neighbours are column 0.
            const int ix1 = std::min(ix + 1, w - 1);
            const QRgb p00 = row0[ix], p10 = row0[ix1], p01 = row1[ix], p11 = row1[ix1];
            const int r = blend(qRed(p00), qRed(p10), qRed(p01), qRed(p11), dx, dy);
            const int g = blend(qGreen(p00), qGreen(p10), qGreen(p01), qGreen(p11), dx, dy);
            const int b = blend(qBlue(p00), qBlue(p10), qBlue(p01), qBlue(p11), dx, dy);
            const int a
                = alpha ? blend(qAlpha(p00), qAlpha(p10), qAlpha(p01), qAlpha(p11), dx, dy) : 255;
            out[x] = qRgba(r, g, b, a);
        }
    }
    return target;
}

// ---- TZelvoTabStyle ----

TZelvoTabStyle::TZelvoTabStyle() = default;

TZelvoTabStyle::~TZelvoTabStyle() = default;

// Empty on purpose for the large variant, which is a plain TZelvoTabStyle filled by
// createLargeVariant.
void TZelvoTabStyle::LoadParts() {}

QString TZelvoTabStyle::GetName() const
{
    return QStringLiteral("TZelvoTabStyle");
}

// ScaleToDpi pairs the pictures of a style and its large variant by position in this list, and a
// picture left out of it is not scaled.
std::vector<QImage *> TZelvoTabStyle::pictures()
{
    return {&fTabLeft,
            &fTabCenterPng,
            &fTabRight,
            &fTabUpRight,
            &fTabUpCenterPng,
            &fTabUpLeft,
            &fTabUpPlus,
            &fTabPin,
            &fTabUnpin};
}

void TZelvoTabStyle::Load()
{
    if (fLoaded)
        return;
    // The parts must be there before scaling, and the flag keeps a second call from scaling
    // pictures and offsets again.
    LoadParts();
    ScaleToDpi();
    fLoaded = true;
}

void TZelvoTabStyle::ScaleToDpi()
{
    // A probe value that comes back unchanged means no scaling is needed; the large variant then
    // keeps its pictures at their own size.
    if (ScaleForDpi(32) == 32)
        return;
    for (QImage *picture : pictures()) {
        // The centre parts are stretched sideways when painted: one column is all they need.
        const int width = picture->width() == 1 ? 1 : ScaleForDpi(picture->width());
        *picture = ResampleTabPicture(*picture, width, ScaleForDpi(picture->height()));
    }
    fPlusOffset = ScaleForDpi(fPlusOffset);
    fPlusTop = ScaleForDpi(fPlusTop);
    fOverlap = ScaleForDpi(fOverlap);
    fTabHeightOffset = ScaleForDpi(fTabHeightOffset);
    fTextTop = ScaleForDpi(fTextTop);
    if (fLarge) {
        // The normal pictures already have their final size here, so the large ones are fitted to
        // them instead of being scaled by the factor. The measures are likewise copied after
        // scaling, not scaled a second time.
        const std::vector<QImage *> own = pictures();
        const std::vector<QImage *> large = fLarge->pictures();
        for (size_t i = 0; i < own.size(); ++i)
            *large[i] = ResampleTabPicture(*large[i], own[i]->width(), own[i]->height());
        fLarge->fPlusOffset = fPlusOffset;
        fLarge->fPlusTop = fPlusTop;
        fLarge->fOverlap = fOverlap;
        fLarge->fTabHeightOffset = fTabHeightOffset;
        fLarge->fTextTop = fTextTop;
    }
}

// The suffix selects the picture set: "6" reads TABPARTLEFT6, TABPARTCENTER6 and so on.
void TZelvoTabStyle::loadPartPictures(const QString &suffix)
{
    fTabLeft = LoadTabPicture("TABPARTLEFT" + suffix);
    fTabCenterPng = LoadTabPicture("TABPARTCENTER" + suffix);
    fTabRight = LoadTabPicture("TABPARTRIGHT" + suffix);
    fTabUpLeft = LoadTabPicture("TABPARTUPLEFT" + suffix);
    fTabUpCenterPng = LoadTabPicture("TABPARTUPCENTER" + suffix);
    fTabUpRight = LoadTabPicture("TABPARTUPRIGHT" + suffix);
}

// Offsets are given in unscaled pixels; ScaleToDpi converts them after LoadParts returns. The pin
// pictures are the same for all styles.
void TZelvoTabStyle::loadStyle(const QString &suffix,
                               const QString &plusName,
                               int plusOffset,
                               int plusTop,
                               int overlap,
                               int textTop,
                               int tabHeightOffset,
                               bool border)
{
    loadPartPictures(suffix);
    fTabUpPlus = LoadTabPicture(plusName);
    fTabPin = LoadTabPicture(QStringLiteral("TABPIN"));
    fTabUnpin = LoadTabPicture(QStringLiteral("TABUNPIN"));
    fPlusOffset = plusOffset;
    fPlusTop = plusTop;
    fOverlap = overlap;
    fTextTop = textTop;
    fTabHeightOffset = tabHeightOffset;
    fBorder = border;
}

// Call it after loadStyle, because the plus and pin pictures and the offsets are copied from this
// style.
void TZelvoTabStyle::createLargeVariant(const QString &suffix)
{
    auto large = std::make_unique<TZelvoTabStyle>();
    large->loadPartPictures(suffix);
    large->fTabUpPlus = fTabUpPlus;
    large->fTabPin = fTabPin;
    large->fTabUnpin = fTabUnpin;
    large->fPlusOffset = fPlusOffset;
    large->fPlusTop = fPlusTop;
    large->fOverlap = fOverlap;
    large->fBorder = true;
    large->fIsLarge = true;
    // Marked as loaded since its owner scales it; a Load of its own would scale the pictures
    // twice.
    large->fLoaded = true;
    fLarge = std::move(large);
}

// ---- the eleven styles ----

void TZelvoTabStyle5::LoadParts()
{
    loadStyle(QString(), "TABPARTUPPLUS", -18, 6, 0, 0, 0, true);
}
QString TZelvoTabStyle5::GetName() const
{
    return QStringLiteral("Zelvo 5");
}

void TZelvoTabStyle6::LoadParts()
{
    loadStyle("6", "TABNEW", 0, 2, 8, 1, -2, true);
}
QString TZelvoTabStyle6::GetName() const
{
    // LoadSettings passes this same text as its default, so the two must change together.
    return QStringLiteral("Chrome");
}

void TZelvoTabStyleSquare::LoadParts()
{
    loadStyle("SQUARE", "TABPARTUPPLUSSQUARE", 5, 2, 17, 0, 0, true);
    createLargeVariant("SQUARE_LG");
}
QString TZelvoTabStyleSquare::GetName() const
{
    return QStringLiteral("Square");
}

void TZelvoTabStyleRoundCorners::LoadParts()
{
    loadStyle("RNDCOR", "TABNEW", 4, 2, 14, 0, 0, true);
}
QString TZelvoTabStyleRoundCorners::GetName() const
{
    return QStringLiteral("Round corners");
}

void TZelvoTabStyleRoundEdges::LoadParts()
{
    // Same measures as the round corners style; only the part pictures differ.
    loadStyle("RNDEDG", "TABNEW", 4, 2, 14, 0, 0, true);
}
QString TZelvoTabStyleRoundEdges::GetName() const
{
    return QStringLiteral("Round edges");
}

void TZelvoTabStyleZelvo4::LoadParts()
{
    loadStyle("4", "TABNEW", 0, 2, 0, 0, 0, true);
}
QString TZelvoTabStyleZelvo4::GetName() const
{
    return QStringLiteral("Zelvo4");
}

void TZelvoTabStyle6NoLine::LoadParts()
{
    // The measures of "Chrome" with another picture set and the border flag off.
    loadStyle("6n", "TABNEW", 0, 2, 8, 1, -2, false);
}
QString TZelvoTabStyle6NoLine::GetName() const
{
    return QStringLiteral("Chrome (no border)");
}

void TZelvoTabStyle6Shadow::LoadParts()
{
    loadStyle("6Shadow", "TABNEW", 0, 2, 8, 1, -2, true);
}
QString TZelvoTabStyle6Shadow::GetName() const
{
    return QStringLiteral("Chrome (Shadow)");
}

void TZelvoTabStyleWave::LoadParts()
{
    loadStyle("WAVE", "TABNEW", 4, 2, 12, 0, 0, true);
}
QString TZelvoTabStyleWave::GetName() const
{
    return QStringLiteral("Wave");
}

void TZelvoTabStyleWaveNoLine::LoadParts()
{
    loadStyle("WAVENL", "TABNEW", 4, 2, 12, 0, 0, false);
}
QString TZelvoTabStyleWaveNoLine::GetName() const
{
    return QStringLiteral("Wave (no border)");
}

void TZelvoTabStyleOld::LoadParts()
{
    loadStyle("OLD", "TABNEW", 0, 2, 0, 0, 0, true);
}
QString TZelvoTabStyleOld::GetName() const
{
    return QStringLiteral("Old Style");
}

// ---- TZelvoTabStyleList ----

TZelvoTabStyleList::TZelvoTabStyleList()
{
    fStyles.push_back(std::make_unique<TZelvoTabStyle5>());
    fStyles.push_back(std::make_unique<TZelvoTabStyle6>());
    fStyles.push_back(std::make_unique<TZelvoTabStyleSquare>());
    fStyles.push_back(std::make_unique<TZelvoTabStyleRoundCorners>());
    fStyles.push_back(std::make_unique<TZelvoTabStyleRoundEdges>());
    fStyles.push_back(std::make_unique<TZelvoTabStyleZelvo4>());
    fStyles.push_back(std::make_unique<TZelvoTabStyle6NoLine>());
    fStyles.push_back(std::make_unique<TZelvoTabStyle6Shadow>());
    fStyles.push_back(std::make_unique<TZelvoTabStyleWave>());
    fStyles.push_back(std::make_unique<TZelvoTabStyleWaveNoLine>());
    fStyles.push_back(std::make_unique<TZelvoTabStyleOld>());
    // Index 1 is "Chrome", so the order above matters here as well as in Names. It has no large
    // variant, so no icon size check is needed.
    fActiveBase = fStyles[1].get();
    fActive = fActiveBase;
    fActiveBase->Load();
}

TZelvoTabStyleList::~TZelvoTabStyleList() = default;

QStringList TZelvoTabStyleList::Names() const
{
    QStringList names;
    for (const auto &style : fStyles)
        names << style->Name();
    return names;
}

void TZelvoTabStyleList::SetActiveBase(TZelvoTabStyle *style)
{
    if (!style || style == fActiveBase)
        return;
    // Load comes first because the large variant exists only after LoadParts has run.
    style->Load();
    fActiveBase = style;
    const int iconSize = SmallIconSize ? SmallIconSize() : GlobalIconLibrary()->SmallImageSize();
    // With "Square", 16-pixel icons use the normal parts and 24-pixel icons the large ones. Styles
    // without a large variant use their normal parts at any size.
    fActive = iconSize > 16 && style->Large() ? style->Large() : style;
    // A strip may unregister while another reloads (an owner reacting to the change).
    const QList<TZelvoTabs *> strips = fTabs;
    for (TZelvoTabs *tabs : strips) {
        // A strip that has left the list may already be destroyed, so its pointer from the copy
        // must not be used.
        if (!fTabs.contains(tabs))
            continue;
        tabs->ReloadStyle();
        tabs->update();
    }
}

QString TZelvoTabStyleList::GetActiveStyle() const
{
    // Names the base style even while its large variant is in use, so the result can be passed
    // back to SetActiveStyle.
    return fActiveBase->Name();
}

// The match is exact, including letter case. An unknown name leaves the current style active.
void TZelvoTabStyleList::SetActiveStyle(const QString &value)
{
    for (const auto &style : fStyles) {
        if (style->Name() == value) {
            SetActiveBase(style.get());
            return;
        }
    }
}

void TZelvoTabStyleList::LoadSettings(TTreeFilerNode &settings)
{
    SetActiveStyle(settings.ReadString(QStringLiteral("TabStyle"), QStringLiteral("Chrome")));
}

// Null and repeated registrations are ignored. The list does not own the strip, which must
// unregister before it is destroyed, as SetActiveBase calls through the stored pointer.
void TZelvoTabStyleList::RegisterTabs(TZelvoTabs *tabs)
{
    if (tabs && !fTabs.contains(tabs))
        fTabs.append(tabs);
}

void TZelvoTabStyleList::UnregisterTabs(TZelvoTabs *tabs)
{
    fTabs.removeAll(tabs);
}

TZelvoTabStyleList *GlobalTabStyleList()
{
    std::unique_ptr<TZelvoTabStyleList> &list = globalList();
    if (!list)
        list = std::make_unique<TZelvoTabStyleList>();
    return list.get();
}

// Pointers to the list or its styles are invalid afterwards. A later GlobalTabStyleList call
// builds a new list with "Chrome" active and no strips registered.
void FreeGlobalTabStyleList()
{
    globalList().reset();
}
