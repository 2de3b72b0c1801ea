#pragma once

#include "foundation/itranslatable.h"
#include "operations/tzelvooperationconfig.h"
#include "operations/ui/toperationoptionsframe.h"
#include "specialops/specialopsframehooks.h"

class QCheckBox;
class QLabel;
class QLineEdit;

// The permission change's page in the operation dialog: the twelve permission bits of the owner,
// the group and the others, and the code they make. Started from the code of a single item; with
// none (several items, or a mode text that gives none) every box is unchecked and the dialog's OK
// stays disabled until a box changes. Main thread only.
class TCHModFrame : public TOperationOptionsFrame, public ITranslatable
{
    Q_OBJECT

public:
    explicit TCHModFrame(int code,
                         const TZelvoDialogNotifyEvent &notify = {},
                         QWidget *parent = nullptr);
    ~TCHModFrame() override;

    TCHModFrameValues Values() const;
    void Translate() override;

    QLineEdit *edPermissions = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QCheckBox *CheckBox2 = nullptr;
    QCheckBox *CheckBox3 = nullptr;
    QCheckBox *CheckBox4 = nullptr;
    QCheckBox *CheckBox5 = nullptr;
    QCheckBox *CheckBox9 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QCheckBox *CheckBox6 = nullptr;
    QCheckBox *CheckBox7 = nullptr;
    QCheckBox *CheckBox8 = nullptr;
    QCheckBox *CheckBox10 = nullptr;
    QCheckBox *CheckBox11 = nullptr;
    QCheckBox *CheckBox12 = nullptr;
    QLabel *Label4 = nullptr;
    QCheckBox *cbIncludeFolders = nullptr;

private:
    void CheckBox4Click();
    QList<QCheckBox *> permissionBoxes() const;

    TZelvoDialogNotifyEvent fNotify;
};
