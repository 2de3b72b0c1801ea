#pragma once

#include "controls/tautocompletepopup.h"

class TAutoCompleteCombo;

// The popup of the auto-complete combo box: opens with the combo's list type, item index and
// text, and hands the choice back to the combo when it closes. Main thread only.
class TAutoCompleteComboPopup : public TAutoCompletePopup
{
    Q_OBJECT

public:
    explicit TAutoCompleteComboPopup(TAutoCompleteCombo *combo);

    TAutoCompleteCombo *Combo = nullptr;
    using TAutoCompletePopup::SetOnGetItems;

    TAutoCompleteListType GetListType() const override;
    int GetInitialItemIndex() const override;
    QString GetInitialText() const override;
    // The chosen entry's item number becomes the combo's ItemIndex and the edit text its Text,
    // then the combo reports the change. Escape takes nothing over.
    void CloseUp(bool escaped) override;
};
