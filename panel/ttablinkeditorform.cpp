/*
 * Edits the caption and target of a tab link in a modal dialog whose path bar accepts files as
 * well as folders. Execute fills the controls through Load, runs the dialog and, when it is
 * accepted, hands the results back through Apply. The path bar is built in the constructor, so the
 * layout and the state of the OK button are worked out there once it exists.
 */
#include "panel/ttablinkeditorform.h"

#include "controls/aeropaint.h"
#include "controls/taeropanel.h"
#include "filesystem/tzelvofile.h"
#include "foundation/languages.h"
#include "foundation/ui/dpiwidgets.h"
#include "panel/tzelvobrowse.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TTabLinkEditorForm::TTabLinkEditorForm(QWidget *owner)
    : TCustomTabEditorForm(owner)
{
    Label1->move(76, 19);
    edTabName->resize(221, edTabName->height());
    ScaleFormForDpi(this);
    Browse = new TZelvoBrowse(AeroPanel1);
    Browse->SetIncludeFiles(true);
    Browse->SetHighColor(AdjustLightness(AeroPanel1->Color(), -10));
    Browse->OnItemClick = [this](QObject *, TZelvoFile *item) {
        showItem(item);
    };
    connect(Browse->Editor(), &QLineEdit::textChanged, this, [this] { updateOk(); });
    Delta = AeroPanel1->height() - lbFolder->y();
    RegisterTranslatable(this, true);
    placeControls();
    updateOk();
}

void TTabLinkEditorForm::Translate()
{
    setWindowTitle(GetLangText(41076));
    Label2->setText(GetLangText(40733));
    Label1->setText(GetLangText(41078));
    lbFolder->setText(GetLangText(41077));
    btnOK->setText(GetLangText(40200));
    btnCancel->setText(GetLangText(40172));
    for (QLabel *each : {Label2, Label1, lbFolder})
        each->adjustSize();
    placeControls();
}

bool TTabLinkEditorForm::Usable(const TZelvoFile &item) const
{
    return item.GetFileExists();
}

void TTabLinkEditorForm::Load(const QString &caption, const TZelvoFile *target)
{
    edTabName->setText(caption);
    // Apply reads this flag to tell a name typed by the user from the one loaded here.
    edTabName->setModified(false);
    showItem(target);
}

void TTabLinkEditorForm::Apply(QString &caption, std::unique_ptr<TZelvoFile> &target) const
{
    bool targetChanged = false;
    if (fCanEditItem) {
        if (std::unique_ptr<TZelvoFile> chosen = ChosenItem()) {
            // Compared by path, because the chosen item is a separate object even when the user
            // left the target alone. Having had no target before counts as a change.
            targetChanged = !target || chosen->ZelvoPath() != target->ZelvoPath();
            target = std::move(chosen);
        }
    }
    if (!fCanEditCaption)
        return;
    // A new target names the link unless a name was typed too.
    if (targetChanged && !edTabName->isModified())
        caption = target->GetName();
    else
        caption = edTabName->text();
}

bool TTabLinkEditorForm::Execute(QString &caption, std::unique_ptr<TZelvoFile> &target)
{
    Load(caption, target.get());
    if (exec() != QDialog::Accepted)
        return false;
    Apply(caption, target);
    return true;
}
