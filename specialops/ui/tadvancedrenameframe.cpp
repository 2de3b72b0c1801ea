/*
 * Shows a live preview of a batch rename: each row has the present name on the left and the new
 * name, or the reason there is none, on the right. Execute copies the selected items into fPairs,
 * the list that the model, the delegate and the analysis all share. Edits of the pattern fields
 * restart a timer, and Analyse recomputes the pairs once typing pauses, while the file and folder
 * boxes act at once. TakePairs ends the preview by moving out the pairs to be renamed. The shared
 * list is refilled or emptied between the model's BeginReset and EndReset, so the view never holds
 * rows that are gone.
 */
#include "specialops/ui/tadvancedrenameframe.h"

#include "controls/icons/timagelist.h"
#include "controls/icons/tzelvoiconlibrary.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolder.h"
#include "foundation/browserlauncher.h"
#include "foundation/dpiscaling.h"
#include "foundation/languages.h"
#include "operations/tzelvooperation.h"
#include "specialops/tsearchreplacepair.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeDatabase>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kTextExcluded = 41124;
constexpr int kTextNoMatch = 41125;
constexpr int kTextBadNewName = 41120;
constexpr int kTextNotUtf8 = 41123;
constexpr int kTextTooComplex = 45001;
constexpr int kTextTooLong = 41127;
const char *const kHomePage = "https://zelvo.example.org/";

QString relativePath(const QString &folder, const QString &name)
{
    // An item at the top has an empty folder and must not gain a leading slash: "a.txt" stays
    // "a.txt", while folder "sub" gives "sub/a.txt".
    return folder.isEmpty() ? name : folder + u'/' + name;
}

// The item's type icon from the icon theme, found by its name alone (no file is read while
// painting); folders the theme's folder.
QIcon itemIcon(const TSearchReplacePair &pair)
{
    static QHash<QString, QIcon> byType;
    static const QMimeDatabase types;
    const QString iconName
        = pair.IsFolder
              ? QStringLiteral("folder")
              : types.mimeTypeForFile(pair.Name, QMimeDatabase::MatchExtension).iconName();
    // The cache is keyed by icon name, not by file name, so files of one type share an entry. A
    // fallback icon is stored under the name that was missing, which saves a repeated theme lookup
    // on each repaint.
    auto found = byType.find(iconName);
    if (found == byType.end()) {
        QIcon icon = QIcon::fromTheme(iconName);
        if (icon.isNull())
            icon = QIcon::fromTheme(pair.IsFolder ? QStringLiteral("folder")
                                                  : QStringLiteral("text-x-generic"));
        found = byType.insert(iconName, icon);
    }
    return *found;
}

QIcon arrowIcon()
{
    TZelvoIconLibrary *library = GlobalIconLibrary();
    // Without a library, an image list or the named image the result is an empty icon, which
    // paints nothing; the row is still drawn with its texts.
    if (!library || !library->SmallImageList())
        return QIcon();
    const int index = library->GetImageListIndex(QStringLiteral("Forward"));
    return index >= 0 ? library->SmallImageList()->Icon(index) : QIcon();
}

} // namespace

// --- TAdvancedRenameModel ---

TAdvancedRenameModel::TAdvancedRenameModel(std::vector<std::unique_ptr<TSearchReplacePair>> &pairs,
                                           QObject *parent)
    : QAbstractListModel(parent)
    , fPairs(pairs)
{}

int TAdvancedRenameModel::rowCount(const QModelIndex &parent) const
{
    // A flat list has rows only below the invalid root index; a valid parent is itself a row and
    // has no children.
    return parent.isValid() ? 0 : int(fPairs.size());
}

QVariant TAdvancedRenameModel::data(const QModelIndex &index, int role) const
{
    TSearchReplacePair *pair = index.isValid() ? Pair(index.row()) : nullptr;
    if (!pair)
        return QVariant();
    // The display text holds just the old name because the delegate paints the right half itself.
    // A screen reader does not see that painting, so its text joins both halves with an arrow.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        const QString left = relativePath(pair->OldFolder, pair->Name);
        return role == Qt::DisplayRole
                   ? left
                   : left + QStringLiteral(" → ") + TAdvancedRenameDelegate::RightText(*pair);
    }
    return QVariant();
}

TSearchReplacePair *TAdvancedRenameModel::Pair(int row) const
{
    // Rows outside the list give null, which data and paint test for. The pair stays owned by the
    // list, so the pointer must not be kept past a reset.
    return row >= 0 && row < int(fPairs.size()) ? fPairs[size_t(row)].get() : nullptr;
}

void TAdvancedRenameModel::Refresh()
{
    // With an empty list the last row would be -1 and both indexes invalid, so nothing is emitted.
    // Unlike a reset, dataChanged keeps the selection and scroll position while the user types.
    if (!fPairs.empty())
        emit dataChanged(index(0), index(int(fPairs.size()) - 1));
}

// --- TAdvancedRenameDelegate ---

QString TAdvancedRenameDelegate::RightText(const TSearchReplacePair &pair)
{
    // The order of the tests matters: an excluded item shows that text even if a new name was
    // worked out for it, and a block reason is looked at only when no rename will happen.
    if (!pair.TakesPart)
        return GetLangText(kTextExcluded);
    if (pair.WillRename)
        return relativePath(pair.TargetFolder, pair.TargetName);
    // There is no default label, so the compiler can warn when a new block reason lacks a text.
    // None leaves the switch and ends at the "no match" text below.
    switch (pair.Blocked) {
    case TRenameBlock::None:
        break;
    case TRenameBlock::EmptyName:
    case TRenameBlock::DotName:
        return GetLangText(kTextBadNewName);
    case TRenameBlock::TooLong:
        return GetLangText(kTextTooLong);
    case TRenameBlock::OldNotUtf8:
        return GetLangText(kTextNotUtf8);
    case TRenameBlock::TooComplex:
        return GetLangText(kTextTooComplex);
    }
    return GetLangText(kTextNoMatch);
}

QSize TAdvancedRenameDelegate::sizeHint(const QStyleOptionViewItem &option,
                                        const QModelIndex &) const
{
    // The taller of icon and font decides, plus 2 pixels: with Scaled16 at 16 and a font height of
    // 20, a row is 22 high. The view uses uniform item sizes, so this must not depend on the
    // index.
    return QSize(option.rect.width(), std::max(Scaled16, option.fontMetrics.height()) + 2);
}

void TAdvancedRenameDelegate::paint(QPainter *painter,
                                    const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const
{
    // The cast needs the list model itself. With a proxy model between view and list it would give
    // null and the rows would stay blank.
    const auto *model = qobject_cast<const TAdvancedRenameModel *>(index.model());
    TSearchReplacePair *pair = model ? model->Pair(index.row()) : nullptr;
    if (!pair)
        return;
    painter->save();
    if (option.state & QStyle::State_Selected)
        painter->fillRect(option.rect, option.palette.alternateBase());
    // Both halves are laid out around the middle. In a row 400 wide starting at 0, the old name
    // runs from 20 to 190, the arrow from 192 to 208, the second icon from 210 to 226, and the new
    // name starts at 230.
    const QRect r = option.rect;
    const int middle = r.left() + r.width() / 2;
    const int iconTop = r.top() + (r.height() - 16) / 2;
    const QIcon icon = itemIcon(*pair);
    icon.paint(painter, QRect(r.left() + 2, iconTop, 16, 16));
    const auto drawText = [&](int left, int right, const QString &text, const QColor &color) {
        painter->setPen(color);
        // In a very narrow row the right edge can fall left of the start, so the width is held at
        // 0 or more. Eliding in the middle keeps both the start of a name and its extension
        // readable.
        const QRect box(left, r.top(), std::max(0, right - left), r.height());
        painter->drawText(box,
                          Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                          option.fontMetrics.elidedText(text, Qt::ElideMiddle, box.width()));
    };
    drawText(r.left() + 20, middle - 10, relativePath(pair->OldFolder, pair->Name), Qt::black);
    icon.paint(painter, QRect(middle + 10, iconTop, 16, 16));
    const QString right = TAdvancedRenameDelegate::RightText(*pair);
    // Black with an arrow marks a rename that will happen. Without the arrow, blue marks an item
    // that takes part but gets no new name, and red one that is excluded.
    if (pair->WillRename && pair->TakesPart) {
        arrowIcon().paint(painter, QRect(middle - 8, iconTop, 16, 16));
        drawText(middle + 30, r.right(), right, Qt::black);
    } else {
        drawText(middle + 30, r.right(), right, pair->TakesPart ? Qt::blue : Qt::red);
    }
    painter->restore();
}

// --- TAdvancedRenameFrame ---

TAdvancedRenameFrame::TAdvancedRenameFrame(const TZelvoOperationDialogConfig &config,
                                           QWidget *parent)
    : TOperationOptionsFrame(parent)
    , fConfig(config)
{
    setObjectName(QStringLiteral("TAdvancedRenameFrame"));
    // Returns the plain QWidget pointer it was given, hence the static_cast at each use; the type
    // named in the cast must match the one created in the same line.
    const auto named = [](QWidget *widget, const char *name) {
        widget->setObjectName(QLatin1String(name));
        return widget;
    };
    Label1 = static_cast<QLabel *>(named(new QLabel(this), "Label1"));
    Label2 = static_cast<QLabel *>(named(new QLabel(this), "Label2"));
    Label3 = static_cast<QLabel *>(named(new QLabel(this), "Label3"));
    Label4 = static_cast<QLabel *>(named(new QLabel(this), "Label4"));
    Label5 = static_cast<QLabel *>(named(new QLabel(this), "Label5"));
    Label6 = static_cast<QLabel *>(named(new QLabel(this), "Label6"));
    cbSearch = static_cast<QComboBox *>(named(new QComboBox(this), "cbSearch"));
    cbSearch->setEditable(true);
    cbSearch->setInsertPolicy(QComboBox::NoInsert);
    edReplace = static_cast<QLineEdit *>(named(new QLineEdit(this), "edReplace"));
    edPrefix = static_cast<QLineEdit *>(named(new QLineEdit(this), "edPrefix"));
    edSuffix = static_cast<QLineEdit *>(named(new QLineEdit(this), "edSuffix"));
    Panel4 = named(new QWidget(this), "Panel4");
    const auto check = [this](const char *name, bool on) {
        auto *box = new QCheckBox(Panel4);
        box->setObjectName(QLatin1String(name));
        box->setChecked(on);
        return box;
    };
    cbIgnoreCase = check("cbIgnoreCase", true);
    cbRegularExpression = check("cbRegularExpression", false);
    cbReplaceAll = check("cbReplaceAll", false);
    cbMatchFileName = check("cbMatchFileName", true);
    cbMatchExtension = check("cbMatchExtension", false);
    cbIncludeFiles = check("cbIncludeFiles", true);
    cbIncludeFolders = check("cbIncludeFolders", false);
    cbItems = static_cast<QListView *>(named(new QListView(this), "cbItems"));
    // The model keeps a reference to fPairs instead of a copy, so the list must outlive it and may
    // change its length only inside a reset.
    fModel = new TAdvancedRenameModel(fPairs, this);
    cbItems->setModel(fModel);
    cbItems->setItemDelegate(new TAdvancedRenameDelegate(cbItems));
    cbItems->setUniformItemSizes(true);
    cbItems->setSelectionMode(QAbstractItemView::SingleSelection);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // One interval is 100 ms, but the preview needs two ticks: after an edit at 0 ms the tick at
    // 100 sets the tag and the tick at 200 analyses. Another edit at 150 moves the analysis to
    // 350.
    Timer1->setInterval(100);

    for (QLabel *link : {Label2, Label6}) {
        link->setTextFormat(Qt::RichText);
        link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    }
    connect(Label2, &QLabel::linkActivated, this, [] { OpenURL(RegularExpressionsPage(), true); });
    connect(Label6, &QLabel::linkActivated, this, [] { OpenURL(ReplaceHelpPage(), true); });

    auto *fields = new QGridLayout;
    fields->addWidget(Label4, 0, 0);
    fields->addWidget(cbSearch, 0, 1);
    fields->addWidget(Label2, 0, 2);
    fields->addWidget(Label3, 1, 0);
    fields->addWidget(edReplace, 1, 1);
    fields->addWidget(Label6, 1, 2);
    fields->addWidget(Label1, 2, 0);
    fields->addWidget(edPrefix, 2, 1);
    fields->addWidget(Label5, 3, 0);
    fields->addWidget(edSuffix, 3, 1);
    // Three equal columns: the pattern choices, the parts of the name, what takes part.
    auto *checks = new QGridLayout(Panel4);
    checks->setContentsMargins(0, 0, 0, 0);
    checks->setVerticalSpacing(2);
    const QList<QList<QCheckBox *>> columns = {{cbIgnoreCase, cbRegularExpression, cbReplaceAll},
                                               {cbMatchFileName, cbMatchExtension},
                                               {cbIncludeFiles, cbIncludeFolders}};
    // The outer index is the grid column and the inner one the row, so cbMatchExtension lands in
    // column 1, row 1. Equal stretch keeps the columns the same width although they hold different
    // numbers of boxes.
    for (int c = 0; c < int(columns.size()); ++c) {
        checks->setColumnStretch(c, 1);
        for (int r = 0; r < int(columns[c].size()); ++r)
            checks->addWidget(columns[c][r], r, c);
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->addLayout(fields);
    layout->addWidget(Panel4);
    layout->addWidget(cbItems, 1);
    setMinimumHeight(320);

    // The signals are connected after the boxes got their starting states, so setting those does
    // not start the timer or touch the list.
    connect(cbSearch, &QComboBox::editTextChanged, this, [this] { cbSearchChange(); });
    for (QLineEdit *edit : {edReplace, edPrefix, edSuffix})
        connect(edit, &QLineEdit::textChanged, this, [this] { cbSearchChange(); });
    for (QCheckBox *box :
         {cbIgnoreCase, cbRegularExpression, cbReplaceAll, cbMatchFileName, cbMatchExtension})
        connect(box, &QCheckBox::toggled, this, [this] { cbSearchChange(); });
    for (QCheckBox *box : {cbIncludeFiles, cbIncludeFolders})
        connect(box, &QCheckBox::toggled, this, [this] { cbIncludeFilesClick(); });
    connect(Timer1, &QTimer::timeout, this, &TAdvancedRenameFrame::Timer1Timer);

    RegisterTranslatable(this, true);
    // This comes last because it reads every input through Options, fills the list through the
    // model and starts the timer; all of them must exist by now.
    Execute();
}

TAdvancedRenameFrame::~TAdvancedRenameFrame()
{
    // The registration holds a pointer to this frame, so it must end before the frame does, or a
    // later language change would call into a destroyed object.
    UnregisterTranslatable(this);
}

QString TAdvancedRenameFrame::RegularExpressionsPage()
{
    return QLatin1String(kHomePage) + QStringLiteral("index.php/Zelvo_Regular_Expressions");
}

QString TAdvancedRenameFrame::ReplaceHelpPage()
{
    return QLatin1String(kHomePage) + QStringLiteral("index.php/Zelvo_Batch_Rename");
}

// Takes a snapshot of the inputs, so the analysis works on plain values and not on widgets.
// Despite its name, a ticked cbReplaceAll limits the replacement to the first match.
TAdvancedRenameOptions TAdvancedRenameFrame::Options() const
{
    TAdvancedRenameOptions options;
    options.Search = cbSearch->currentText();
    options.Replace = edReplace->text();
    options.Prefix = edPrefix->text();
    options.Suffix = edSuffix->text();
    options.IgnoreCase = cbIgnoreCase->isChecked();
    options.RegularExpression = cbRegularExpression->isChecked();
    options.FirstMatchOnly = cbReplaceAll->isChecked();
    options.MatchFileName = cbMatchFileName->isChecked();
    options.MatchExtension = cbMatchExtension->isChecked();
    options.IncludeFiles = cbIncludeFiles->isChecked();
    options.IncludeFolders = cbIncludeFolders->isChecked();
    return options;
}

void TAdvancedRenameFrame::Execute()
{
    fModel->BeginReset();
    fPairs.clear();
    if (fConfig.SourceFolder) {
        // Subfolders are expanded in a clone, so the folder of the dialog keeps its own list. The
        // clone ends with this block, which is why each pair gets its own copy of its file and of
        // the relative folder.
        TZelvoFolderPtr clone = fConfig.SourceFolder->Clone(false);
        if (fConfig.IncludeSubFolders) {
            qint64 totalSize = 0;
            TZelvoOperation::ExpandFiles(*clone, totalSize, fConfig.Filter, nullptr, true);
        }
        fPairs.reserve(size_t(clone->Count()));
        for (int i = 0; i < clone->Count(); ++i) {
            const QString folder = clone->GetRelativeFolder(i);
            fPairs.push_back(std::make_unique<TSearchReplacePair>(
                std::unique_ptr<TZelvoFile>(clone->GetFiles(i)->Clone()), folder));
        }
    }
    fModel->EndReset();
    // Who takes part is settled at once, but the new names wait for the timer, so a freshly built
    // list first shows its rows without an analysis.
    UpdateRenameTakesPart(Options(), fPairs);
    Timer1->start();
}

void TAdvancedRenameFrame::Analyse()
{
    // The result tells whether the search text compiles as a pattern; if not, the text turns red
    // until a later analysis succeeds. The palette is set on the inner line edit too, since that
    // is the widget which draws the text of an editable combo box.
    fSearchCompiles = AnalyseRenamePairs(Options(), fPairs);
    QPalette palette = cbSearch->palette();
    palette.setColor(QPalette::Text, fSearchCompiles ? QColor(Qt::black) : QColor(Qt::red));
    cbSearch->setPalette(palette);
    if (cbSearch->lineEdit())
        cbSearch->lineEdit()->setPalette(palette);
    fModel->Refresh();
    cbItems->viewport()->update();
    emit Analysed();
}

std::vector<std::unique_ptr<TSearchReplacePair>> TAdvancedRenameFrame::TakePairs()
{
    // The timer stops first so that no tick analyses the list after it was emptied. The analysis
    // then runs directly, because an edit made less than two ticks ago may not have reached the
    // pairs yet.
    Timer1->stop();
    Analyse();
    fModel->BeginReset();
    std::vector<std::unique_ptr<TSearchReplacePair>> taken;
    // Moving a pair out leaves a null entry in fPairs, so the list is cleared before the reset
    // ends and the view can ask for rows again. Pairs not taken are destroyed with it, and a
    // second call returns an empty list.
    for (std::unique_ptr<TSearchReplacePair> &pair : fPairs) {
        if (pair->WillRename && pair->TakesPart)
            taken.push_back(std::move(pair));
    }
    fPairs.clear();
    fModel->EndReset();
    return taken;
}

void TAdvancedRenameFrame::OnDialogOptionChanged(TZelvoOperationDialogConfig &config)
{
    // The stored configuration has to be replaced first, since Execute reads the folder, the
    // filter and the subfolder choice from it. All pairs are built anew, so earlier analysis
    // results are dropped.
    fConfig = config;
    Execute();
}

void TAdvancedRenameFrame::Timer1Timer()
{
    // The preview waits for a full interval without a change.
    if (fTimerTag) {
        Timer1->stop();
        fTimerTag = false;
        Analyse();
    } else {
        fTimerTag = true;
    }
}

void TAdvancedRenameFrame::cbSearchChange()
{
    // Starting a running timer begins its interval again, and clearing the tag asks for two fresh
    // ticks, so steady typing keeps putting off the analysis.
    Timer1->start();
    fTimerTag = false;
}

void TAdvancedRenameFrame::cbIncludeFilesClick()
{
    // These two boxes change which items take part, not the names worked out for them, so the list
    // is updated at once without the timer or a new analysis.
    UpdateRenameTakesPart(Options(), fPairs);
    fModel->Refresh();
    cbItems->viewport()->update();
}

void TAdvancedRenameFrame::Translate()
{
    setToolTip(GetLangText(41107));
    Label4->setText(GetLangText(41108));
    Label3->setText(GetLangText(41109));
    // The target "#" merely makes the text a link; the click handler ignores it and opens its own
    // page. The label reads rich text, so the translation is escaped, or a "<" or "&" in it would
    // be taken as markup.
    Label2->setText(QStringLiteral("<a href=\"#\">%1</a>").arg(GetLangText(41110).toHtmlEscaped()));
    Label1->setText(GetLangText(41111));
    Label5->setText(GetLangText(41112));
    Label6->setText(QStringLiteral("<a href=\"#\">%1</a>").arg(GetLangText(41113).toHtmlEscaped()));
    cbIgnoreCase->setText(GetLangText(41114));
    cbRegularExpression->setText(GetLangText(41115));
    cbReplaceAll->setText(GetLangText(41116));
    cbMatchFileName->setText(GetLangText(41117));
    cbMatchExtension->setText(GetLangText(41118));
    cbIncludeFiles->setText(GetLangText(41119));
    // The search form's 40524 says "Include subfolders": another meaning, so a text of its own.
    cbIncludeFolders->setText(GetLangText(42694));
    edSuffix->setToolTip(GetLangText(41170));
    edPrefix->setToolTip(GetLangText(41171));
    edReplace->setToolTip(GetLangText(41172));
}
