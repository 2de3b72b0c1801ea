#include "controls/tlistbox2.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

// Rows of the list's fixed height, drawn by the list's hook when it has one.
class TEntryDelegate : public QStyledItemDelegate
{
public:
    explicit TEntryDelegate(TListBox2 *list)
        : QStyledItemDelegate(list)
        , fList(list)
    {}

    void paint(QPainter *painter,
               const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        if (!fList->DrawEntry()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        painter->save();
        fList->DrawEntry()(
            *painter, index.row(), option.rect, option.state.testFlag(QStyle::State_Selected));
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), fList->ItemHeight());
    }

private:
    TListBox2 *fList;
};

} // namespace

TListBox2::TListBox2(QWidget *parent)
    : QListWidget(parent)
{
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    setItemDelegate(new TEntryDelegate(this));
}

void TListBox2::SetEntries(const QStringList &texts, std::vector<qint64> objects)
{
    objects.resize(size_t(texts.size()), 0);
    fObjects = std::move(objects);
    // Without updates while the model is rebuilt: a list of many entries is laid out once.
    setUpdatesEnabled(false);
    clear();
    insertItems(0, texts);
    setUpdatesEnabled(true);
}

qint64 TListBox2::Objects(int row) const
{
    return row >= 0 && size_t(row) < fObjects.size() ? fObjects[size_t(row)] : -1;
}

void TListBox2::SetItemHeight(int value)
{
    if (value == fItemHeight || value < 1)
        return;
    fItemHeight = value;
    // Uniform rows keep the first row's size: make the view ask again.
    reset();
    doItemsLayout();
}

bool TListBox2::event(QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    return QListWidget::event(event);
}
