#pragma once

#include <cstdint>
#include <initializer_list>

// The kinds, buttons and answers of the message dialogs (foundation/ui/widemessagedlg.h). They
// live in the core library so that engines can declare the hooks through which they ask.

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// Bit n of TMsgDlgButtons stands for the value n.
enum TMsgDlgBtn : int {
    mbYes,
    mbNo,
    mbOK,
    mbCancel,
    mbAbort,
    mbRetry,
    mbIgnore,
    mbAll,
    mbNoToAll,
    mbYesToAll,
    mbHelp,
    mbClose
};
constexpr int kMsgDlgButtonCount = 12;

// A set of buttons: WideMessageDlg(text, TMsgDlgType::mtConfirmation, {mbYes, mbNo}, 0).
class TMsgDlgButtons
{
public:
    constexpr TMsgDlgButtons() = default;
    constexpr TMsgDlgButtons(std::initializer_list<TMsgDlgBtn> buttons)
    {
        for (const TMsgDlgBtn button : buttons)
            fBits |= bit(button);
    }

    constexpr bool contains(TMsgDlgBtn button) const { return (fBits & bit(button)) != 0; }
    constexpr bool isEmpty() const { return fBits == 0; }
    constexpr uint32_t bits() const { return fBits; }
    constexpr bool operator==(const TMsgDlgButtons &) const = default;

private:
    static constexpr uint32_t bit(TMsgDlgBtn button) { return uint32_t(1) << int(button); }
    uint32_t fBits = 0;
};

// The answers of a dialog (the result of QDialog::exec for the program's dialogs).
enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrClose = 8,
    mrAll = 12,
    mrNoToAll = 13,
    mrYesToAll = 14
};
