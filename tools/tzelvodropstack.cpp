/*
 * Parks dropped data in a list below a panel so that it can be dragged out again later. A drop
 * goes through AddData, which copies its formats into a new list entry. A drag out takes a further
 * copy through EntryData, and FinishDrag then decides from the mouse button and the target's
 * answer whether the entry goes. The frame puts the list under a header with buttons and takes its
 * captions from the language texts. The tool ties the frame to its panel and saves its height.
 */
#include "tools/tzelvodropstack.h"

#include "controls/icons/timagelist.h"
#include "controls/icons/tzelvoiconlibrary.h"
#include "controls/taerobutton.h"
#include "controls/taeropanel.h"
#include "filesystem/tzelvodiskfile.h"
#include "foundation/dpiscaling.h"
#include "foundation/languages.h"
#include "foundation/ttreefilernode.h"
#include "panel/tzelvopanels.h"
#include "tools/ttoolframechrome.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>

#include <algorithm>

#include <memory>

namespace {

constexpr int kTextHeader = 41017;
constexpr int kTextRemove = 41018;
constexpr int kTextClearAll = 41019;
// Item data roles above Qt::UserRole, clear of those Qt uses itself. The first holds the shared
// copy of the data, the second the number of items shown in the caption.
constexpr int kDataRole = Qt::UserRole + 1;
constexpr int kCountRole = Qt::UserRole + 2;

// Every format of the data, byte for byte: the source may change or go once the drop is over.
std::shared_ptr<QMimeData> deepCopy(const QMimeData *data)
{
    auto copy = std::make_shared<QMimeData>();
    for (const QString &format : data->formats())
        copy->setData(format, data->data(format));
    return copy;
}

// Returns a raw pointer because QDrag::setMimeData takes ownership. Any other caller has to delete
// the object itself.
QMimeData *freshCopy(const QMimeData &data)
{
    auto *copy = new QMimeData;
    for (const QString &format : data.formats())
        copy->setData(format, data.data(format));
    return copy;
}

} // namespace

// An entry's stored data.
Q_DECLARE_METATYPE(std::shared_ptr<QMimeData>)

// ---- TZelvoDropStackList

TZelvoDropStackList::TZelvoDropStackList(QWidget *parent)
    : QListWidget(parent)
{
    setObjectName(QStringLiteral("VirtualDropStack1"));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setFrameShape(QFrame::NoFrame);
    setIconSize(QSize(ScaleForDpi(32), ScaleForDpi(32)));
    setGridSize(QSize(ScaleForDpi(110), ScaleForDpi(60)));
    // After the view mode and movement, which switch dragging and the viewport's drops off.
    setAcceptDrops(true);
    // Drops land on the viewport: it must take them itself.
    viewport()->setAcceptDrops(true);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::CopyAction);
}

TZelvoDropStackList::~TZelvoDropStackList() = default;

bool TZelvoDropStackList::AddData(const QMimeData *data)
{
    if (!data || data->formats().isEmpty())
        return false;
    std::shared_ptr<QMimeData> copy = deepCopy(data);
    // A source that answered no format (gone, or refusing the transfer) leaves nothing to keep.
    const QStringList formats = copy->formats();
    // One format with bytes is enough to keep the data. A copy without formats is refused too,
    // since all_of is true for an empty list.
    if (std::all_of(formats.cbegin(), formats.cend(), [&copy](const QString &format) {
            return copy->data(format).isEmpty();
        }))
        return false;
    QString name;
    // Stays 1 for text and other data; a list of URLs replaces it with its size.
    int count = 1;
    QIcon icon;
    TZelvoIconLibrary *icons = GlobalIconLibrary();
    const TImageList *large = icons ? icons->LargeImageList() : nullptr;
    // Read from the copy, so the caption describes what was really stored. URLs are tried before
    // text because a file drop often carries its paths as text as well.
    const QList<QUrl> urls = copy->urls();
    if (!urls.isEmpty()) {
        count = int(urls.size());
        const QUrl &first = urls.first();
        if (first.isLocalFile()) {
            const QString path = first.toLocalFile();
            name = QFileInfo(path).fileName();
            const std::unique_ptr<TZelvoDiskFile> item = DiskFileFromPath(path);
            if (large)
                icon = large->Icon(item->GetIconIndex(false, true));
        } else {
            name = first.toDisplayString();
        }
    } else if (copy->hasText()) {
        // The first line, cut to 60 characters: two lines "alpha" and "beta" are listed as
        // "alpha".
        name = copy->text().section(u'\n', 0, 0).left(60);
        if (large && icons)
            icon = large->Icon(icons->GetImageListIndex(QStringLiteral("Text")));
    } else {
        // With neither URLs nor text, the first format's name serves as the caption, for example
        // "image/png". The check above guarantees that there is one.
        name = copy->formats().first();
    }
    // Three files led by a.txt become "a.txt (3)"; a single file keeps its bare name.
    auto *entry = new QListWidgetItem(
        icon, count > 1 ? QStringLiteral("%1 (%2)").arg(name).arg(count) : name);
    // The variant shares ownership of the copy, so the data lives at least as long as the item.
    entry->setData(kDataRole, QVariant::fromValue(copy));
    entry->setData(kCountRole, count);
    entry->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
    addItem(entry);
    return true;
}

// The caller owns the result. Because each call copies again, a finished drag can delete its data
// without touching the entry.
QMimeData *TZelvoDropStackList::EntryData(int row) const
{
    const QListWidgetItem *entry = item(row);
    if (!entry)
        return nullptr;
    const auto data = entry->data(kDataRole).value<std::shared_ptr<QMimeData>>();
    return data ? freshCopy(*data) : nullptr;
}

int TZelvoDropStackList::EntryCount(int row) const
{
    const QListWidgetItem *entry = item(row);
    return entry ? entry->data(kCountRole).toInt() : 0;
}

// takeItem gives up the list's ownership, so the item must be deleted here. With rows 1 and 3
// selected, 3 goes first and the other is still row 1.
void TZelvoDropStackList::RemoveSelected()
{
    // Last first, so that the rows still to go keep their numbers.
    for (int row = count() - 1; row >= 0; --row)
        if (item(row)->isSelected())
            delete takeItem(row);
}

QStringList TZelvoDropStackList::mimeTypes() const
{
    return {QStringLiteral("text/uri-list"), QStringLiteral("text/plain")};
}

Qt::DropActions TZelvoDropStackList::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
}

void TZelvoDropStackList::dragEnterEvent(QDragEnterEvent *event)
{
    // A drag that started here is not taken back in.
    if (event->source() == this || event->mimeData()->formats().isEmpty()) {
        event->ignore();
        return;
    }
    // Answering with a copy, whatever was proposed, gives the source no cause to delete its
    // originals. Plain accept keeps this action, while acceptProposedAction would put the proposed
    // one back.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TZelvoDropStackList::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->source() == this) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TZelvoDropStackList::dropEvent(QDropEvent *event)
{
    // The source is tested first, so an entry dropped on its own list is refused before AddData
    // could duplicate it.
    if (event->source() == this || !AddData(event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TZelvoDropStackList::mousePressEvent(QMouseEvent *event)
{
    // Noted before the base class handles the press; mouseMoveEvent measures its distance from
    // here and needs to know which button began it.
    fPressPos = event->position().toPoint();
    fPressButton = event->button();
    QListWidget::mousePressEvent(event);
}

void TZelvoDropStackList::mouseMoveEvent(QMouseEvent *event)
{
    const bool dragging = fPressButton == Qt::LeftButton || fPressButton == Qt::RightButton;
    // The button must still be held. With a start distance of 10, a move of 6 across and 4 down is
    // just enough.
    if (dragging && (event->buttons() & fPressButton)
        && (event->position().toPoint() - fPressPos).manhattanLength()
               >= QApplication::startDragDistance()) {
        // The entry under the press is dragged, not the one the pointer has reached since.
        const QModelIndex index = indexAt(fPressPos);
        const Qt::MouseButton button = fPressButton;
        // Cleared before the drag starts, so that one press leads to at most one drag.
        fPressButton = Qt::NoButton;
        if (index.isValid()) {
            startDragOf(index.row(), button);
            return;
        }
    }
    // Moves of a right press are kept from the base class until the drag distance is reached; left
    // moves that start no drag go on to it.
    if (fPressButton != Qt::RightButton)
        QListWidget::mouseMoveEvent(event);
}

void TZelvoDropStackList::startDragOf(int row, Qt::MouseButton button)
{
    QMimeData *data = EntryData(row);
    if (!data)
        return;
    QListWidgetItem *entry = item(row);
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    drag->setPixmap(entry->icon().pixmap(iconSize()));
    // exec returns only when the drag is over, and events are still handled meanwhile. The row is
    // therefore looked up again afterwards: if an entry above has gone, row 3 is now row 2.
    const Qt::DropAction action
        = drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
    const int now = indexFromItem(entry).row();
    if (now >= 0)
        FinishDrag(now, button, action);
}

// With the default dsarRightDragOnly, a copy taken after a right drag removes the entry, while the
// same copy after a left drag keeps it. A refused drag arrives as IgnoreAction and keeps it in
// every mode.
void TZelvoDropStackList::FinishDrag(int row, Qt::MouseButton button, Qt::DropAction action)
{
    const bool taken = action != Qt::IgnoreAction;
    const bool remove = taken
                        && (fAutoRemove == dsarAlways
                            || (fAutoRemove == dsarRightDragOnly && button == Qt::RightButton));
    if (remove && item(row))
        delete takeItem(row);
}

void TZelvoDropStackList::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Delete) {
        RemoveSelected();
        return;
    }
    QListWidget::keyPressEvent(event);
}

// ---- TZelvoDropStackFrame

TZelvoDropStackFrame::TZelvoDropStackFrame(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ZelvoDropStackFrame"));
    resize(ScaleForDpi(400), ScaleForDpi(DefaultHeight));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    fChrome = new TToolFrameChrome(alTop, QStringLiteral("ClipBoard"), 2, this);
    layout->addWidget(fChrome);
    TZelvoIconLibrary *icons = GlobalIconLibrary();
    // Without an icon library the button simply has no image; its caption comes later, from
    // Translate.
    const auto button = [&](const char *name, const char *icon) {
        auto *result = new TAeroButton;
        result->setObjectName(QLatin1String(name));
        if (icons && icons->SmallImageList()) {
            result->SetImages(icons->SmallImageList());
            result->SetImageIndex(icons->GetImageListIndex(QLatin1String(icon)));
        }
        result->setFixedHeight(ScaleForDpi(TToolFrameChrome::CloseButtonSize));
        fChrome->AddHeaderButton(result);
        return result;
    };
    // Right-aligned in this order: Remove, Clear all, Close.
    fRemove = button("btnRemove", "Remove");
    fClearAll = button("btnClearAll", "Clean");
    fList = new TZelvoDropStackList(fChrome->Body());
    fChrome->BodyLayout()->addWidget(fList);
    connect(fRemove, &TAeroButton::OnClick, fList, &TZelvoDropStackList::RemoveSelected);
    connect(fClearAll, &TAeroButton::OnClick, fList, &QListWidget::clear);
    // Stays last: Translate uses the header and both buttons, so they must exist before anything
    // can call it. The destructor undoes the registration.
    RegisterTranslatable(this, true);
}

TZelvoDropStackFrame::~TZelvoDropStackFrame()
{
    UnregisterTranslatable(this);
}

void TZelvoDropStackFrame::Translate()
{
    fChrome->Header()->SetCaption(GetLangText(kTextHeader));
    for (auto [button, text] : {std::pair{fRemove, kTextRemove}, {fClearAll, kTextClearAll}}) {
        button->SetCaption(GetLangText(text));
        // The width is measured after the caption is set, so it follows the language. Unscaled, a
        // text 48 pixels wide gives a button of 80.
        button->setFixedWidth(button->fontMetrics().horizontalAdvance(button->Caption())
                              + ScaleForDpi(32));
    }
}

// ---- TZelvoDropStack

TZelvoDropStack::TZelvoDropStack(TZelvoToolHost *host)
    : TZelvoTool(host)
{
    // Created without a parent; SetFrame below takes it over. The pointer is a QPointer and turns
    // null once the frame is deleted, which is why later methods test it.
    fFrame = new TZelvoDropStackFrame;
    fFrame->SetTool(this);
    connect(fFrame->Chrome()->CloseButton(), &TAeroButton::OnClick, this, [this] {
        CloseFrame(false);
    });
    SetFrame(fFrame);
}

TZelvoDropStack::~TZelvoDropStack() = default;

TZelvoToolOptions TZelvoDropStack::GetZelvoToolOptions()
{
    TZelvoToolOptions options = TZelvoTool::GetZelvoToolOptions();
    options += {wtoCanOpenAtStartup, wtoFocusToolOnActivate};
    return options;
}

QWidget *TZelvoDropStack::GetFrame() const
{
    return fFrame.data();
}

void TZelvoDropStack::SetColor(TColor value)
{
    TZelvoTool::SetColor(value);
    if (fFrame)
        fFrame->Chrome()->SetChromeColor(value);
}

bool TZelvoDropStack::WriteToFiler(TTreeFilerNode &filer)
{
    if (!fFrame)
        return false;
    filer.WriteInteger(QStringLiteral("Height"), fFrame->height());
    return true;
}

bool TZelvoDropStack::ReadFromFiler(TTreeFilerNode &filer)
{
    if (!fFrame)
        return false;
    // Only the height is restored. A missing value falls back to the present height, so the frame
    // then keeps its size.
    fFrame->resize(fFrame->width(), filer.ReadInteger(QStringLiteral("Height"), fFrame->height()));
    return true;
}

bool TZelvoDropStack::OpenFrame()
{
    TZelvoTool::OpenFrame();
    // Set again on each opening, so the header shows the text of the current language.
    if (fFrame)
        fFrame->Chrome()->Header()->SetCaption(GetLangText(kTextHeader));
    return true;
}

void RegisterDropStack()
{
    TZelvoPanels::RegisterToolClass(ZelvoToolClass<TZelvoDropStack>());
}

// Undoes RegisterDropStack and must name the same class.
void UnregisterDropStack()
{
    TZelvoPanels::UnregisterToolClass(ZelvoToolClass<TZelvoDropStack>());
}
