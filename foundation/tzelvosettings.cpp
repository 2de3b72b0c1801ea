/*
 * Holds the process-wide settings tree behind a pointer that is filled on demand, and maps a
 * Windows version class to a theme path under the program's data folder.
 */
#include "foundation/tzelvosettings.h"

#include "foundation/programdata.h"
#include "foundation/settingsfolder.h"

#include <memory>

namespace {

std::unique_ptr<TZelvoSettings> gZelvoSettings; // main thread only

} // namespace

TZelvoSettings::TZelvoSettings()
{
    SetStoreDefaults(true);
}

TZelvoSettings &ZelvoSettings()
{
    if (!gZelvoSettings)
        gZelvoSettings = std::make_unique<TZelvoSettings>();
    return *gZelvoSettings;
}

void FreeZelvoSettings()
{
    // References handed out earlier by ZelvoSettings() dangle after this, so none may be kept
    // across the clean-up.
    gZelvoSettings.reset();
}

QString ThemeFileNameForVersion(int versionClass)
{
    // Stays the choice for each class outside 3 to 7; class 5, for example, gives "Theme/Windows
    // 8.xml".
    const char *file = "Windows XP.xml";
    switch (versionClass) {
    case 3:
        file = "Windows Vista.xml";
        break;
    case 4:
        file = "Windows 7.xml";
        break;
    case 5:
        file = "Windows 8.xml";
        break;
    case 6:
        file = "Windows 10.xml";
        break;
    case 7:
        file = "Windows 11.xml";
        break;
    default:
        break;
    }
    return GetProgramDataPath(QStringLiteral("Theme/") + QLatin1String(file));
}

QString GetThemeFileName()
{
    return ThemeFileNameForVersion(GetWindowsVersion());
}
