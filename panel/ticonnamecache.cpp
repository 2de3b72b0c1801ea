#include "panel/ticonnamecache.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QPainter>
#include <QStandardPaths>
#include <QStyle>

#include <algorithm>

namespace {

std::unique_ptr<TIconNameCache> gZelvoIconNames; // main thread only

// A freedesktop icon name is a plain word list; anything that could walk out of the theme's
// folders is not one.
bool isFreedesktopIconName(const QString &name)
{
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\')
           && !name.startsWith(u'.');
}

bool isIconFile(const QString &name)
{
    return name.startsWith(u'/') && !name.contains(QStringLiteral("/../"));
}

} // namespace

TIconNameCache::TIconNameCache()
{
    fThemeUsable = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
    if (fThemeUsable)
        PrepareIconTheme();
    // The generic icon's name is settled when its picture is first drawn: the first question
    // to the theme reads its index files, which the start of the program need not wait for.
    fNames.append(QString());
}

TIconNameCache::~TIconNameCache() = default;

void TIconNameCache::PrepareIconTheme()
{
    // The icon theme specification's folders, in its order; platforms without a desktop theme
    // (offscreen, a bare X server) leave them off Qt's list.
    QStringList folders = {QDir::homePath() + QStringLiteral("/.icons")};
    for (const QString &data :
         QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        folders.append(data + QStringLiteral("/icons"));
    folders.append(QStringLiteral("/usr/share/pixmaps"));
    QStringList paths = QIcon::themeSearchPaths();
    bool changed = false;
    for (const QString &folder : std::as_const(folders)) {
        if (!paths.contains(folder) && QDir(folder).exists()) {
            paths.append(folder);
            changed = true;
        }
    }

    // No theme, or only the base one (what Qt names on a bare X server), holds no folder or
    // file type pictures: the full theme is then taken to fall back on where it is installed.
    const QString base = QStringLiteral("hicolor");
    const QString theme = QIcon::themeName();
    if (theme.isEmpty() || theme == base) {
        const QString full = QStringLiteral("Adwaita");
        const QString fallback = QIcon::fallbackThemeName();
        const bool installed = std::any_of(paths.cbegin(), paths.cend(), [&](const QString &path) {
            return QFileInfo::exists(path + u'/' + full + QStringLiteral("/index.theme"));
        });
        if ((fallback.isEmpty() || fallback == base) && installed) {
            QIcon::setFallbackThemeName(full);
            changed = true;
        }
        QIcon::setThemeName(base);
    }
    // Setting the paths also drops the themes Qt has read: a theme reads its parents, the
    // fallback among them, only when it is loaded.
    if (changed)
        QIcon::setThemeSearchPaths(paths);
}

int TIconNameCache::lookup(const QString &name)
{
    // An icon file's full path (a folder's own icon) is read as a picture, never as a theme name.
    const bool file = isIconFile(name);
    if (!fThemeUsable || (!file && !isFreedesktopIconName(name)))
        return GenericIndex;
    const auto found = fIndex.constFind(name);
    if (found != fIndex.constEnd())
        return *found;
    int index = GenericIndex;
    if (file ? !QIcon(name).isNull() && QFileInfo(name).isFile() : QIcon::hasThemeIcon(name)) {
        index = Count();
        fNames.append(name);
    }
    fIndex.insert(name, index);
    return index;
}

int TIconNameCache::IndexOf(const QString &iconName, const QString &genericIconName)
{
    const int index = lookup(iconName);
    if (index != GenericIndex || genericIconName.isEmpty())
        return index;
    return lookup(genericIconName);
}

QImage TIconNameCache::picture(const QString &name, int size)
{
    const QString generic = QStringLiteral("application-x-generic");
    QIcon icon;
    if (isIconFile(name))
        icon = QIcon(name);
    else if (!name.isEmpty())
        icon = QIcon::fromTheme(name);
    else if (QIcon::hasThemeIcon(generic))
        icon = QIcon::fromTheme(generic);
    else if (auto *application = qobject_cast<QApplication *>(QCoreApplication::instance()))
        icon = application->style()->standardIcon(QStyle::SP_FileIcon);
    // Device pixels: the list draws its pictures one to one.
    QImage image = icon.pixmap(QSize(size, size), 1.0).toImage();
    if (image.isNull() || image.size() == QSize(size, size))
        return image;
    // A theme without this size gives the nearest smaller picture: centre it rather than
    // blowing it up.
    if (image.width() < size && image.height() < size) {
        QImage centred(size, size, QImage::Format_ARGB32_Premultiplied);
        centred.fill(Qt::transparent);
        QPainter painter(&centred);
        painter.drawImage(QPoint((size - image.width()) / 2, (size - image.height()) / 2), image);
        return centred;
    }
    return image;
}

TImageList &TIconNameCache::ImageList(int size)
{
    size = std::clamp(size, 8, 512);
    std::unique_ptr<TImageList> &list = fLists[size];
    if (!list)
        list = std::make_unique<TImageList>(size, size, Count());
    // Drawn when first shown; the name is copied, as the list's icons may outlive this cache.
    for (int index = list->Count(); index < Count(); ++index) {
        if (fThemeUsable)
            list->AddDeferred([name = fNames[index], size] { return picture(name, size); });
        else
            list->Add(QImage());
    }
    return *list;
}

TIconNameCache &ZelvoIconNames()
{
    if (!gZelvoIconNames)
        gZelvoIconNames = std::make_unique<TIconNameCache>();
    return *gZelvoIconNames;
}

void FreeZelvoIconNames()
{
    gZelvoIconNames.reset();
}
