#include "controls/tautocompletecombopopup.h"

#include "controls/tautocompletecombo.h"
#include "controls/tfloatgridedit.h"

TAutoCompleteComboPopup::TAutoCompleteComboPopup(TAutoCompleteCombo *combo)
    : TAutoCompletePopup(combo)
    , Combo(combo)
{}

TAutoCompleteListType TAutoCompleteComboPopup::GetListType() const
{
    return Combo ? Combo->ListType() : ltEditor;
}

int TAutoCompleteComboPopup::GetInitialItemIndex() const
{
    return Combo ? Combo->ItemIndex() : -1;
}

QString TAutoCompleteComboPopup::GetInitialText() const
{
    return Combo ? Combo->Text() : QString();
}

void TAutoCompleteComboPopup::CloseUp(bool escaped)
{
    // Escape leaves the combo as it was: an entry the user only looked at is no choice.
    if (escaped || !Combo)
        return;
    Combo->TakeChoice(GetSelectedObject(), Editor->text());
}
