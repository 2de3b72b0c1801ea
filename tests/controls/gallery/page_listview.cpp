// The file panel's list control in each of its views, with groups, zebra rows, a selection, the
// focus, a hot item under a pointer, the marks of a quick search for "d" and, in the thumbnail
// views, thumbnails the thumbnail engine made of pictures the page writes into a temporary
// folder.
#include "gallery.h"

#include "panel/teasylistview.h"
#include "panel/teasythumbnail.h"
#include "panel/tzelvolistviewcolors.h"

#include "controls/icons/timagelist.h"
#include "controls/icons/tzelvoiconlibrary.h"

#include <QApplication>
#include <QFile>
#include <QGridLayout>
#include <QHash>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include <array>

namespace {

struct TSample
{
    const char *name;
    const char *size;
    const char *type;
    const char *icon;
    int group;
};

const TSample Samples[] = {
    {"holiday-beach.jpg", "2,311 kB", "JPEG image", "Properties", 0},
    {"river at dawn.jpg", "3,022 kB", "JPEG image", "Properties", 0},
    {"Documents", "", "Folder", "Folder", 1},
    {"Music", "", "Folder", "Folder", 1},
    {"annual report 2023.docx", "48 kB", "Word document", "TextNew", 2},
    {"notes.txt", "2 kB", "Plain text", "TextNew", 2},
    {"budget.xlsx", "31 kB", "Spreadsheet", "List", 2},
};

const char *const GroupNames[] = {"Pictures", "Folders", "Documents"};

// One image list per size, filled from the named icon set.
struct TSampleImages
{
    TImageList small{16, 16};
    TImageList large{32, 32};
    TImageList extra{48, 48};
    QStringList names;

    int index(const char *name)
    {
        const QString key = QString::fromLatin1(name);
        int at = int(names.indexOf(key));
        if (at >= 0)
            return at;
        names.append(key);
        const std::pair<TImageList *, TZelvoIconSize> lists[]
            = {{&small, ic16}, {&large, ic32}, {&extra, ic48}};
        for (const auto &[list, size] : lists)
            list->Add(GlobalIconLibrary()->CreateGlyph(key, size, -1, Qt::transparent));
        return int(names.size()) - 1;
    }
};

TSampleImages &images()
{
    static TSampleImages shared;
    return shared;
}

// The sample pictures as files, and their thumbnails as the engine makes them.
class TSamplePictures
{
public:
    TSamplePictures()
    {
        scene(QStringLiteral("holiday-beach.jpg"),
              {QColor(90, 150, 220), QColor(40, 110, 190), QColor(230, 210, 150)});
        scene(QStringLiteral("river at dawn.jpg"),
              {QColor(240, 150, 90), QColor(120, 120, 170), QColor(60, 100, 60)});
    }

    // The thumbnail of the named picture fitted into a square of size; null for others.
    QImage thumbnail(const QString &name, int size)
    {
        const QString key = name + QLatin1Char('/') + QString::number(size);
        const auto found = fThumbs.constFind(key);
        if (found != fThumbs.constEnd())
            return found.value();
        QImage image;
        if (fFolder.isValid() && QFile::exists(fFolder.filePath(name))) {
            TThumbnailOptions options;
            options.Width = options.Height = size;
            // No cache and no thumbnailers: the page leaves nothing behind.
            if (const auto info = CreateThumbnail(
                    QFile::encodeName(fFolder.filePath(name)), false, options, nullptr))
                image = info->Image;
        }
        fThumbs.insert(key, image);
        return image;
    }

private:
    // A landscape in three bands: sky, water and shore, with a sun.
    void scene(const QString &name, const std::array<QColor, 3> &bands)
    {
        QImage image(160, 100, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient sky(0, 0, 0, 55);
        sky.setColorAt(0, bands[0].lighter(130));
        sky.setColorAt(1, bands[0]);
        painter.fillRect(0, 0, 160, 55, sky);
        painter.fillRect(0, 55, 160, 25, bands[1]);
        painter.fillRect(0, 80, 160, 20, bands[2]);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 230, 120));
        painter.drawEllipse(QPoint(120, 28), 12, 12);
        painter.end();
        if (fFolder.isValid())
            image.save(fFolder.filePath(name), "JPEG", 90);
    }

    QTemporaryDir fFolder;
    QHash<QString, QImage> fThumbs;
};

TSamplePictures &samplePictures()
{
    static TSamplePictures shared;
    return shared;
}

// A list whose pictures show their thumbnails in the thumbnail views.
class TSampleList : public TEasyListview
{
public:
    bool DoItemPaintImage(QPainter &canvas, const TEasyItem *item, const QRect &rect) override
    {
        if ((View() != elsThumbnail && View() != elsReportThumb) || item->Tag() != 0)
            return false;
        const QImage image
            = samplePictures().thumbnail(item->Caption(0), qMax(rect.width(), rect.height()));
        if (image.isNull())
            return false;
        QSize size = image.size();
        if (size.width() > rect.width() || size.height() > rect.height())
            size.scale(rect.size(), Qt::KeepAspectRatio);
        QRect target(QPoint(), size);
        target.moveCenter(rect.center());
        canvas.drawImage(target, image);
        return true;
    }
};

QWidget *makeList(TEasyListStyle view, const QString &title)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(new QLabel(title));
    auto *list = new TSampleList;
    list->setFixedSize(300, 160);
    TSampleImages &pictures = images();
    list->SetImageLists(&pictures.small, &pictures.large, &pictures.extra);
    list->SetHotTrack(true);
    TEasyColumn name;
    name.caption = QStringLiteral("Name");
    name.width = 140;
    name.dropDownButton = true;
    name.dropDownAlwaysShow = true;
    name.sortDirection = esdAscending;
    name.sortGlyphAlign = esgaRightEnd;
    name.hotTrackItem = true;
    list->AddColumn(name);
    TEasyColumn size;
    size.caption = QStringLiteral("Size");
    size.width = 70;
    size.alignment = Qt::AlignRight;
    list->AddColumn(size);
    TEasyColumn type;
    type.caption = QStringLiteral("Type");
    type.width = 100;
    list->AddColumn(type);
    list->SetThumbnailSize(48);
    if (view == elsReportThumb)
        list->SetCellSize(elsReportThumb, QSize(0, 36));

    list->BeginUpdate();
    TEasyGroup *groups[3];
    for (int g = 0; g < 3; ++g) {
        groups[g] = list->AddGroup(QString::fromLatin1(GroupNames[g]));
        groups[g]->SetImageIndex(pictures.index("Folder"));
    }
    std::vector<TEasyItem *> items;
    for (const TSample &sample : Samples) {
        TEasyItemStored *item = list->AddItem(QString::fromUtf8(sample.name), groups[sample.group]);
        item->SetCaption(1, QString::fromUtf8(sample.size));
        item->SetCaption(2, QString::fromUtf8(sample.type));
        item->SetImageIndex(pictures.index(sample.icon));
        item->SetTag(sample.group);
        items.push_back(item);
    }
    items[3]->SetGhosted(true);
    list->SetZebraColor(TZelvoListViewColors::DefaultZebraColor);
    list->EndUpdate();
    // "Documents" (focused) begins with the text, the two pictures hold it further on.
    list->QuickSearch(QStringLiteral("d"), qmFree, false);
    list->SetView(view);
    list->SetSelected(items[0], true);
    list->SetSelected(items[2], true);
    list->SetFocusedItem(items[2]);

    // The pointer rests on the second picture once the list is shown.
    QTimer::singleShot(200, list, [list, item = items[1]] {
        const QPoint at = list->ItemGeometry(item).label.center();
        QMouseEvent move(QEvent::MouseMove,
                         at,
                         list->viewport()->mapToGlobal(at),
                         Qt::NoButton,
                         Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &move);
    });
    // The report list of the last painting theme takes the keyboard, so that both the active
    // and the inactive selection show.
    if (view == elsReport)
        QTimer::singleShot(300, list, [list] {
            QApplication::setActiveWindow(list->window());
            list->setFocus();
        });
    layout->addWidget(list);
    return box;
}

QWidget *makeListViewPage()
{
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(8);
    const std::pair<TEasyListStyle, const char *> views[] = {
        {elsReport, "Report"},
        {elsReportDetail, "Report detail"},
        {elsReportThumb, "Report with thumbnails"},
        {elsList, "List"},
        {elsIcon, "Icons"},
        {elsThumbnail, "Thumbnails"},
        {elsTile, "Tile"},
    };
    int at = 0;
    for (const auto &[view, title] : views) {
        grid->addWidget(makeList(view, QString::fromLatin1(title)), at, 0);
        ++at;
    }
    return page;
}

} // namespace

GALLERY_PAGE(50, "ListView", makeListViewPage);
