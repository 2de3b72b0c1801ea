/*
 * A panel of check boxes for four file attributes, with a date and time to apply. The widgets hold
 * all the state: the getters and setters work straight on them, the tristate flag records whether
 * graying is allowed, and the enabled state of the System box records whether FAT attributes
 * apply. ShowSelection fills the panel from one item or for several, and ReadChoices turns the
 * boxes into a set to apply and a set to remove. A grayed or disabled box lands in neither.
 */
#include "operations/ui/tattributesframe.h"

#include "foundation/languages.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QLabel>
#include <QTimeEdit>

namespace {

constexpr int kTextFatOnly = 45270;

} // namespace

TAttributesFrame::TAttributesFrame(QWidget *parent)
    : TOperationOptionsFrame(parent)
{
    resize(439, 167);
    const auto makeBox = [this](const char *name) {
        auto *box = new QCheckBox(this);
        box->setObjectName(QString::fromLatin1(name));
        return box;
    };
    cbAttrSystem = makeBox("cbAttrSystem");
    cbAttrHidden = makeBox("cbAttrHidden");
    cbAttrReadOnly = makeBox("cbAttrReadOnly");
    cbAttrArchive = makeBox("cbAttrArchive");
    cbDateTime = makeBox("cbDateTime");
    cbSetFolderAttributes = makeBox("cbSetFolderAttributes");
    cbSetFolderAttributes->setChecked(true);
    dtpDate = new QDateEdit(this);
    dtpDate->setObjectName(QStringLiteral("dtpDate"));
    dtpDate->setDisplayFormat(QStringLiteral("dd MMM yyyy"));
    dtpDate->setCalendarPopup(true);
    dtpTime = new QTimeEdit(this);
    dtpTime->setObjectName(QStringLiteral("dtpTime"));
    dtpTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    lbCreated = new QLabel(this);
    lbCreated->setObjectName(QStringLiteral("lbCreated"));
    dtpCreated = new QDateTimeEdit(this);
    dtpCreated->setObjectName(QStringLiteral("dtpCreated"));
    dtpCreated->setDisplayFormat(QStringLiteral("dd MMM yyyy HH:mm:ss"));
    // The creation time is for display only, and it stays hidden until SetCreationTime gets a
    // valid value.
    dtpCreated->setReadOnly(true);
    dtpCreated->setButtonSymbols(QAbstractSpinBox::NoButtons);
    lbCreated->setBuddy(dtpCreated);
    lbCreated->hide();
    dtpCreated->hide();
    lbFatOnly = new QLabel(this);
    lbFatOnly->setObjectName(QStringLiteral("lbFatOnly"));
    lbFatOnly->setWordWrap(true);

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(3, 3, 3, 3);
    grid->addWidget(cbAttrReadOnly, 0, 0);
    grid->addWidget(cbAttrHidden, 1, 0);
    grid->addWidget(cbAttrSystem, 2, 0);
    grid->addWidget(cbAttrArchive, 3, 0);
    grid->addWidget(cbDateTime, 0, 1, 1, 2);
    grid->addWidget(dtpDate, 1, 1);
    grid->addWidget(dtpTime, 1, 2);
    grid->addWidget(lbCreated, 2, 1);
    grid->addWidget(dtpCreated, 2, 2);
    grid->addWidget(cbSetFolderAttributes, 4, 0, 1, 3);
    grid->addWidget(lbFatOnly, 5, 0, 1, 3);
    // Row 6 is empty and takes all spare height, which keeps the rows above it together at the
    // top.
    grid->setRowStretch(6, 1);

    SetDateTime(QDateTime::currentDateTime());
    connect(cbDateTime, &QCheckBox::toggled, this, &TAttributesFrame::updatePickers);
    connect(cbSetFolderAttributes, &QCheckBox::toggled, this, &TAttributesFrame::updatePickers);
    // The toggled signal comes only with a change, so the first state is set by hand: the date box
    // starts unchecked and both pickers start disabled.
    updatePickers();
    SetFatAttributes(false);
    // Comes last because Translate uses every one of these widgets, so they must exist before the
    // frame can be called for its texts.
    RegisterTranslatable(this, true);
}

TAttributesFrame::~TAttributesFrame()
{
    // Leaves the registry while the widgets still exist, so that no later language change reaches
    // a destroyed frame.
    UnregisterTranslatable(this);
}

void TAttributesFrame::updatePickers()
{
    dtpDate->setEnabled(cbDateTime->isChecked());
    dtpTime->setEnabled(cbDateTime->isChecked());
}

bool TAttributesFrame::AllowGrayed() const
{
    // One box can answer for all four, as SetAllowGrayed gives them the same flag.
    return cbAttrSystem->isTristate();
}

void TAttributesFrame::SetAllowGrayed(bool value)
{
    for (QCheckBox *box : {cbAttrSystem, cbAttrHidden, cbAttrReadOnly, cbAttrArchive}) {
        box->setTristate(value);
        // Turning tristate off does not change a box that is already grayed, so it is unchecked
        // here.
        if (!value && box->checkState() == Qt::PartiallyChecked)
            box->setCheckState(Qt::Unchecked);
    }
}

QDateTime TAttributesFrame::DateTime() const
{
    return QDateTime(dtpDate->date(), dtpTime->time());
}

void TAttributesFrame::SetDateTime(const QDateTime &value)
{
    // The pickers hold plain wall-clock values, and DateTime() reads them back as local time. At
    // two hours ahead of UTC, 10:00 UTC is shown as 12:00 and read back as 12:00 local, the same
    // moment.
    const QDateTime local = value.toLocalTime();
    dtpDate->setDate(local.date());
    dtpTime->setTime(local.time());
}

bool TAttributesFrame::DateTimeEnabled() const
{
    return cbDateTime->isChecked();
}

void TAttributesFrame::SetDateTimeEnabled(bool value)
{
    cbDateTime->setChecked(value);
}

bool TAttributesFrame::SetFolderAttributes() const
{
    return cbSetFolderAttributes->isChecked();
}

void TAttributesFrame::SetSetFolderAttributes(bool value)
{
    cbSetFolderAttributes->setChecked(value);
}

QCheckBox *TAttributesFrame::AttributeBox(TZelvoFileAttribute item) const
{
    switch (item) {
    case waReadOnly:
        return cbAttrReadOnly;
    case waHidden:
        return cbAttrHidden;
    case waSystem:
        return cbAttrSystem;
    case waArchive:
        return cbAttrArchive;
    default:
        // Attributes without a box get null, which GetState reports as unchecked and SetState
        // ignores.
        return nullptr;
    }
}

Qt::CheckState TAttributesFrame::GetState(TZelvoFileAttribute item) const
{
    const QCheckBox *box = AttributeBox(item);
    return box ? box->checkState() : Qt::Unchecked;
}

void TAttributesFrame::SetState(TZelvoFileAttribute item, Qt::CheckState value)
{
    if (QCheckBox *box = AttributeBox(item))
        box->setCheckState(value);
}

bool TAttributesFrame::FatAttributes() const
{
    // A widget also counts as disabled while its parent is, so this answer holds only while the
    // frame itself is enabled.
    return cbAttrSystem->isEnabled();
}

void TAttributesFrame::SetFatAttributes(bool value)
{
    // Elsewhere a system file is a device, socket or FIFO, and no archive bit is kept.
    cbAttrSystem->setEnabled(value);
    cbAttrArchive->setEnabled(value);
    lbFatOnly->setVisible(!value);
}

void TAttributesFrame::SetCreationTime(const QDateTime &value)
{
    // An invalid time hides the label and the field; the field's old value stays in it unseen.
    lbCreated->setVisible(value.isValid());
    dtpCreated->setVisible(value.isValid());
    if (value.isValid())
        dtpCreated->setDateTime(value.toLocalTime());
}

void TAttributesFrame::ShowSelection(bool singleFile,
                                     const TZelvoFileAttributes &attributes,
                                     const QDateTime &date,
                                     const QDateTime &created)
{
    // Must precede the loop: for a single file it ends the graying left from an earlier selection,
    // and for several it permits the grayed state set below.
    SetAllowGrayed(!singleFile);
    for (TZelvoFileAttribute item : {waReadOnly, waHidden, waSystem, waArchive}) {
        if (singleFile)
            SetState(item, attributes.contains(item) ? Qt::Checked : Qt::Unchecked);
        else
            SetState(item, Qt::PartiallyChecked);
    }
    // Several items, or one without a valid date, start from the present moment.
    SetDateTime(singleFile && date.isValid() ? date : QDateTime::currentDateTime());
    SetCreationTime(singleFile ? created : QDateTime());
}

// With FAT attributes off and only Read-only checked, toSet gets waReadOnly and toClear gets
// waHidden; System and Archive are disabled and appear in neither. A box still grayed is left out
// too, so each item keeps its own value.
void TAttributesFrame::ReadChoices(TZelvoFileAttributes &toSet, TZelvoFileAttributes &toClear) const
{
    toSet = {};
    toClear = {};
    for (TZelvoFileAttribute item : {waReadOnly, waHidden, waSystem, waArchive}) {
        // Not tested for null, because AttributeBox has a box for each of the four listed; an
        // attribute added to this list needs a case there first.
        const QCheckBox *box = AttributeBox(item);
        if (!box->isEnabled())
            continue;
        if (box->checkState() == Qt::Checked)
            toSet.include(item);
        else if (box->checkState() == Qt::Unchecked)
            toClear.include(item);
    }
}

void TAttributesFrame::Translate()
{
    // The labels get their texts nowhere else, so a new control needs its line here or it stays
    // blank.
    setToolTip(GetLangText(40090));
    cbAttrSystem->setText(GetLangText(40226));
    cbAttrHidden->setText(GetLangText(40227));
    cbAttrReadOnly->setText(GetLangText(40228));
    cbAttrArchive->setText(GetLangText(40229));
    cbDateTime->setText(GetLangText(40308));
    cbSetFolderAttributes->setText(GetLangText(40309));
    lbCreated->setText(GetLangText(41390));
    lbFatOnly->setText(GetLangText(kTextFatOnly));
}
