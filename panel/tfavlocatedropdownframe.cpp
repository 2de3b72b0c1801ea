/*
 * Shows favourites as a drop-down list that paints its own rows and reports what the user does
 * through one callback. SetItems stores a pointer to each entry in its row; the delegate passes
 * painting to DrawItem, and the list box turns keys and clicks into act calls. A click on the
 * cross at a row's right end goes to pressRemove instead, which marks the row and removes it after
 * a short delay.
 */
#include "panel/tfavlocatedropdownframe.h"

#include "controls/icons/timagelist.h"
#include "controls/icons/tzelvoiconlibrary.h"
#include "filesystem/izelvoshellinfo.h"
#include "foundation/pathhelpers.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QColor kEvenRow(238, 238, 238);
const QColor kSecondary(128, 128, 128);
const QColor kLabel(218, 218, 218);
const QColor kPressedRemove(255, 170, 170);

// Gives a null image when the library, the name or the list is missing; painting that draws
// nothing, so callers need no check.
QImage smallImage(const QString &name)
{
    TZelvoIconLibrary *icons = GlobalIconLibrary();
    const int index = icons ? icons->GetImageListIndex(name) : -1;
    return index >= 0 && icons->SmallImageList() ? icons->SmallImageList()->Image(index) : QImage();
}

int smallImageWidth()
{
    TZelvoIconLibrary *icons = GlobalIconLibrary();
    return icons && icons->SmallImageList() ? icons->SmallImageList()->Width() : 16;
}

// Hands the painting of each row to the frame.
class TRowDelegate : public QStyledItemDelegate
{
public:
    explicit TRowDelegate(TFavLocateDropDownFrame *frame)
        : QStyledItemDelegate(frame)
        , fFrame(frame)
    {}

    void paint(QPainter *painter,
               const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        fFrame->DrawItem(
            *painter, option.rect, index.row(), option.state.testFlag(QStyle::State_Selected));
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        // The width is nominal: DrawItem lays the row out by the rectangle it is given, and
        // sideways scrolling is off.
        return QSize(1, TFavLocateDropDownFrame::RowHeight);
    }

private:
    TFavLocateDropDownFrame *fFrame;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// TFavLocateDropDownListBox

TFavLocateDropDownListBox::TFavLocateDropDownListBox(TFavLocateDropDownFrame *frame)
    : QListWidget(frame)
    , fFrame(frame)
{
    // The view may then measure one row for all, which holds because sizeHint gives each the same
    // height.
    setUniformItemSizes(true);
    setItemDelegate(new TRowDelegate(frame));
    setFont(QApplication::font());
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

// SetItems stores the pointer as void *, and it must be read back as exactly that type, or the
// variant yields null. The row does not own the entry.
TZelvoFavItem *TFavLocateDropDownListBox::ItemOf(const QListWidgetItem *row)
{
    return row ? static_cast<TZelvoFavItem *>(row->data(Qt::UserRole).value<void *>()) : nullptr;
}

void TFavLocateDropDownListBox::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // Without the keypad flag, Ctrl with a keypad digit works like Ctrl with a digit of the main
    // row.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Kind 0 reports a chosen entry, 1 Up pressed at the top, 2 Escape. In an empty list Enter
        // reports kind 0 with a null entry, so the handler has to expect one.
        fFrame->act(ItemOf(currentItem()), 0);
        return;
    }
    if (key == Qt::Key_Escape) {
        fFrame->act(nullptr, 2);
        return;
    }
    // An empty list has current row -1, so Up is reported there as well.
    if (key == Qt::Key_Up && currentRow() <= 0) {
        fFrame->act(nullptr, 1);
        return;
    }
    if (modifiers == Qt::ControlModifier && key >= Qt::Key_1 && key <= Qt::Key_9) {
        // Ctrl+1 means row 0 and Ctrl+9 row 8. A digit beyond the last row is swallowed without an
        // action.
        const int row = key - Qt::Key_1;
        if (row < count())
            fFrame->act(ItemOf(item(row)), 0);
        return;
    }
    QListWidget::keyPressEvent(event);
}

void TFavLocateDropDownListBox::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // Asked first, because the cross lies inside the row and the press would otherwise choose
        // the entry.
        if (fFrame->pressRemove(event->position().toPoint()))
            return;
        if (QListWidgetItem *row = itemAt(event->position().toPoint())) {
            fFrame->act(ItemOf(row), 0);
            return;
        }
    }
    QListWidget::mousePressEvent(event);
}

// ---------------------------------------------------------------------------------------------
// TFavLocateDropDownFrame

TFavLocateDropDownFrame::TFavLocateDropDownFrame(QWidget *owner)
    : QWidget(owner)
    , fItems(new TFavLocateDropDownListBox(this))
    , fRankingDebug(GlobalFavs().UseRankingDebug())
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(fItems);
    // Takes 70 percent of the height of the owner's window: 800 pixels give 560.
    if (owner)
        resize(width(), owner->window()->height() * 70 / 100);
    // Focus given to the frame goes on to the list, which handles the keys.
    setFocusProxy(fItems);
}

void TFavLocateDropDownFrame::SetItems(const TZelvoFavItemList &items)
{
    fItems->clear();
    // Only the red mark is forgotten. A removal already waiting in removeLater still goes through.
    fPressedRemove = nullptr;
    for (TZelvoFavItem *entry : items) {
        // Constructing the row with the list as parent also appends it.
        auto *row = new QListWidgetItem(entry->ZelvoPath(), fItems);
        row->setData(Qt::UserRole, QVariant::fromValue(static_cast<void *>(entry)));
    }
    if (fItems->count() > 0)
        fItems->setCurrentRow(0);
}

void TFavLocateDropDownFrame::act(TZelvoFavItem *item, int kind)
{
    if (fOnAction)
        fOnAction(this, item, kind);
}

// The share is taken on a logarithmic scale, so a few very high ratings do not press all others
// towards zero: 100 against a top of 10000 gives 50.0%. A top rating of 1 has logarithm 0 and
// would mean dividing by zero, hence the fixed 100.0%.
QString TFavLocateDropDownFrame::RelevanceText(int rating, int topRating)
{
    const double top = std::log(double(topRating));
    const double percent = top > 1e-9 ? std::log(double(rating)) * 100 / top : 100.0;
    return QString::asprintf("%.1f%%", percent);
}

// Only the last 16 pixel columns of a row count, from 10 pixels below its top: in a row from x 0
// to 299 these are 284 to 299. Returns false elsewhere, so that the caller treats the press as a
// choice.
bool TFavLocateDropDownFrame::pressRemove(const QPoint &pos)
{
    QListWidgetItem *row = fItems->itemAt(pos);
    if (!row)
        return false;
    const QRect rect = fItems->visualItemRect(row);
    if (pos.x() <= rect.right() - 16 || pos.y() < rect.top() + 10)
        return false;
    TZelvoFavItem *entry = TFavLocateDropDownListBox::ItemOf(row);
    fPressedRemove = entry;
    // Paints at once, after fPressedRemove is set, so the red row is visible during the delay.
    fItems->viewport()->repaint(rect);
    removeLater(entry);
    return true;
}

// The timer is tied to this frame: if the frame is destroyed first, the callback does not run.
void TFavLocateDropDownFrame::removeLater(TZelvoFavItem *item)
{
    // The row may be refilled within the delay, so the entry itself is what goes. Entries live as
    // long as the index.
    QTimer::singleShot(RemoveDelayMs, this, [this, item] {
        // Searched by entry, since row numbers may have shifted by now. Finding no row is fine
        // after a refill.
        for (int i = 0; i < fItems->count(); ++i) {
            if (TFavLocateDropDownListBox::ItemOf(fItems->item(i)) == item) {
                // takeItem hands the row's ownership to us, so it must be deleted here.
                delete fItems->takeItem(i);
                break;
            }
        }
        // Another row may have been pressed within the delay; its mark must stay.
        if (fPressedRemove == item)
            fPressedRemove = nullptr;
        item->SetRemoved(true);
    });
}

// Draws two text lines beside the folder icon: name, label and stars above, path, relevance and
// cross below. x moves right along the upper line as each part is placed.
void TFavLocateDropDownFrame::DrawItem(QPainter &painter,
                                       const QRect &r,
                                       int row,
                                       bool selected) const
{
    const TZelvoFavItem *item = TFavLocateDropDownListBox::ItemOf(fItems->item(row));
    if (!item)
        return;
    // Percentages are relative to the first row, so the order given to SetItems decides what they
    // mean.
    const TZelvoFavItem *topItem = TFavLocateDropDownListBox::ItemOf(fItems->item(0));
    const int topRating = topItem ? topItem->Rating() : 1;
    const QPalette &palette = fItems->palette();

    QColor secondary = kSecondary;
    QColor background = row % 2 == 0 ? kEvenRow : QColor(Qt::white);
    if (selected) {
        background = palette.color(QPalette::Highlight);
        secondary = palette.color(QPalette::HighlightedText);
    }
    // Comes after the selection colours so that the red wins on a selected row too.
    if (item == fPressedRemove)
        background = kPressedRemove;
    const QColor fontColor
        = selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Text);
    painter.save();
    painter.fillRect(r, background);

    TZelvoIconLibrary *icons = GlobalIconLibrary();
    const int folderIcon = ZelvoShellInfo().DefaultFolderIcon();
    if (icons && icons->LargeImageList() && folderIcon >= 0)
        painter.drawImage(QPoint(r.left() + 2, r.top() + 2),
                          icons->LargeImageList()->Image(folderIcon));

    QFont bold = fItems->font();
    bold.setBold(true);
    const QFontMetrics boldMetrics(bold);
    const QFontMetrics metrics(fItems->font());
    const int h = metrics.height();
    const int textTop = r.top() + 2 + (18 - h) / 2;
    // Leaves the space of the icon free; the path below starts at the same 36.
    int x = r.left() + 36;

    const QString name = item->ItemName();
    painter.setFont(bold);
    painter.setPen(fontColor);
    painter.drawText(QRect(x, textTop, boldMetrics.horizontalAdvance(name) + 1, h),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     name);
    x += boldMetrics.horizontalAdvance(name) + 5;

    painter.setFont(fItems->font());
    // Tags take precedence; the info text shows only when there are none.
    const QString label = item->Tags().isEmpty() ? item->Info() : item->Tags();
    if (!label.isEmpty()) {
        const int labelWidth = metrics.horizontalAdvance(label);
        const QRect box(QPoint(x, textTop),
                        QPoint(x + labelWidth + 4, r.top() + 2 + (18 + h) / 2 + 1));
        painter.fillRect(box, kLabel);
        painter.setPen(kLabel);
        painter.drawRect(box.adjusted(0, 0, -1, -1));
        painter.setPen(kSecondary);
        painter.drawText(
            QRect(x + 2, textTop, labelWidth + 1, h), Qt::AlignLeft | Qt::AlignVCenter, label);
        // The label box reaches 4 pixels past the text width, which leaves a small gap before the
        // stars.
        x += labelWidth + 9;
    }

    const QImage star
        = smallImage(selected ? QStringLiteral("Favorite") : QStringLiteral("QuickAccessFull"));
    for (int i = 0; i < item->Starred(); ++i)
        painter.drawImage(QPoint(x + 17 * i, r.top() + 3), star);

    const int w = smallImageWidth();
    const QRect band(QPoint(r.left() + 36, r.top() + 20 + (18 - h) / 2),
                     QPoint(r.right() - 5, r.bottom()));
    painter.setPen(secondary);
    // The path may use the whole band, even where the relevance goes. That is why it is drawn
    // first.
    painter.drawText(band,
                     Qt::AlignLeft | Qt::AlignVCenter,
                     ShortenPathToWidth(item->ZelvoPath(), metrics, band.width()));
    const QString relevance
        = fRankingDebug
              ? QStringLiteral("%1|%2").arg(item->SearchRelevanceStr()).arg(item->Rating())
              : RelevanceText(item->Rating(), topRating);
    const int relevanceWidth = metrics.horizontalAdvance(relevance);
    const int relevanceRight = r.right() - 5 - w;
    QRect relevanceRect(QPoint(relevanceRight - relevanceWidth, band.top()),
                        QPoint(relevanceRight, band.bottom()));
    // Clears the end of a long path under the relevance, with 4 pixels to spare on the left.
    painter.fillRect(relevanceRect.adjusted(-4, 0, 0, 0), background);
    painter.setPen(fontColor);
    painter.drawText(relevanceRect, Qt::AlignRight | Qt::AlignVCenter, relevance);
    // pressRemove tests fixed pixels and not this position, so moving the cross means changing
    // both.
    painter.drawImage(QPoint(r.right() - 5 - w + 3, band.top()),
                      smallImage(QStringLiteral("Smallgrayclose")));
    painter.restore();
}
