#pragma once

#include <cstdint>
#include <initializer_list>

// What the user chose to leave out of the stored state for this start (the safe-mode dialog of
// foundation/ui/tzelvoresetform.h). The main window, the tabs and the toolbar read SafeModes
// while they load their state:
//   smClearConfig       "Zelvo.xml" (window and panel state) is not read;
//   smClearSettings     the settings come from the theme file instead of "Settings.xml";
//   smClearTabs         the tabs do not take their stored state;
//   smClearToolbar      "Zelvo.tb" and "Toolbar.xml" are deleted and the toolbar state not read;
//   smClearInvalidLinks never set by the dialog;
//   smResetScreen       the stored window position, size and maximised state are not applied.
// Any value set also shows the safe-mode step on the splash screen.
enum TZelvoSafeMode : int {
    smClearConfig,
    smClearSettings,
    smClearTabs,
    smClearToolbar,
    smClearInvalidLinks,
    smResetScreen
};

// A set of TZelvoSafeMode: bit n stands for the value n.
class TZelvoSafeModes
{
public:
    constexpr TZelvoSafeModes() = default;
    constexpr TZelvoSafeModes(std::initializer_list<TZelvoSafeMode> modes)
    {
        for (const TZelvoSafeMode mode : modes)
            fBits |= bit(mode);
    }

    constexpr bool contains(TZelvoSafeMode mode) const { return (fBits & bit(mode)) != 0; }
    constexpr bool isEmpty() const { return fBits == 0; }
    constexpr void insert(TZelvoSafeMode mode) { fBits |= bit(mode); }
    constexpr void clear() { fBits = 0; }
    constexpr uint32_t bits() const { return fBits; }
    constexpr bool operator==(const TZelvoSafeModes &) const = default;

private:
    static constexpr uint32_t bit(TZelvoSafeMode mode) { return uint32_t(1) << int(mode); }
    uint32_t fBits = 0;
};

// The choice for this run: empty at start, written once by the safe-mode offer before the
// splash screen and the main window, only read afterwards. Main thread only.
extern TZelvoSafeModes SafeModes;
