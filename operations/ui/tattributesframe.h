#pragma once

#include "filesystem/zelvofiletypes.h"
#include "foundation/itranslatable.h"
#include "operations/ui/toperationoptionsframe.h"

#include <QDateTime>

class QCheckBox;
class QDateEdit;
class QDateTimeEdit;
class QLabel;
class QTimeEdit;

// The choices of the attributes operation: a box per attribute, a new date and time, and whether
// folders are changed too. On Linux read-only (the owner's write bit) and hidden (the folder's
// ".hidden" list) mean something everywhere, system and archive only on FAT volumes (whose driver
// keeps them): elsewhere their boxes are shown disabled, with the reason beside them. The
// new date and time becomes the last-write and last-access time; the creation time cannot be set
// and is only shown (SetCreationTime). Main thread only.
class TAttributesFrame : public TOperationOptionsFrame, public ITranslatable
{
    Q_OBJECT

public:
    explicit TAttributesFrame(QWidget *parent = nullptr);
    ~TAttributesFrame() override;

    // Whether the boxes offer the grayed state ("leave unchanged"); read from the system box,
    // written to all four.
    bool AllowGrayed() const;
    void SetAllowGrayed(bool value);
    // The date of the date picker and the time of the time picker; the setter fills both.
    QDateTime DateTime() const;
    void SetDateTime(const QDateTime &value);
    bool DateTimeEnabled() const;
    void SetDateTimeEnabled(bool value);
    bool SetFolderAttributes() const;
    void SetSetFolderAttributes(bool value);
    // waReadOnly, waHidden, waSystem and waArchive have boxes; the others read unchecked and
    // setting them does nothing.
    Qt::CheckState GetState(TZelvoFileAttribute item) const;
    void SetState(TZelvoFileAttribute item, Qt::CheckState value);
    // Whether the system and archive boxes can be used: every item is on a FAT volume. Off by
    // default.
    bool FatAttributes() const;
    void SetFatAttributes(bool value);
    // The creation time shown beside the pickers (read-only); an invalid one hides it.
    void SetCreationTime(const QDateTime &value);

    // How the attributes operation fills the frame: for one file (not a folder) two-state boxes
    // showing its attributes and its date; otherwise grayed boxes and the current time.
    void ShowSelection(bool singleFile,
                       const TZelvoFileAttributes &attributes,
                       const QDateTime &date,
                       const QDateTime &created = QDateTime());
    // And how it reads the choice back: checked boxes into toSet, unchecked ones into toClear,
    // grayed ones into neither (boxes that are disabled here never count).
    void ReadChoices(TZelvoFileAttributes &toSet, TZelvoFileAttributes &toClear) const;

    void Translate() override;

    QCheckBox *AttributeBox(TZelvoFileAttribute item) const;
    QCheckBox *DateTimeBox() const { return cbDateTime; }
    QCheckBox *FolderBox() const { return cbSetFolderAttributes; }
    QDateEdit *DatePicker() const { return dtpDate; }
    QTimeEdit *TimePicker() const { return dtpTime; }
    QDateTimeEdit *CreationPicker() const { return dtpCreated; }
    // Why the system and archive boxes are disabled; hidden while they are enabled.
    QLabel *FatOnlyLabel() const { return lbFatOnly; }

private:
    void updatePickers();

    QCheckBox *cbAttrSystem = nullptr;
    QCheckBox *cbAttrHidden = nullptr;
    QCheckBox *cbAttrReadOnly = nullptr;
    QCheckBox *cbAttrArchive = nullptr;
    QCheckBox *cbDateTime = nullptr;
    QTimeEdit *dtpTime = nullptr;
    QDateEdit *dtpDate = nullptr;
    QCheckBox *cbSetFolderAttributes = nullptr;
    QLabel *lbCreated = nullptr;
    QLabel *lbFatOnly = nullptr;
    QDateTimeEdit *dtpCreated = nullptr;
};
