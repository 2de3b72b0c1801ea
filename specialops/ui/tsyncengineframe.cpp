/*
 * Lists the differences between two folders as checkable rows and keeps the dialog informed of the
 * totals. Execute lends the engine to a comparison thread; when that ends, the rows for the chosen
 * mode go into the model and clones of the folder rows go to a second thread, whose results are
 * merged back into the engine's rows. The model holds plain pointers into the engine, so it must
 * be emptied before the engine leaves the frame. The delegate takes its column limits from the
 * header, and the dialog hears code 2 at the start, 3 after the comparison and 4 with each set of
 * totals.
 */
#include "specialops/ui/tsyncengineframe.h"

#include "controls/tindicator.h"
#include "filesystem/filemodelhelpers.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolder.h"
#include "foundation/dpiscaling.h"
#include "foundation/languages.h"
#include "foundation/sizetexts.h"
#include "foundation/tmirelworkerthreads.h"
#include "operations/zelvooperationhooks.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QListView>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyle>
#include <QToolTip>
#include <QVBoxLayout>

namespace syncframe {

constexpr int kTextSourceLabel = 41037;
constexpr int kTextDestinationLabel = 41038;
constexpr int kTextSize = 40432;
constexpr int kTextCopiedHere = 41035;
constexpr int kTextDeletedThere = 41036;
constexpr int kTextSkipEmptyFolders = 41039;
constexpr int kTextMatching = 41040;
constexpr int kTextFirstMode = 41041;
constexpr int kTextModeLabel = 41046;
constexpr int kTextComparing = 41048;
constexpr int kTextNothing = 41049;
constexpr int kTextHint = 41072;
constexpr int kTextUseFastCopy = 41073;
constexpr int kTextSelectAll = 41346;
constexpr int kRowHeight = 16;
constexpr int kIconSize = 16;

// The type icon of an item from the icon theme, by its name alone (no file is read while
// painting); folders the theme's folder.
QIcon itemIcon(const TZelvoFile *item, bool folder)
{
    // Icons are kept by icon name, not by file, so files of types that share an icon look it up in
    // the theme once. A fallback found below is kept under the same name.
    static QHash<QString, QIcon> byType;
    static const QMimeDatabase types;
    const QString iconName
        = folder || !item
              ? QString::fromLatin1(folder ? "folder" : "text-x-generic")
              : types.mimeTypeForFile(item->GetName(), QMimeDatabase::MatchExtension).iconName();
    auto found = byType.find(iconName);
    if (found == byType.end()) {
        QIcon icon = QIcon::fromTheme(iconName);
        if (icon.isNull())
            icon = QIcon::fromTheme(folder ? QStringLiteral("folder")
                                           : QStringLiteral("text-x-generic"));
        if (icon.isNull())
            icon = QApplication::style()->standardIcon(folder ? QStyle::SP_DirIcon
                                                              : QStyle::SP_FileIcon);
        found = byType.insert(iconName, icon);
    }
    return *found;
}

QIcon libraryIcon(const QString &name, QStyle::StandardPixmap fallback)
{
    QIcon icon = QIcon::fromTheme(name == QLatin1String("Delete") ? QStringLiteral("edit-delete")
                                  : name == QLatin1String("Back") ? QStringLiteral("go-previous")
                                                                  : QStringLiteral("go-next"));
    return icon.isNull() ? QApplication::style()->standardIcon(fallback) : icon;
}

// Deletion on either side counts; painting and the rule for folders not listed whole both depend
// on this.
bool isDelete(TZelvoSyncOperation action)
{
    return action == soDeleteDestination || action == soDeleteSource;
}

} // namespace syncframe

// ---- TSyncRowsModel

void TSyncRowsModel::SetRows(std::vector<TZelvoSyncItem *> rows, const QString &emptyText)
{
    // A full reset makes the view drop its selection and indexes, which belong to the previous set
    // of rows.
    beginResetModel();
    fRows = std::move(rows);
    fEmptyText = emptyText;
    endResetModel();
}

// Gives null for a line outside the rows, which is how the other methods recognise the line that
// shows the empty text.
TZelvoSyncItem *TSyncRowsModel::Row(int line) const
{
    return line >= 0 && size_t(line) < fRows.size() ? fRows[size_t(line)] : nullptr;
}

int TSyncRowsModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    // An empty list still reports one line, which carries fEmptyText. The top-level count is
    // therefore at least 1, and code that needs a real row must test Row for null.
    return fRows.empty() ? 1 : int(fRows.size());
}

QVariant TSyncRowsModel::data(const QModelIndex &index, int role) const
{
    const TZelvoSyncItem *row = Row(index.row());
    switch (role) {
    case Qt::DisplayRole:
        if (!row)
            return fEmptyText;
        return row->Notice().isEmpty() ? row->SubFolder() : row->Notice();
    case Qt::CheckStateRole:
        // The empty line and notice rows have no check state; the delegate draws no box when this
        // value is invalid.
        if (!row || !row->Notice().isEmpty())
            return QVariant();
        return row->Selected() ? Qt::Checked : Qt::Unchecked;
    default:
        return QVariant();
    }
}

bool TSyncRowsModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    TZelvoSyncItem *row = Row(index.row());
    if (role != Qt::CheckStateRole || !row || !row->Notice().isEmpty())
        return false;
    // Only a full check selects the row; a partial state would count as unchecked.
    row->SetSelected(value.toInt() == Qt::Checked);
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

Qt::ItemFlags TSyncRowsModel::flags(const QModelIndex &index) const
{
    const TZelvoSyncItem *row = Row(index.row());
    if (!row)
        return Qt::ItemIsEnabled;
    if (!row->Notice().isEmpty())
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
}

// Looks the row up by address. A row that the current mode does not offer is not found, and then
// nothing is repainted.
void TSyncRowsModel::RowChanged(const TZelvoSyncItem *row)
{
    for (size_t i = 0; i < fRows.size(); ++i)
        if (fRows[i] == row) {
            const QModelIndex line = index(int(i));
            emit dataChanged(line, line);
        }
}

// ---- TSyncRowDelegate

TSyncRowDelegate::TSyncRowDelegate(TSyncEngineFrame *frame)
    : QStyledItemDelegate(frame)
    , fFrame(frame)
{}

// Places the box at the right end of the line, centred in height. A line from x 0 to 399 with
// height 20 gives size 16, left edge 399 - 16 - 1 = 382 and top offset 2. Painting and mouse
// handling both use this, so the clickable area matches the drawn box.
QRect TSyncRowDelegate::CheckRect(const QRect &line)
{
    const int size = std::min(line.height(), syncframe::kIconSize);
    return QRect(line.right() - size - 1, line.top() + (line.height() - size) / 2, size, size);
}

QSize TSyncRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // The height is the same for each line, as the list's uniform item sizes require.
    return QSize(option.rect.width(), ScaleForDpi(syncframe::kRowHeight));
}

void TSyncRowDelegate::paint(QPainter *painter,
                             const QStyleOptionViewItem &option,
                             const QModelIndex &index) const
{
    using namespace syncframe;
    // The cast needs the view to sit directly on a TSyncRowsModel; a proxy model in between would
    // make it invalid.
    const auto *model = static_cast<const TSyncRowsModel *>(index.model());
    const TZelvoSyncItem *row = model->Row(index.row());
    const QRect line = option.rect;
    painter->save();
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    painter->fillRect(line, selected ? option.palette.highlight() : option.palette.base());
    const QColor textColor = selected ? option.palette.highlightedText().color() : Qt::black;
    const QVariant check = index.data(Qt::CheckStateRole);
    if (check.isValid()) {
        QStyleOptionButton box;
        box.rect = CheckRect(line);
        box.state = (check.toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off)
                    | (fFrame->isEnabled() ? QStyle::State_Enabled : QStyle::State_None);
        QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter);
    }
    const auto text = [&](const QRect &rect, const QString &value, const QColor &colour) {
        painter->setPen(colour);
        painter->drawText(rect,
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          option.fontMetrics.elidedText(value, Qt::ElideMiddle, rect.width()));
    };
    // The empty line and notices use the whole width and end here, because the code below needs a
    // real row. Notices are dark red, the empty text has the normal colour.
    if (!row || !row->Notice().isEmpty()) {
        text(line.adjusted(4, 0, -4, 0),
             index.data(Qt::DisplayRole).toString(),
             row ? QColor(160, 0, 0) : textColor);
        painter->restore();
        return;
    }
    const int iconSize = std::min(line.height(), kIconSize);
    const int iconTop = line.top() + (line.height() - iconSize) / 2;
    // The header's section ends are the column limits, so dragging a section moves the painted
    // columns as well.
    const int right0 = fFrame->SectionRight(0);
    const int right1 = fFrame->SectionRight(1);
    const int right2 = fFrame->SectionRight(2);
    const TZelvoSyncOperation action = row->SelectedOperation();
    // Draws one side of the row. Where the item is missing on that side, a text tells what will
    // happen instead: red when the chosen action deletes, blue otherwise.
    const auto column = [&](const TZelvoFile *item, int iconX, int textX, int textRight) {
        if (item) {
            itemIcon(item, row->IsFolder())
                .paint(painter, QRect(iconX, iconTop, iconSize, iconSize));
            text(QRect(textX, line.top(), textRight - textX, line.height()),
                 row->SubFolder() + item->GetFileName(),
                 textColor);
            return;
        }
        itemIcon(nullptr, false).paint(painter, QRect(iconX, iconTop, iconSize, iconSize));
        const bool deleting = isDelete(action);
        text(QRect(textX, line.top(), textRight - textX, line.height()),
             row->SubFolder() + GetLangText(deleting ? kTextDeletedThere : kTextCopiedHere),
             deleting ? QColor(Qt::red) : QColor(Qt::blue));
    };
    column(row->Source(), line.left() + 2, line.left() + 20, right0 - 10);
    // An action that neither deletes nor updates a side gets an empty icon, and the space between
    // the columns stays blank.
    const QIcon &mark = isDelete(action)                ? fFrame->DeleteIcoSmall
                        : action == soUpdateSource      ? fFrame->ToLeftIcoSmall
                        : action == soUpdateDestination ? fFrame->ToRightIcoSmall
                                                        : QIcon();
    if (!mark.isNull())
        mark.paint(painter, QRect(right0 - 8, iconTop, iconSize, iconSize));
    column(row->Destination(), right0 + 10, right0 + 30, right1 - 2);
    // The width leaves room for the check box. With right1 320, right2 400, a line ending at 399
    // and 16-pixel icons, the text starts at 324 and is 400 - 320 - 4 - 16 - 4 = 56 wide, so it
    // ends before the box at 382.
    text(QRect(right1 + 4,
               line.top(),
               std::max(right2, line.right()) - right1 - 4 - iconSize - 4,
               line.height()),
         FormatSizeKB(row->Size()),
         textColor);
    painter->restore();
}

bool TSyncRowDelegate::editorEvent(QEvent *event,
                                   QAbstractItemModel *model,
                                   const QStyleOptionViewItem &option,
                                   const QModelIndex &index)
{
    // Notice rows and the empty line are not checkable, so clicks and keys on them are left to the
    // view.
    if (!(index.flags() & Qt::ItemIsUserCheckable))
        return false;
    bool toggle = false;
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // Only a left button released inside the box toggles; a click elsewhere on the line just
        // selects it.
        toggle = mouse->button() == Qt::LeftButton
                 && CheckRect(option.rect).contains(mouse->position().toPoint());
    } else if (event->type() == QEvent::KeyPress) {
        toggle = static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space;
    }
    if (!toggle)
        return false;
    const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    // The frame is told only after the model has accepted the change, because it adds up the
    // totals from the rows' new state.
    if (model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole))
        fFrame->cbItemsClickCheck(index.row());
    return true;
}

// ---- TSyncEngineFrame

TSyncEngineFrame::TSyncEngineFrame(const TZelvoOperationDialogConfig &config,
                                   const TSyncFrameValues &values,
                                   QWidget *parent)
    : TOperationOptionsFrame(parent)
    , fConfig(&config)
    , fEngine(new TZelvoSyncEngine)
{
    using namespace syncframe;
    setObjectName(QStringLiteral("TSyncEngineFrame"));
    fEngine->SetSourceFolder(config.SourceFolder);
    fEngine->SetDestinationFolder(config.DestinationFolder);
    DeleteIcoSmall = libraryIcon(QStringLiteral("Delete"), QStyle::SP_TrashIcon);
    ToLeftIcoSmall = libraryIcon(QStringLiteral("Back"), QStyle::SP_ArrowLeft);
    ToRightIcoSmall = libraryIcon(QStringLiteral("Forward"), QStyle::SP_ArrowRight);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Label1 = new QLabel(Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Indicator1 = new TIndicator(Panel1);
    Indicator1->setObjectName(QStringLiteral("Indicator1"));
    Indicator1->SetSpeed(10);
    cbSyncMode = new QComboBox(Panel1);
    cbSyncMode->setObjectName(QStringLiteral("cbSyncMode"));
    cbMatching = new QCheckBox(Panel1);
    cbMatching->setObjectName(QStringLiteral("cbMatching"));
    cbSkipEmptyFolders = new QCheckBox(Panel1);
    cbSkipEmptyFolders->setObjectName(QStringLiteral("cbSkipEmptyFolders"));
    cbUseFastCopy = new QCheckBox(Panel1);
    cbUseFastCopy->setObjectName(QStringLiteral("cbUseFastCopy"));
    cbSelectAll = new QCheckBox(Panel1);
    cbSelectAll->setObjectName(QStringLiteral("cbSelectAll"));
    cbSelectAll->setTristate(true);
    cbSelectAll->setCheckState(Qt::PartiallyChecked);
    auto *strip = new QHBoxLayout(Panel1);
    strip->setContentsMargins(2, 2, 2, 2);
    strip->setSpacing(5);
    strip->addWidget(Label1);
    strip->addWidget(Indicator1);
    strip->addWidget(cbSyncMode);
    strip->addWidget(cbMatching);
    strip->addWidget(cbSkipEmptyFolders);
    strip->addWidget(cbUseFastCopy);
    strip->addStretch(1);
    strip->addWidget(cbSelectAll);

    // This model has no rows; it only supplies the captions of the three header sections.
    fHeaderModel = new QStandardItemModel(0, 3, this);
    HeaderControl1 = new QHeaderView(Qt::Horizontal, this);
    HeaderControl1->setObjectName(QStringLiteral("HeaderControl1"));
    HeaderControl1->setModel(fHeaderModel);
    HeaderControl1->setSectionResizeMode(QHeaderView::Interactive);
    HeaderControl1->setStretchLastSection(true);
    HeaderControl1->setSectionsClickable(false);
    HeaderControl1->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Tooltip events arrive at the viewport rather than at the header itself, so the filter has to
    // sit there; the same holds for the list below.
    HeaderControl1->viewport()->installEventFilter(this);
    HeaderControl1->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    fModel = new TSyncRowsModel(this);
    cbItems = new QListView(this);
    cbItems->setObjectName(QStringLiteral("cbItems"));
    cbItems->setModel(fModel);
    cbItems->setItemDelegate(new TSyncRowDelegate(this));
    cbItems->setUniformItemSizes(true);
    cbItems->setSelectionMode(QAbstractItemView::SingleSelection);
    cbItems->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cbItems->viewport()->installEventFilter(this);
    connect(cbItems, &QListView::doubleClicked, this, &TSyncEngineFrame::cbItemsDblClick);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel1);
    layout->addWidget(HeaderControl1);
    layout->addWidget(cbItems, 1);
    setMinimumHeight(ScaleForDpi(200));

    // Has to run before the values are applied: it fills the mode box, and setting an index on an
    // empty box would have no effect.
    Translate();
    RegisterTranslatable(this, false);
    cbSyncMode->setCurrentIndex(std::clamp(values.Mode, 0, ZelvoSyncModeCount - 1));
    fMode = cbSyncMode->currentIndex();
    cbMatching->setChecked(values.Matching);
    cbSkipEmptyFolders->setChecked(values.SkipEmptyFolders);
    cbUseFastCopy->setChecked(values.UseFastCopy);
    // Connected after the initial values are set, so those do not trigger a refresh. The boxes for
    // empty folders and fast copy have no connection, as they do not alter the list and are only
    // read in Values.
    connect(cbSyncMode, &QComboBox::currentIndexChanged, this, [this](int index) {
        fMode = std::max(index, 0);
        UpdateItems();
    });
    connect(cbMatching, &QCheckBox::toggled, this, [this] { UpdateItems(); });
    // Uses clicked, not toggled, so setting the box from code does not change the rows.
    connect(cbSelectAll, &QCheckBox::clicked, this, [this] { cbSelectAllClick(); });
    connect(HeaderControl1, &QHeaderView::sectionResized, this, [this] {
        updateSectionTexts();
        cbItems->viewport()->update();
    });
    UpdateInfo();
}

TSyncEngineFrame::~TSyncEngineFrame()
{
    UnregisterTranslatable(this);
    // A locked engine belongs to the comparison, which frees it when it ends.
    if (fEngine && !fEngine->ThreadLocked())
        delete fEngine;
    fEngine = nullptr;
    // Registration happens in Execute, so a frame that never ran a comparison has nothing to undo
    // here.
    if (fRegistered)
        WorkerThreads().UnregisterThreadOwner(this);
}

// Calls the handler through the stored pointer, so the configuration has to stay alive as long as
// the frame uses it, or be replaced through OnDialogOptionChanged.
void TSyncEngineFrame::notify(int code, const QString &text)
{
    if (fConfig && fConfig->DialogNotifyEvent)
        fConfig->DialogNotifyEvent(this, code, text);
}

void TSyncEngineFrame::Execute()
{
    using namespace syncframe;
    if (!fRegistered) {
        WorkerThreads().RegisterThreadOwner(this);
        fRegistered = true;
    }
    notify(2);
    Indicator1->SetActive(true);
    // The lock goes on before the thread starts. While it is set, TakeEngine returns null and the
    // destructor leaves the engine to the thread.
    fEngine->SetThreadLocked(true);
    // The thread lets go of the engine first, and only then does comparisonDone clear the lock;
    // from there on the frame owns the engine again.
    auto *thread = new TZelvoSyncEngineThread(this, fEngine, [this](TMirelWorkerThread *sender) {
        static_cast<TZelvoSyncEngineThread *>(sender)->TakeEngine();
        comparisonDone();
    });
    const TZelvoFolder *source = fEngine->SourceFolder();
    const TZelvoFolder *destination = fEngine->DestinationFolder();
    // The full texts are kept for the tooltips, while the header shows shortened copies. A missing
    // folder leaves the part after the colon empty.
    fSectionText[0] = GetLangText(kTextSourceLabel) + QStringLiteral(": ")
                      + (source && source->Folder() ? source->Folder()->GetZelvoPath() : QString());
    fSectionText[1]
        = GetLangText(kTextDestinationLabel) + QStringLiteral(": ")
          + (destination && destination->Folder() ? destination->Folder()->GetZelvoPath()
                                                  : QString());
    updateSectionTexts();
    WorkerThreads().Execute(thread);
}

void TSyncEngineFrame::comparisonDone()
{
    // Set before the two updates below, since UpdateInfo shows the controls by this flag and
    // UpdateItems returns at once without it.
    fFinished = true;
    fEngine->SetThreadLocked(false);
    UpdateInfo();
    UpdateItems();
    notify(3);
    // The second thread works on clones, so the list can go on using the originals; each clone
    // leads back to its row through Original. The thread is started even when there are no
    // folders, because expansionDone is what marks the sizes as complete.
    auto copies = std::make_unique<TZelvoSyncItems>();
    for (const auto &row : fEngine->Items())
        if (row->IsFolder() && row->Notice().isEmpty())
            copies->Add(row->Clone());
    auto *thread = new TZelvoSyncEngineExpandThread(this, std::move(copies));
    // The data must hold exactly a TZelvoSyncItem pointer, as any_cast throws for any other type.
    thread->OnSubWorkDone = [this](TMirelWorkerThread *, const std::any &data) {
        expansionArrived(std::any_cast<TZelvoSyncItem *>(data));
    };
    thread->OnWorkDone = [this](TMirelWorkerThread *sender) {
        expansionDone(sender);
    };
    WorkerThreads().Execute(thread);
}

void TSyncEngineFrame::expansionArrived(TZelvoSyncItem *copy)
{
    // The engine may already have been handed over by TakeEngine when a result arrives; the result
    // is then dropped.
    if (!fEngine || !copy || !copy->Original())
        return;
    for (const auto &row : fEngine->Items()) {
        if (row.get() != copy->Original())
            continue;
        // A row is merged once only. expansionDone offers the copies again, and this test keeps
        // their contents from being added twice.
        if (row->Expanded())
            return;
        row->Integrate(*copy);
        // The contents follow the row's action now, not the one it had when the copy was made.
        // A folder not listed whole is never deleted.
        row->SetSelectedOperation(syncframe::isDelete(row->SelectedOperation())
                                          && row->ExpandFailed()
                                      ? soNone
                                      : row->SelectedOperation());
        // The new contents have not met the filter yet, so it is applied before the row is
        // repainted and the totals are counted.
        row->MatchSubItems(fConfig ? fConfig->Filter : nullptr);
        fModel->RowChanged(row.get());
        sendTotals();
        return;
    }
}

// Goes through the copies once more to pick up expanded ones whose own message did not lead to a
// merge. The flag is set last, so from here on UpdateItems sends totals too.
void TSyncEngineFrame::expansionDone(TMirelWorkerThread *sender)
{
    std::unique_ptr<TZelvoSyncItems> copies
        = static_cast<TZelvoSyncEngineExpandThread *>(sender)->TakeItems();
    if (copies)
        for (const auto &copy : copies->Items())
            if (copy->Original() && copy->Expanded())
                expansionArrived(copy.get());
    fSizeCalculationDone = true;
    sendTotals();
}

void TSyncEngineFrame::UpdateItems()
{
    using namespace syncframe;
    // Does nothing before the comparison has ended or after the engine was handed over, so option
    // changes may call this at any point.
    if (!fEngine || !fFinished)
        return;
    std::vector<TZelvoSyncItem *> rows = fEngine->Offer(fMode,
                                                        cbMatching->isChecked(),
                                                        fConfig ? fConfig->IncludeSubFolders : true,
                                                        fConfig ? fConfig->Filter : nullptr);
    fModel->SetRows(std::move(rows), GetLangText(kTextNothing));
    fEngine->UpdateSize();
    // Until the folders are expanded their sizes are incomplete, so a change of mode or filter
    // does not send totals by itself.
    if (fSizeCalculationDone)
        sendTotals();
}

// Adds up the offered rows that are selected, have an action and carry no notice, and returns
// folders, files and bytes in that order. A row with 2 folders, 5 files and 3000 bytes plus one
// with 0, 1 and 500 gives "2,6,3500".
QString TSyncEngineFrame::TotalsText() const
{
    qint64 folders = 0;
    qint64 files = 0;
    qint64 bytes = 0;
    for (const TZelvoSyncItem *row : fModel->Rows()) {
        if (!row->Selected() || row->SelectedOperation() == soNone || !row->Notice().isEmpty())
            continue;
        folders += row->FolderCount();
        files += row->Count();
        bytes += row->Size();
    }
    return QStringLiteral("%1,%2,%3").arg(folders).arg(files).arg(bytes);
}

void TSyncEngineFrame::sendTotals()
{
    notify(4, TotalsText());
}

void TSyncEngineFrame::cbItemsClickCheck(int)
{
    // After a single row is clicked the box turns grey without counting the others, even if all
    // rows now have the same state.
    const QSignalBlocker block(cbSelectAll);
    cbSelectAll->setCheckState(Qt::PartiallyChecked);
    sendTotals();
}

void TSyncEngineFrame::cbSelectAllClick()
{
    // Grayed is only shown, never chosen: a click from unchecked checks.
    if (cbSelectAll->checkState() == Qt::PartiallyChecked) {
        const QSignalBlocker block(cbSelectAll);
        cbSelectAll->setCheckState(Qt::Checked);
    }
    // Qt itself moves a grey box to checked and a checked one to unchecked, so after the step
    // above only these two states remain. Rows that the current mode does not offer keep their
    // selection.
    const bool checked = cbSelectAll->checkState() == Qt::Checked;
    for (TZelvoSyncItem *row : fModel->Rows())
        if (row->Notice().isEmpty())
            row->SetSelected(checked);
    if (fModel->rowCount() > 0)
        emit fModel->dataChanged(fModel->index(0), fModel->index(fModel->rowCount() - 1));
    sendTotals();
}

// Compares only files present on both sides. A text file goes to the compare hook when one is
// installed; otherwise a message describes the two files.
void TSyncEngineFrame::cbItemsDblClick(const QModelIndex &index)
{
    const TZelvoSyncItem *row = fModel->Row(index.row());
    if (!row || !row->Notice().isEmpty() || !row->Source() || !row->Destination()
        || row->IsFolder())
        return;
    if (row->Source()->IsTextFile() && SyncCompareHook()) {
        SyncCompareHook()(this, row->Source(), row->Destination());
        return;
    }
    const QString text = CompareFileItemsText(*row->Source(), *row->Destination());
    MessageDlgViaHook(text, TMsgDlgType::mtInformation, {mbOK}, 0);
}

QString TSyncEngineFrame::HintAt(const QPoint &pos) const
{
    const QModelIndex index = cbItems->indexAt(pos);
    const TZelvoSyncItem *row = index.isValid() ? fModel->Row(index.row()) : nullptr;
    if (!row)
        return QString();
    // The end of the source column divides the hints: with that end at 160, x 159 asks for the
    // source side and 160 for the other, which includes the size column.
    return row->GetHintText(pos.x() < SectionRight(0));
}

// Gives the x position just past the section, in viewport coordinates. Two sections of 160 from
// position 0 make SectionRight(1) 320.
int TSyncEngineFrame::SectionRight(int section) const
{
    return HeaderControl1->sectionViewportPosition(section) + HeaderControl1->sectionSize(section);
}

bool TSyncEngineFrame::eventFilter(QObject *watched, QEvent *event)
{
    // The columns follow the list's width once the layout has set it.
    if (event->type() == QEvent::Resize && watched == cbItems->viewport())
        FrameResize();
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        QString text;
        QWidget *widget = nullptr;
        if (watched == cbItems->viewport()) {
            text = HintAt(help->pos());
            widget = cbItems->viewport();
        } else if (watched == HeaderControl1->viewport()) {
            const int section = HeaderControl1->logicalIndexAt(help->pos());
            text = section == 0 || section == 1 ? fSectionText[section] : QStringLiteral("Size");
            widget = HeaderControl1->viewport();
        }
        if (widget) {
            // An empty text closes an open tip, and an unchanged text leaves it where it is
            // instead of showing it again at each event.
            if (text.isEmpty())
                QToolTip::hideText();
            else if (text != QToolTip::text())
                QToolTip::showText(help->globalPos(), text, widget);
            // Ends the event here; otherwise it would pass up to the frame, whose general hint
            // would appear over the list or header.
            return true;
        }
    }
    return TOperationOptionsFrame::eventFilter(watched, event);
}

void TSyncEngineFrame::resizeEvent(QResizeEvent *event)
{
    TOperationOptionsFrame::resizeEvent(event);
    FrameResize();
}

void TSyncEngineFrame::FrameResize()
{
    // The size takes a fifth; source and destination share the rest.
    const int width = std::max(cbItems->viewport()->width(), 50);
    // Rounding leftovers go to the last section: a width of 403 gives size 80, two sides of 161
    // and a last section of 403 - 322 = 81, so the sections fill the width exactly.
    const int size = width / 5;
    const int side = (width - size) / 2;
    // Each resizeSection would otherwise run the sectionResized handler; the captions and the list
    // are refreshed once at the end instead.
    const QSignalBlocker block(HeaderControl1);
    HeaderControl1->resizeSection(0, side);
    HeaderControl1->resizeSection(1, side);
    HeaderControl1->resizeSection(2, width - 2 * side);
    updateSectionTexts();
    cbItems->viewport()->update();
}

void TSyncEngineFrame::updateSectionTexts()
{
    const QFontMetrics metrics(HeaderControl1->font());
    for (int section = 0; section < 2; ++section) {
        // Keeps 16 pixels of the section free and never goes below 10: a section of 200 leaves
        // 184, one of 20 leaves 10.
        const int room = std::max(HeaderControl1->sectionSize(section) - 16, 10);
        fHeaderModel->setHeaderData(
            section,
            Qt::Horizontal,
            metrics.elidedText(fSectionText[section] + u' ', Qt::ElideMiddle, room));
    }
}

void TSyncEngineFrame::UpdateInfo()
{
    using namespace syncframe;
    Label1->setText(GetLangText(fFinished ? kTextModeLabel : kTextComparing));
    Indicator1->setVisible(!fFinished);
    // This can only stop the indicator, not start it; starting is left to Execute, so before that
    // it is visible but still.
    Indicator1->SetActive(!fFinished && Indicator1->Active());
    for (QWidget *control : {static_cast<QWidget *>(cbSyncMode),
                             static_cast<QWidget *>(cbMatching),
                             static_cast<QWidget *>(cbSkipEmptyFolders),
                             static_cast<QWidget *>(cbUseFastCopy)})
        control->setVisible(fFinished);
}

void TSyncEngineFrame::Translate()
{
    using namespace syncframe;
    fHeaderModel->setHeaderData(2, Qt::Horizontal, GetLangText(kTextSize));
    cbSkipEmptyFolders->setText(GetLangText(kTextSkipEmptyFolders));
    cbMatching->setText(GetLangText(kTextMatching));
    {
        // The chosen mode stays through a change of language.
        const QSignalBlocker block(cbSyncMode);
        // On the first call the box is empty and its index is -1, which becomes the first mode.
        // With signals blocked, fMode stays as it was and the list is not rebuilt.
        const int mode = std::max(cbSyncMode->currentIndex(), 0);
        cbSyncMode->clear();
        // The mode names are consecutive texts, so the item at index 1 reads 41041 + 1 = 41042;
        // the order of the texts must match the mode numbers.
        for (int i = 0; i < ZelvoSyncModeCount; ++i)
            cbSyncMode->addItem(GetLangText(kTextFirstMode + i));
        cbSyncMode->setCurrentIndex(mode);
    }
    setToolTip(GetLangText(kTextHint));
    cbUseFastCopy->setText(GetLangText(kTextUseFastCopy));
    cbSelectAll->setText(GetLangText(kTextSelectAll));
    UpdateInfo();
}

void TSyncEngineFrame::OnDialogOptionChanged(TZelvoOperationDialogConfig &config)
{
    // Keeps the address, not a copy, then offers the rows again with the filter and subfolder
    // setting found there.
    fConfig = &config;
    UpdateItems();
}

TSyncFrameValues TSyncEngineFrame::Values() const
{
    TSyncFrameValues values;
    values.Mode = fMode;
    values.Matching = cbMatching->isChecked();
    values.SkipEmptyFolders = cbSkipEmptyFolders->isChecked();
    values.UseFastCopy = cbUseFastCopy->isChecked();
    return values;
}

// Hands the engine to the caller, who then owns it; a second call returns null.
std::unique_ptr<TZelvoSyncEngine> TSyncEngineFrame::TakeEngine()
{
    // Never while the comparison owns it (the dialog cannot be confirmed then).
    if (!fEngine || fEngine->ThreadLocked())
        return nullptr;
    std::unique_ptr<TZelvoSyncEngine> engine(fEngine);
    // With the pointer cleared, a late expansion result or option change finds no engine and
    // returns. The model is emptied as well, since its pointers lead to rows the caller may now
    // free.
    fEngine = nullptr;
    fModel->SetRows({}, QString());
    return engine;
}
