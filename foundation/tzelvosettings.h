#pragma once

#include "foundation/ttreefilernode.h"

// The global settings tree, saved as "Settings.xml". Options are not declared in one place: each
// part of the program reads the option it needs with its default, and the tree stores every
// default it hands out, so a saved file lists every option ever asked for. Main thread only.
class TZelvoSettings : public TTreeFilerNode
{
public:
    TZelvoSettings();
};

// The global settings tree, created on first use with StoreDefaults set.
TZelvoSettings &ZelvoSettings();
// Frees the global tree (module clean-up); the next ZelvoSettings() starts empty again.
void FreeZelvoSettings();

// The theme file for the Windows version class, in the "Theme" folder of the program's data:
// "Theme/Windows 11.xml" and the others.
QString GetThemeFileName();
// The same for a given version class.
QString ThemeFileNameForVersion(int versionClass);
