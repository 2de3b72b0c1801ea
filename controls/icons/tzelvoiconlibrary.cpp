#include "controls/icons/tzelvoiconlibrary.h"

#include "controls/icons/eiconlibraryerror.h"
#include "controls/icons/tadvancedicon.h"
#include "controls/icons/thiresicon.h"
#include "controls/icons/ticonimage.h"
#include "controls/icons/timagelist.h"
#include "controls/icons/tpictureiconimage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPainter>
#include <QResource>

#include <algorithm>

Q_DECLARE_LOGGING_CATEGORY(lcIconLibrary)

const int ZelvoIconSizes[icUser + 1] = {16, 24, 32, 48, 64, 0};

namespace {

// Image lists start with room for 1000 images: every name the program asks for fits at once.
constexpr int kZelvoImageListCapacity = 1000;

// Reaches the resource tree's own listing of a folder.
class TResourceFolder : public QResource
{
public:
    using QResource::children;
    using QResource::isDir;
    using QResource::QResource;
};

bool isPictureFile(const QString &file)
{
    return file.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)
           || file.endsWith(QLatin1String(".svgz"), Qt::CaseInsensitive)
           || file.endsWith(QLatin1String(".png"), Qt::CaseInsensitive);
}

} // namespace

QStringList TZelvoIconLibrary::PictureFiles(const QString &folder)
{
    if (!folder.startsWith(u':')) {
        return QDir(folder).entryList(
            {QStringLiteral("*.svg"), QStringLiteral("*.svgz"), QStringLiteral("*.png")},
            QDir::Files,
            QDir::Name);
    }
    // The program's own folders are named by the resource tree itself: a directory listing builds
    // file information for each of the 200 entries and matched three patterns against it, about a
    // millisecond of every start in a profile. The program's resource folders hold no subfolder
    // named like a picture, so a child's name tells a file.
    const TResourceFolder resources(folder);
    if (!resources.isValid() || !resources.isDir())
        return {};
    QStringList files;
    for (const QString &child : resources.children()) {
        if (isPictureFile(child) && !child.startsWith(u'.'))
            files << child;
    }
    // The order QDir::Name gives: by name, letter case counting.
    std::sort(files.begin(), files.end());
    return files;
}

TZelvoIconLibrary::TZelvoIconLibrary(int smallIconWidth, int largeIconWidth)
    : fSmallIconSize(SizeCodeForWidth(smallIconWidth, ic16, ic32))
    , fLargeIconSize(SizeCodeForWidth(largeIconWidth, ic32, ic64))
{
    fSmallImageList
        = std::make_unique<TImageList>(SmallImageSize(), SmallImageSize(), kZelvoImageListCapacity);
    fLargeImageList
        = std::make_unique<TImageList>(LargeImageSize(), LargeImageSize(), kZelvoImageListCapacity);
}

TZelvoIconLibrary::~TZelvoIconLibrary() = default;

TZelvoIconSize
TZelvoIconLibrary::SizeCodeForWidth(int width, TZelvoIconSize low, TZelvoIconSize high)
{
    TZelvoIconSize code = low;
    bool exact = false;
    for (int c = ic16; c <= ic64; ++c) {
        if (ZelvoIconSizes[c] == width) {
            code = TZelvoIconSize(c);
            exact = true;
        }
    }
    if (!exact) {
        for (int c = low; c <= ic64; ++c) {
            if (ZelvoIconSizes[c] <= width)
                code = TZelvoIconSize(c);
        }
    }
    return std::clamp(code, low, high);
}

QString TZelvoIconLibrary::BuiltInFolder(bool flat)
{
    return flat ? QStringLiteral(":/zelvo/icons/flat") : QStringLiteral(":/zelvo/icons/standard");
}

QString TZelvoIconLibrary::BuiltInFilesFolder()
{
    return QStringLiteral(":/zelvo/icons/files");
}

bool TZelvoIconLibrary::LoadBuiltInPictures(bool flat)
{
    if (!LoadPictureFolders({BuiltInFolder(flat), BuiltInFilesFolder()}))
        return false;
    fBuiltInDesign = flat ? bdFlat : bdStandard;
    return true;
}

bool TZelvoIconLibrary::LoadPictureFolders(const QStringList &folders)
{
    TIconList icons;
    for (const QString &folder : folders) {
        const QDir dir(folder);
        for (const QString &file : PictureFiles(folder)) {
            const QString name = file.left(file.lastIndexOf(u'.'));
            if (name.isEmpty() || icons.IndexOf(name) >= 0)
                continue;
            auto icon = std::make_unique<TAdvancedIcon>();
            for (int c = ic16; c <= ic64; ++c)
                icon->Images().Add(
                    std::make_unique<TPictureIconImage>(dir.filePath(file), ZelvoIconSizes[c]));
            icons.AddObject(name, std::move(icon));
        }
    }
    if (icons.Count() == 0)
        return false;
    fIcons.Swap(icons);
    fFilename = folders.value(0);
    fBuiltInDesign = bdNone;
    return true;
}

void TZelvoIconLibrary::LoadIconSet(const QString &programFolder)
{
    const QDir dir(programFolder);
    const QString flatFile = dir.filePath(QStringLiteral("ZelvoIconsFlat.icl"));
    fFlat = QFileInfo::exists(flatFile);
    const QString file = fFlat ? flatFile : dir.filePath(QStringLiteral("ZelvoIcons.icl"));
    bool loaded = false;
    if (QFileInfo::exists(file)) {
        try {
            loaded = LoadFromFile(file);
            if (loaded)
                fBuiltInDesign = bdNone;
            else
                qCWarning(lcIconLibrary) << file << "is not a readable icon library";
        } catch (const EIconLibraryError &e) {
            qCWarning(lcIconLibrary) << "Cannot load" << file << ":" << e.message();
        }
    }
    if (!loaded && !LoadBuiltInPictures(fFlat))
        qCWarning(lcIconLibrary) << "No pictures found: the icon set is empty";
    fixImageIndexes();
}

void TZelvoIconLibrary::fixImageIndexes()
{
    // The first three entries of the image lists: the roll-up sections' open and close images and
    // the close-window glyph.
    fOpenImageIndex = GetImageListIndex(QStringLiteral("GrayArrowRight"));
    fCloseImageIndex = GetImageListIndex(QStringLiteral("GrayArrowDown"));
    fCloseWindowImageIndex = GetImageListIndex(QStringLiteral("GrayClose"));
}

THiResIcon *TZelvoIconLibrary::GetIcon(const QString &name, TZelvoIconSize size, int userSize)
{
    TIconImage *image = FindImage(name, size, userSize);
    return image ? image->GetIcon() : nullptr;
}

TIconImage *TZelvoIconLibrary::FindImage(const QString &name, TZelvoIconSize size, int userSize)
{
    int pixels = LargeImageSize();
    if (size >= ic16 && size <= ic64)
        pixels = ZelvoIconSizes[size];
    else if (size == icUser)
        pixels = userSize;
    const int index = fIcons.IndexOf(name);
    if (index < 0) {
        // Said once per name: the program asks for fixed names, so this is a picture missing.
        if (!fMissingNames.contains(name.toCaseFolded())) {
            fMissingNames.insert(name.toCaseFolded());
            qCWarning(lcIconLibrary) << "No picture named" << name << "in" << fFilename;
        }
        return nullptr;
    }
    const TIconImageList &images = fIcons.GetIcon(index)->Images();
    TIconImage *best = nullptr;
    for (int i = 0; i < images.Count(); ++i) {
        TIconImage *image = images.Items(i);
        if (image->Size() == pixels && (!best || image->Info().BitCount > best->Info().BitCount))
            best = image;
    }
    if (best)
        return best;
    if (name == QLatin1String("Alert"))
        return nullptr;
    return FindImage(QStringLiteral("Alert"), size, userSize);
}

int TZelvoIconLibrary::GetImageListIndex(const QString &name)
{
    const QString key = name.toCaseFolded();
    const auto known = fImageListNames.constFind(key);
    if (known != fImageListNames.cend())
        return known.value();
    if (!FindImage(name, fSmallIconSize))
        return -1;
    // Drawn when first shown: of the images the start asks for, most are not on screen at once
    // (the large list's, a menu's), and each drawing costs a picture read or a cache file.
    fSmallImageList->AddDeferred(deferredListImage(name, fSmallIconSize, SmallImageSize()));
    const int index
        = fLargeImageList->AddDeferred(deferredListImage(name, fLargeIconSize, LargeImageSize()));
    fImageListNames.insert(key, index);
    if (fImageNames.size() <= index)
        fImageNames.resize(index + 1);
    fImageNames[index] = name;
    return index;
}

std::function<QImage()>
TZelvoIconLibrary::deferredListImage(const QString &name, TZelvoIconSize size, int pixels)
{
    // An icon made from the list may be painted after the set is gone: it is then blank.
    return [library = std::weak_ptr<TZelvoIconLibrary *>(fLifeToken), name, size, pixels] {
        const std::shared_ptr<TZelvoIconLibrary *> alive = library.lock();
        THiResIcon *icon = alive ? (*alive)->GetIcon(name, size) : nullptr;
        // A size the icon lacks, or a picture that cannot be drawn, gives the list's blank.
        if (!icon || icon->GetWidth() != pixels || icon->Empty())
            return QImage();
        return icon->Handle();
    };
}

QString TZelvoIconLibrary::GetImageName(int index) const
{
    return fImageNames.value(index);
}

QImage TZelvoIconLibrary::CreateGlyph(const QString &name,
                                      TZelvoIconSize size,
                                      int userSize,
                                      const QColor &transparentColor)
{
    THiResIcon *icon = GetIcon(name, size, userSize);
    if (!icon)
        return {};
    QImage glyph(icon->GetWidth(), icon->GetHeight(), QImage::Format_ARGB32);
    glyph.fill(transparentColor);
    QPainter painter(&glyph);
    icon->Draw(painter, QRect(0, 0, glyph.width(), glyph.height()));
    return glyph;
}

TZelvoIconLibrary *GlobalIconLibrary()
{
    static std::unique_ptr<TZelvoIconLibrary> library;
    if (!library) {
        library = std::make_unique<TZelvoIconLibrary>();
        library->LoadIconSet(QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                          : QString());
    }
    return library.get();
}

TZelvoIconLibrary *StandardBuiltInIconLibrary()
{
    TZelvoIconLibrary *global = GlobalIconLibrary();
    if (global->HoldsBuiltInPictures(false))
        return global;
    static std::unique_ptr<TZelvoIconLibrary> own;
    if (!own) {
        own = std::make_unique<TZelvoIconLibrary>();
        own->LoadBuiltInPictures(false);
    }
    return own.get();
}

QString StyledIconName(const QString &name, const QString &flatName)
{
    return GlobalIconLibrary()->Flat() ? flatName : name;
}
