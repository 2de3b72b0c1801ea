// The file panel's list control in each of its views, with groups, zebra rows, a selection, the
// focus, a hot item under a pointer, the marks of a quick search for "d" and, in the thumbnail
// views, pictures drawn by the owner.
#include "gallery.h"

#include "panel/teasylistview.h"
#include "panel/tzelvolistviewcolors.h"

#include "controls/icons/timagelist.h"
#include "controls/icons/tzelvoiconlibrary.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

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

// A list whose pictures get a painted stand-in for a thumbnail in the thumbnail views.
class TSampleList : public TEasyListview
{
public:
    bool DoItemPaintImage(QPainter &canvas, const TEasyItem *item, const QRect &rect) override
    {
        if ((View() != elsThumbnail && View() != elsReportThumb) || item->Tag() != 0)
            return false;
        const QRect picture = rect.adjusted(2, rect.height() / 6, -2, -rect.height() / 6);
        QLinearGradient sky(picture.topLeft(), picture.bottomLeft());
        sky.setColorAt(0, QColor(90, 150, 220));
        sky.setColorAt(0.6, QColor(200, 225, 245));
        sky.setColorAt(0.61, QColor(70, 130, 80));
        sky.setColorAt(1, QColor(40, 90, 50));
        canvas.fillRect(picture, sky);
        canvas.setPen(QColor(120, 120, 120));
        canvas.drawRect(picture.adjusted(0, 0, -1, -1));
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
