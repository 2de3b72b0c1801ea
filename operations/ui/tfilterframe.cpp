/*
 * Lets the user edit a file filter (name and folder masks, date and size bounds, attributes) and
 * keep such filters as named presets. The controls hold the current state: Filter() reads them
 * into fFilter on request, and SetFilter() goes the other way. Every control change passes through
 * controlChanged(), which announces it at once and restarts a countdown; tick() ends that
 * countdown with OnFilterChanged. The presets live in one list shared by all frames, where the
 * index ties together a list row, a preset and its numbered settings node. Panels are placed by
 * hand, stacked beside the preset list or side by side without it.
 */
#include "operations/ui/tfilterframe.h"

#include "controls/aeropaint.h"
#include "controls/icons/timagelist.h"
#include "controls/icons/tzelvoiconlibrary.h"
#include "controls/taerobutton.h"
#include "controls/taeropanel.h"
#include "foundation/languages.h"
#include "foundation/sizetexts.h"
#include "foundation/ttreefilernode.h"
#include "foundation/ui/wideinputquery.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>

#include <algorithm>

namespace {

// Base name of the settings nodes; preset 0 is stored as "Presets[0]". WriteToFiler matches the
// same text to find old nodes, so changing it orphans presets already saved.
const QString kFilterFramePresets = QStringLiteral("Presets");

constexpr int kFilterFramePanelMinWidth = 200;
constexpr int kFilterFramePresetWidth = 100;
constexpr int kFilterFrameIndent = 3;
constexpr int kFilterFrameGap = 6;

// The program's ticker: a repeating 25 ms timer.
class TFilterFrameTimerTicker : public IFilterFrameTicker
{
public:
    TFilterFrameTimerTicker()
    {
        // The lambda looks OnTick up at each timeout, so the callback may be set after
        // construction, as SetTicker does. The timer is a member, so the connection ends with the
        // ticker.
        fTimer.setInterval(TFilterFrame::TickInterval);
        QObject::connect(&fTimer, &QTimer::timeout, [this] {
            if (OnTick)
                OnTick();
        });
    }
    void Start() override { fTimer.start(); }
    void Stop() override { fTimer.stop(); }
    bool IsActive() const override { return fTimer.isActive(); }

private:
    QTimer fTimer;
};

// A size as text that reads back to the same byte count: the largest unit that divides it
// exactly, without thousands separators (the size reader takes the first comma as the decimal
// point, so "1,024 kB" would come back as 1,048 bytes).
QString filterFrameSizeText(qint64 size)
{
    // Ordered from largest to smallest, because the first unit that divides the size wins. 1048576
    // gives "1 MB"; 1572864 is no whole number of MB and gives "1536 kB"; 1500 fits no unit and
    // stays "1500". The qint64 cast is needed since 1 << 40 does not fit an int.
    static const struct
    {
        qint64 bytes;
        const char *unit;
    } units[] = {{qint64(1) << 40, " TB"}, {1 << 30, " GB"}, {1 << 20, " MB"}, {1 << 10, " kB"}};
    // Zero is divisible by every unit and would come out as "0 TB"; it falls through to a plain
    // "0" instead.
    if (size > 0)
        for (const auto &unit : units)
            if (size % unit.bytes == 0)
                return QString::number(size / unit.bytes) + QLatin1String(unit.unit);
    return QString::number(size);
}

// A size text that holds no digit names no size: no bound, rather than a bound of 0 bytes.
qint64 filterFrameTextSize(const QString &text)
{
    const QString trimmed = text.trimmed();
    const bool hasDigit
        = std::any_of(trimmed.begin(), trimmed.end(), [](QChar c) { return c.isDigit(); });
    // -1 is the "no bound" value that SetFilter turns back into an empty field. Both an empty
    // field and a lone "kB" end here, while "0" is passed on as a real size.
    return hasDigit ? SizeTextToBytes(trimmed) : -1;
}

QDateTime filterFrameDayStart(const QDate &date)
{
    // Midnight local time at the start of the day, matching the local dates the pickers show.
    return QDateTime(date, QTime(0, 0));
}

TColor filterFrameColor(const QColor &color)
{
    return QRgbToColor(color.rgb());
}

} // namespace

bool TPresetFilter::ReadFromFiler(TTreeFilerNode &filer)
{
    TZelvoFilter::ReadFromFiler(filer);
    // The current name goes along as the default value for a node that holds no "Name".
    fName = filer.ReadString(QStringLiteral("Name"), fName);
    return true;
}

bool TPresetFilter::WriteToFiler(TTreeFilerNode &filer) const
{
    TZelvoFilter::WriteToFiler(filer);
    filer.WriteString(QStringLiteral("Name"), fName);
    return true;
}

// The presets of the whole program, created on first use and not owned by any frame. Elements are
// held by pointer, so a preset keeps its address when the list grows, but erase and clear destroy
// it.
std::vector<std::unique_ptr<TPresetFilter>> &PresetFilters()
{
    static std::vector<std::unique_ptr<TPresetFilter>> presets;
    return presets;
}

TFilterFrame::TFilterFrame(QWidget *parent)
    : QFrame(parent)
    , fFilter(std::make_unique<TZelvoFilter>())
{
    // Must come before createControls: setting the dates there runs controlChanged, which starts
    // this ticker. The Stop and the cleared fIsChanged below undo that, so a new frame is
    // unchanged and has no OnFilterChanged pending.
    SetTicker(std::make_unique<TFilterFrameTimerTicker>());
    createControls();
    // Setting the first dates is no edit.
    fTicker->Stop();
    fIsChanged = false;
    SetWide(false);
    RebuildPresetList();
    // Registered last, because Translate writes to the labels, boxes and buttons and lays out the
    // panels, all of which must exist by then.
    RegisterTranslatable(this, true);
}

TFilterFrame::~TFilterFrame()
{
    // Takes the frame off the translation list before its controls are destroyed, so a language
    // change cannot reach a dead frame.
    UnregisterTranslatable(this);
}

// Builds all controls, wires them to controlChanged and sets the neutral state: empty masks and
// sizes, date bounds off, attributes ignored. Qt parents own the widgets, so nothing here is
// deleted by hand.
void TFilterFrame::createControls()
{
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));

    // Masks: include column and exclude column.
    const auto makeEdit = [this](const char *name) {
        auto *edit = new QLineEdit(Panel2);
        edit->setObjectName(QString::fromLatin1(name));
        // textChanged also fires for setText, unlike textEdited, so masks filled in by SetFilter
        // start the countdown just as typing does.
        connect(edit, &QLineEdit::textChanged, this, &TFilterFrame::controlChanged);
        return edit;
    };
    const auto makeLabel = [](QWidget *parent, const char *name) {
        auto *label = new QLabel(parent);
        label->setObjectName(QString::fromLatin1(name));
        return label;
    };
    TntLabel1 = makeLabel(Panel2, "TntLabel1");
    TntLabel2 = makeLabel(Panel2, "TntLabel2");
    TntLabel3 = makeLabel(Panel2, "TntLabel3");
    TntLabel4 = makeLabel(Panel2, "TntLabel4");
    edtFilterInclude = makeEdit("edtFilterInclude");
    edtFilterExclude = makeEdit("edtFilterExclude");
    edtFolderInclude = makeEdit("edtFolderInclude");
    edtFolderExclude = makeEdit("edtFolderExclude");
    // A click on "Include:" puts the caret into its mask.
    TntLabel1->setBuddy(edtFilterInclude);
    // eventFilter watches this mask for loss of focus and emits OnCtrlExit from there.
    edtFilterInclude->installEventFilter(this);

    auto *masks = new QGridLayout(Panel2);
    masks->setContentsMargins(
        kFilterFrameIndent, kFilterFrameIndent, kFilterFrameIndent, kFilterFrameIndent);
    masks->setHorizontalSpacing(kFilterFrameGap);
    masks->setVerticalSpacing(2);
    masks->addWidget(TntLabel1, 0, 0);
    masks->addWidget(edtFilterInclude, 1, 0);
    masks->addWidget(TntLabel3, 2, 0);
    masks->addWidget(edtFolderInclude, 3, 0);
    masks->addWidget(TntLabel2, 0, 1);
    masks->addWidget(edtFilterExclude, 1, 1);
    masks->addWidget(TntLabel4, 2, 1);
    masks->addWidget(edtFolderExclude, 3, 1);
    // The empty fifth row takes spare height, so the labels and edits stay packed at the top when
    // the panel is taller than it needs to be.
    masks->setRowStretch(4, 1);

    // Dates, sizes, attributes.
    const auto makeDate = [this](const char *name) {
        auto *date = new QDateEdit(Panel1);
        date->setObjectName(QString::fromLatin1(name));
        date->setDisplayFormat(QStringLiteral("dd-MM-yyyy"));
        date->setCalendarPopup(true);
        connect(date, &QDateEdit::dateChanged, this, &TFilterFrame::controlChanged);
        return date;
    };
    const auto makeBox = [this](const char *name) {
        auto *box = new QCheckBox(Panel1);
        box->setObjectName(QString::fromLatin1(name));
        return box;
    };
    const auto makeSize = [this](const char *name) {
        auto *combo = new QComboBox(Panel1);
        combo->setObjectName(QString::fromLatin1(name));
        combo->setEditable(true);
        // A typed size applies without joining the drop-down list. The empty first entry stands
        // for "no bound".
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->addItems({QString(),
                         QStringLiteral("1 kB"),
                         QStringLiteral("100 kB"),
                         QStringLiteral("1 MB"),
                         QStringLiteral("10 MB"),
                         QStringLiteral("100 MB"),
                         QStringLiteral("1 GB")});
        // Connected after the items are added, so the combo's first text does not count as an
        // edit.
        connect(combo, &QComboBox::editTextChanged, this, &TFilterFrame::controlChanged);
        return combo;
    };
    LbAfter = makeLabel(Panel1, "LbAfter");
    lbBefore = makeLabel(Panel1, "lbBefore");
    cbAfter = makeBox("cbAfter");
    cbBefore = makeBox("cbBefore");
    dtAfter = makeDate("dtAfter");
    dtBefore = makeDate("dtBefore");
    TntLabel7 = makeLabel(Panel1, "TntLabel7");
    TntLabel8 = makeLabel(Panel1, "TntLabel8");
    cbAbove = makeSize("cbAbove");
    cbBelow = makeSize("cbBelow");
    // Checking a date box sets or drops a bound, so it is an edit like any other.
    for (QCheckBox *box : {cbAfter, cbBefore})
        connect(box, &QCheckBox::toggled, this, [this] {
            // Enables or disables the picker first, so that listeners to OnFilterChanging already
            // find it matching its box.
            UpdateFontAndSize();
            controlChanged();
        });

    // The position in this array is used as the TZelvoFileAttribute value in Filter, SetFilter and
    // Translate, so the order must follow that enumeration.
    static const char *const attributeNames[5]
        = {"cbReadOnly", "cbHidden", "cbSystem", "cbDirectory", "cbArchive"};
    for (int a = 0; a < 5; ++a) {
        QCheckBox *box = makeBox(attributeNames[a]);
        box->setTristate(true);
        // Partially checked means the attribute is ignored. It is set before the signal is
        // connected, so it does not count as an edit.
        box->setCheckState(Qt::PartiallyChecked);
        connect(box, &QCheckBox::stateChanged, this, &TFilterFrame::controlChanged);
        cbAttr[a] = box;
    }

    auto *fields = new QGridLayout(Panel1);
    fields->setContentsMargins(
        kFilterFrameIndent, kFilterFrameIndent, kFilterFrameIndent, kFilterFrameIndent);
    fields->setHorizontalSpacing(kFilterFrameGap);
    fields->setVerticalSpacing(2);
    auto *afterRow = new QHBoxLayout;
    afterRow->addWidget(cbAfter);
    afterRow->addWidget(LbAfter, 1);
    auto *beforeRow = new QHBoxLayout;
    beforeRow->addWidget(cbBefore);
    beforeRow->addWidget(lbBefore, 1);
    fields->addLayout(afterRow, 0, 0);
    fields->addWidget(dtAfter, 1, 0);
    fields->addLayout(beforeRow, 2, 0);
    fields->addWidget(dtBefore, 3, 0);
    fields->addWidget(TntLabel7, 0, 1);
    fields->addWidget(cbAbove, 1, 1);
    fields->addWidget(TntLabel8, 2, 1);
    fields->addWidget(cbBelow, 3, 1);
    auto *attributes = new QVBoxLayout;
    attributes->setSpacing(0);
    for (QCheckBox *box : cbAttr)
        attributes->addWidget(box);
    // Spans all five rows, including the stretching one, so the stack of attribute boxes does not
    // push the date and size rows apart.
    fields->addLayout(attributes, 0, 2, 5, 1);
    fields->setRowStretch(4, 1);

    Panel1->setMinimumWidth(kFilterFramePanelMinWidth);
    Panel2->setMinimumWidth(kFilterFramePanelMinWidth);

    // Tomorrow and today, both bounds off.
    const QDate today = QDate::currentDate();
    // Bounds are midnights, so an upper bound of tomorrow 00:00 still covers all of today once its
    // box is checked.
    dtBefore->setDate(today.addDays(1));
    dtAfter->setDate(today);
    dtBefore->setEnabled(false);
    dtAfter->setEnabled(false);

    // The preset panel.
    pnFilter = new QWidget(this);
    pnFilter->setObjectName(QStringLiteral("pnFilter"));
    lbFavourites = new QListWidget(pnFilter);
    lbFavourites->setObjectName(QStringLiteral("lbFavourites"));
    lbFavourites->installEventFilter(this);
    // List rows and PresetFilters() share their indices, so the row number alone identifies the
    // preset.
    connect(lbFavourites, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        ChoosePreset(lbFavourites->row(item));
    });
    AeroPanel1 = new TAeroPanel(pnFilter);
    AeroPanel1->setObjectName(QStringLiteral("AeroPanel1"));
    AeroButton2 = new TAeroButton(AeroPanel1);
    AeroButton2->setObjectName(QStringLiteral("AeroButton2"));
    AeroButton2->SetStyle(bsCheveron);
    AeroButton2->SetUseParent(true);
    AeroButton1 = new TAeroButton(AeroPanel1);
    AeroButton1->setObjectName(QStringLiteral("AeroButton1"));
    AeroButton1->SetUseParent(true);
    AeroButton3 = new TAeroButton(AeroPanel1);
    AeroButton3->setObjectName(QStringLiteral("AeroButton3"));
    AeroButton3->SetUseParent(true);
    TZelvoIconLibrary *icons = GlobalIconLibrary();
    AeroButton1->SetImages(icons->SmallImageList());
    AeroButton1->SetImageIndex(icons->GetImageListIndex(QStringLiteral("FavoriteAdd")));
    AeroButton3->SetImages(icons->SmallImageList());
    AeroButton3->SetImageIndex(icons->GetImageListIndex(QStringLiteral("FavoriteDelete")));
    connect(AeroButton1, &TAeroButton::OnClick, this, [this] { AddPreset(); });
    connect(AeroButton3, &TAeroButton::OnClick, this, [this] { DeletePreset(); });
    connect(AeroButton2, &TAeroButton::OnClick, this, [this] {
        SetFavouritesVisible(!fFavouritesVisible);
    });
    SetFavouritesVisible(true);
}

// Reads the controls afresh on each call and returns a reference to the frame's own filter. A
// later call overwrites the same object, so a caller that wants to keep the values must copy them,
// as AddPreset does. It leaves fIsChanged alone.
const TZelvoFilter &TFilterFrame::Filter()
{
    fFilter->SetIncludeFiles(edtFilterInclude->text());
    fFilter->SetExcludeFiles(edtFilterExclude->text());
    fFilter->SetIncludeFolders(edtFolderInclude->text());
    fFilter->SetExcludeFolders(edtFolderExclude->text());
    fFilter->SetMinSize(filterFrameTextSize(cbAbove->currentText()));
    fFilter->SetMaxSize(filterFrameTextSize(cbBelow->currentText()));
    // An unchecked box yields an invalid QDateTime, meaning no bound, whatever date the picker
    // shows. With 5 March picked, the bound is 5 March 00:00, so the later hours of that day lie
    // beyond it.
    fFilter->SetMaxDate(cbBefore->isChecked() ? filterFrameDayStart(dtBefore->date())
                                              : QDateTime());
    fFilter->SetMinDate(cbAfter->isChecked() ? filterFrameDayStart(dtAfter->date()) : QDateTime());
    for (int a = 0; a < 5; ++a) {
        // Three box states map to three options: checked wants the attribute, unchecked rules it
        // out, partially checked leaves it out of the test. SetFilter uses the reverse mapping.
        TZelvoAtributeFilterOption option = afoNone;
        if (cbAttr[a]->checkState() == Qt::Checked)
            option = afoInclude;
        else if (cbAttr[a]->checkState() == Qt::Unchecked)
            option = afoExclude;
        fFilter->SetAttributes(TZelvoFileAttribute(a), option);
    }
    return *fFilter;
}

// Copies the filter and shows it in the controls. Each control whose value really changes runs
// controlChanged, so OnFilterChanging fires and the countdown to OnFilterChanged starts; this is
// how a chosen preset takes effect. A filter equal to what is shown triggers neither.
void TFilterFrame::SetFilter(const TZelvoFilter &value)
{
    fFilter->Assign(value);
    edtFilterInclude->setText(value.IncludeFiles());
    edtFilterExclude->setText(value.ExcludeFiles());
    edtFolderInclude->setText(value.IncludeFolders());
    edtFolderExclude->setText(value.ExcludeFolders());
    // A negative size is "no bound" and empties the field, while 0 is a bound and shows as "0".
    cbAbove->setEditText(value.MinSize() < 0 ? QString() : filterFrameSizeText(value.MinSize()));
    cbBelow->setEditText(value.MaxSize() < 0 ? QString() : filterFrameSizeText(value.MaxSize()));
    // Without a bound the picker keeps its previous date, which Filter ignores while the box is
    // unchecked.
    const auto showDate = [](QCheckBox *box, QDateEdit *picker, const QDateTime &date) {
        box->setChecked(date.isValid());
        if (date.isValid())
            picker->setDate(date.toLocalTime().date());
    };
    showDate(cbBefore, dtBefore, value.MaxDate());
    showDate(cbAfter, dtAfter, value.MinDate());
    for (int a = 0; a < 5; ++a) {
        const TZelvoAtributeFilterOption option = value.GetAttributes(TZelvoFileAttribute(a));
        cbAttr[a]->setCheckState(option == afoInclude   ? Qt::Checked
                                 : option == afoExclude ? Qt::Unchecked
                                                        : Qt::PartiallyChecked);
    }
    UpdateFontAndSize();
    // Must stay last, since the control signals raised above have set the flag. The countdown they
    // started keeps running.
    fIsChanged = false;
}

// Common slot for all edits. Resetting the count means OnFilterChanged waits for TicksToChanged
// ticks after the last edit, so a burst of typing reports once, while OnFilterChanging goes out
// for each change.
void TFilterFrame::controlChanged()
{
    fIsChanged = true;
    emit OnFilterChanging();
    fTickCount = 0;
    if (fTicker) // the controls' first values come before the ticker exists
        fTicker->Start();
}

void TFilterFrame::tick()
{
    if (++fTickCount < TicksToChanged)
        return;
    // The countdown is closed before the signal goes out. A slot that changes the filter again
    // starts a new countdown, which a Stop after the emit would cancel.
    fTicker->Stop();
    fTickCount = 0;
    UpdateFontAndSize();
    emit OnFilterChanged();
}

// Takes ownership and destroys the previous ticker. The argument must not be null. A countdown in
// progress is not carried over; the next edit starts the new ticker.
void TFilterFrame::SetTicker(std::unique_ptr<IFilterFrameTicker> ticker)
{
    fTicker = std::move(ticker);
    fTicker->OnTick = [this] {
        tick();
    };
    fTickCount = 0;
}

void TFilterFrame::SetWide(bool value)
{
    fWide = value;
    pnFilter->setVisible(!fWide);
    setFixedHeight(ComputeHeight());
    // Needed even after the height call: when the height stays the same no resize event comes, yet
    // the panels must be rearranged.
    layoutFrame();
}

int TFilterFrame::panel1Height() const
{
    // Asks the layout rather than the widget, so the result is the height the contents need and
    // not the height last assigned by layoutFrame.
    return Panel1->layout()->sizeHint().height();
}

int TFilterFrame::panel2Height() const
{
    return Panel2->layout()->sizeHint().height();
}

// Side by side, the taller panel decides; stacked, the heights add up. Panels of 100 and 80 pixels
// give 100 when wide and 180 otherwise.
int TFilterFrame::ComputeHeight() const
{
    return fWide ? qMax(panel1Height(), panel2Height()) : panel1Height() + panel2Height();
}

// Folds the preset list down to a strip holding the chevron, or opens it again. Only the split of
// the width changes, so the frame's height is left alone. The chevron stays visible, as it is the
// way back.
void TFilterFrame::SetFavouritesVisible(bool value)
{
    fFavouritesVisible = value;
    lbFavourites->setVisible(value);
    AeroButton1->setVisible(value);
    AeroButton3->setVisible(value);
    AeroButton2->SetCheveronDirection(value ? deRight : deLeft);
    AeroButton2->update();
    layoutFrame();
}

bool TFilterFrame::IsFocussed() const
{
    const QWidget *focus = QApplication::focusWidget();
    // No focused widget at all, for instance while another program is active, counts as not
    // focused.
    return focus && isAncestorOf(focus);
}

void TFilterFrame::SetColor(const QColor &value)
{
    fColor = value;
    applyColor();
}

void TFilterFrame::applyColor()
{
    // An invalid colour leaves the present look untouched.
    if (!fColor.isValid())
        return;
    const QColor text = QColor::fromRgb(ColorToQRgb(ContrastTextColor(filterFrameColor(fColor))));
    QPalette look = palette();
    look.setColor(QPalette::Window, fColor);
    look.setColor(QPalette::WindowText, text);
    setPalette(look);
    setAutoFillBackground(true);
    // Labels get just the contrasting text colour, as the frame's background shows through them.
    // The check boxes below also fill their own background.
    for (QLabel *label : findChildren<QLabel *>()) {
        QPalette labelLook = label->palette();
        labelLook.setColor(QPalette::WindowText, text);
        label->setPalette(labelLook);
    }
    for (QCheckBox *box : findChildren<QCheckBox *>()) {
        QPalette boxLook = box->palette();
        boxLook.setColor(QPalette::Window, fColor);
        boxLook.setColor(QPalette::WindowText, text);
        box->setPalette(boxLook);
        box->setAutoFillBackground(true);
    }
    AeroPanel1->SetColor(filterFrameColor(fColor));
}

// Gives all descendants the application's current font and keeps the rule that a date picker is
// enabled exactly while its box is checked. It runs on a date box toggle, in SetFilter and before
// OnFilterChanged.
void TFilterFrame::UpdateFontAndSize()
{
    const QFont font = QApplication::font();
    for (QWidget *child : findChildren<QWidget *>())
        child->setFont(font);
    dtBefore->setEnabled(cbBefore->isChecked());
    dtAfter->setEnabled(cbAfter->isChecked());
}

void TFilterFrame::Translate()
{
    TntLabel7->setText(GetLangText(40181));
    TntLabel8->setText(GetLangText(40182));
    TntLabel1->setText(GetLangText(40183));
    TntLabel4->setText(GetLangText(40184));
    TntLabel3->setText(GetLangText(40185));
    TntLabel2->setText(GetLangText(40186));
    lbBefore->setText(GetLangText(40698));
    LbAfter->setText(GetLangText(40699));
    cbAttr[waReadOnly]->setText(GetLangText(40228));
    cbAttr[waHidden]->setText(GetLangText(40227));
    cbAttr[waSystem]->setText(GetLangText(40226));
    cbAttr[waFolder]->setText(GetLangText(40230));
    cbAttr[waArchive]->setText(GetLangText(40229));
    AeroButton1->setToolTip(GetLangText(41304));
    AeroButton3->setToolTip(GetLangText(41305));
    // New captions can change the size hints, so the stacked height is computed again before the
    // panels are placed.
    if (!fWide)
        setFixedHeight(ComputeHeight());
    layoutFrame();
}

QCheckBox *TFilterFrame::AttributeBox(TZelvoFileAttribute attribute) const
{
    // Attributes beyond the five with a box give null, so callers must check the result.
    return attribute < 5 ? cbAttr[attribute] : nullptr;
}

// Replaces the shared presets with the stored ones. It does not touch a frame's list: frames built
// afterwards show the result, others need RebuildPresetList.
void TFilterFrame::ReadFromFiler(TTreeFilerNode &filer)
{
    auto &presets = PresetFilters();
    presets.clear();
    const int last = filer.GetNodesMax(kFilterFramePresets);
    for (int i = 0; i <= last; ++i) {
        // Gaps in the numbering are skipped and closed: Presets[0] and Presets[2] load as indices
        // 0 and 1, and are saved under those numbers next time.
        if (!filer.GetNodesExists(kFilterFramePresets, i))
            continue;
        auto preset = std::make_unique<TPresetFilter>();
        preset->ReadFromFiler(*filer.GetNodes(kFilterFramePresets, i));
        presets.push_back(std::move(preset));
    }
}

void TFilterFrame::WriteToFiler(TTreeFilerNode &filer)
{
    // Children of presets deleted since the last save would come back at the next start.
    for (int i = filer.NodeCount() - 1; i >= 0; --i) {
        TTreeFilerNode *child = filer.GetNodeByIndex(i);
        const QString name = child->Name();
        if (name.startsWith(kFilterFramePresets + QLatin1Char('['))
            && name.endsWith(QLatin1Char(']')))
            child->Remove();
    }
    const auto &presets = PresetFilters();
    for (size_t i = 0; i < presets.size(); ++i)
        presets[i]->WriteToFiler(*filer.GetNodes(kFilterFramePresets, int(i)));
}

// Makes one row per preset in list order, which keeps the row equal to the preset index. It must
// follow every change to PresetFilters(). Each item adds itself to the list widget, which owns it.
// A missing icon just leaves the rows without a picture.
void TFilterFrame::RebuildPresetList()
{
    lbFavourites->clear();
    TZelvoIconLibrary *icons = GlobalIconLibrary();
    const int image = icons->GetImageListIndex(QStringLiteral("Favorite"));
    QIcon icon;
    if (image >= 0 && icons->SmallImageList())
        icon = QIcon(QPixmap::fromImage(icons->SmallImageList()->Image(image)));
    for (const auto &preset : PresetFilters())
        new QListWidgetItem(icon, preset->Name(), lbFavourites);
}

bool TFilterFrame::AddPreset()
{
    // The description of the current filter is the suggested name, which the query lets the user
    // edit in place. Cancelling leaves the presets as they were. Names are not compared, so two
    // presets may share one.
    QString name = Filter().GetDescription();
    if (!WideInputQuery(GetLangText(41302), GetLangText(41303), name))
        return false;
    auto preset = std::make_unique<TPresetFilter>();
    preset->Assign(Filter());
    preset->SetName(name);
    PresetFilters().push_back(std::move(preset));
    RebuildPresetList();
    return true;
}

bool TFilterFrame::DeletePreset()
{
    const int row = lbFavourites->currentRow();
    auto &presets = PresetFilters();
    // No selection gives row -1. The check also covers a row past the end of the shared list.
    if (row < 0 || row >= int(presets.size()))
        return false;
    // Destroys the preset but not the filter on display, since SetFilter copied its values.
    presets.erase(presets.begin() + row);
    RebuildPresetList();
    return true;
}

bool TFilterFrame::ChoosePreset(int index)
{
    const auto &presets = PresetFilters();
    if (index < 0 || index >= int(presets.size()))
        return false;
    SetFilter(*presets[size_t(index)]);
    return true;
}

void TFilterFrame::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // No Qt layout manages the three panels, so each resize has to place them again.
    layoutFrame();
}

bool TFilterFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edtFilterInclude && event->type() == QEvent::FocusOut) {
        // Qt has already moved the focus when it sends FocusOut, so IsFocussed judges the new
        // holder. Going from this mask to another control of the frame emits nothing.
        if (!IsFocussed())
            emit OnCtrlExit();
    } else if (watched == lbFavourites && event->type() == QEvent::KeyPress) {
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
            DeletePreset();
            // The key is consumed even when no row was selected, so the list widget does not see
            // it.
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

// Places the panels for the current width and mode. Stacked, the masks lie above the dates and
// sizes with the presets at the right: at width 600 with the list open, presets get 100 and the
// panels 500. Wide, the two panels share the full width.
void TFilterFrame::layoutFrame()
{
    // Layout requests can come before the preset panel is built; there is nothing to place yet.
    if (!pnFilter)
        return;
    const int chevronWidth = AeroButton2->sizeHint().width();
    // A folded list keeps the chevron's width plus the 2 pixels of margin that layoutPanels leaves
    // at the left.
    const int presetWidth
        = fWide ? 0 : (fFavouritesVisible ? kFilterFramePresetWidth : chevronWidth + 2);
    const int h1 = panel1Height();
    const int h2 = panel2Height();
    const int rest = qMax(0, width() - presetWidth);
    if (fWide) {
        const int half = rest / 2;
        Panel2->setGeometry(0, 0, half, qMax(h1, h2));
        // Takes the remainder, so an odd width leaves no gap: 601 splits into 300 and 301.
        Panel1->setGeometry(half, 0, rest - half, qMax(h1, h2));
    } else {
        pnFilter->setGeometry(rest, 0, presetWidth, h1 + h2);
        Panel2->setGeometry(0, 0, rest, h2);
        Panel1->setGeometry(0, h2, rest, h1);
        layoutPanels(presetWidth);
    }
}

// Arranges the inside of the preset panel. layoutFrame must have set pnFilter's geometry first,
// because the list's height is derived from it.
void TFilterFrame::layoutPanels(int width)
{
    // The bar of buttons on top, the list under it; 2 pixels of inner margin while the list is
    // hidden.
    const int left = fFavouritesVisible ? 0 : 2;
    const int barHeight = qMax(AeroButton2->sizeHint().height(), 22);
    AeroPanel1->setGeometry(left, 0, width - left, barHeight);
    // The add and delete buttons are squares as high as the bar. With a chevron 16 wide and a bar
    // 22 high they start at 16 and 38, measured inside AeroPanel1.
    const int buttonWidth = barHeight;
    AeroButton2->setGeometry(0, 0, AeroButton2->sizeHint().width(), barHeight);
    AeroButton1->setGeometry(AeroButton2->sizeHint().width(), 0, buttonWidth, barHeight);
    AeroButton3->setGeometry(
        AeroButton2->sizeHint().width() + buttonWidth, 0, buttonWidth, barHeight);
    lbFavourites->setGeometry(left, barHeight, width - left, pnFilter->height() - barHeight);
}
