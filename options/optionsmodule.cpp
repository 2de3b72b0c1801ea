/*
 * Fills the shared registry of option pages and runs the options dialog in its two ways.
 * RegisterOptionsPages is one sequence of calls on the registry that GlobalOptionsPages returns,
 * and the sequence itself carries meaning. The two Show functions each build a TOptionsPagesMain
 * for a single run, hand it the caller's callbacks and then start it, one as the full dialog and
 * one for the theme offer alone.
 */
#include "options/optionsmodule.h"

#include "options/toptioncheckboxpages.h"
#include "options/toptionchecklistpages.h"
#include "options/toptionintroductionpage.h"
#include "options/toptionpageassociations.h"
#include "options/toptionpagecolor.h"
#include "options/toptionpagelayout.h"
#include "options/toptionpageloadsave.h"
#include "options/toptionpagepanelfont.h"
#include "options/toptionpagesselectlanguage.h"
#include "options/toptionpagesviewers.h"
#include "options/toptionpagetheme.h"
#include "options/toptionpageupdater.h"
#include "options/toptionsbooleanpages.h"
#include "options/toptionsettingpages.h"
#include "options/toptionspagesmain.h"
#include "options/toptionvisualpages.h"

#include <QPointer>

// A new page goes in at its place in the sequence, not at the end. The group comments name the
// pages in the order of the calls beneath them, so keep both in step.
void RegisterOptionsPages()
{
    // Taken by reference, so the calls below fill the shared registry and not a local copy.
    TOptionsPages &pages = GlobalOptionsPages();
    // panel font
    pages.RegisterClass<TOptionPanelLayoutPage>();
    // Registered as a factory and not as a page class, yet it takes its turn in the same sequence,
    // between the panel font page and the updater.
    pages.RegisterFactory<TOptionsExtraPagesFactory>();
    // update, theme, layout, start-up, colour, operations
    pages.RegisterClass<TOptionPageUpdater>();
    pages.RegisterClass<TOptionPageTheme>();
    pages.RegisterClass<TOptionPageLayout>();
    pages.RegisterClass<TOptionPageStartup>();
    pages.RegisterClass<TOptionPageColor>();
    pages.RegisterClass<TOptionPagesOperation>();
    pages.RegisterClass<TOptionPagesOperationMenu>();
    pages.RegisterClass<TOptionPageConfirmations>();
    // panel behaviour, search, start folders, tab pages, tab style, panel tools, language,
    // window style, configuration backup, editors, icon pack, viewers, favourites
    pages.RegisterClass<TOptionPanelsPage>();
    pages.RegisterClass<TOptionSearchPage>();
    pages.RegisterClass<TOptionStartupExPage>();
    pages.RegisterClass<TOptionPageStateTabs>();
    pages.RegisterClass<TOptionPageFolderTabs>();
    pages.RegisterClass<TOptionPageProjectTabs>();
    pages.RegisterClass<TOptionPagesTabStyle>();
    pages.RegisterClass<TOptionPagesSelectionTools>();
    pages.RegisterClass<TOptionPagesSelectLanguage>();
    pages.RegisterClass<TOptionPagesGradientTheme>();
    pages.RegisterClass<TZelvoOptionPageLoadSave>();
    pages.RegisterClass<TOptionPagesEditor>();
    pages.RegisterClass<TOptionPagesGradientIconPack>();
    pages.RegisterClass<TOptionPagesViewers>();
    pages.RegisterClass<TOptionPagesFavorites>();
    pages.RegisterClass<TOptionIntroductionPage>();
    // file associations, synchronise, panel search, path view, quick locate
    pages.RegisterClass<TOptionPageAssociations>();
    pages.RegisterClass<TOptionPageSync>();
    pages.RegisterClass<TOptionPagePanelSearch>();
    pages.RegisterClass<TOptionPagesPathView>();
    pages.RegisterClass<TOptionPageQuickLocate>();
}

void ShowOptionsDialog(QWidget *owner,
                       bool wizard,
                       const std::function<bool()> &onApply,
                       const std::function<void()> &onReload)
{
    TOptionsPagesMain dialog(owner);
    dialog.SetOnApply(onApply);
    dialog.SetOnApplyConfiguration(onReload);
    // The callbacks and the mode are set before Execute, because the dialog runs modally inside
    // that call and is destroyed as soon as this function returns.
    dialog.SetWizardMode(wizard);
    dialog.Execute();
}

void ShowThemeUpdate(QWidget *owner,
                     const std::function<bool()> &onApply,
                     const std::function<void()> &onReload)
{
    // Both callbacks are set here too, but no wizard mode, since ExecuteThemeUpdate takes the
    // place of Execute.
    TOptionsPagesMain dialog(owner);
    dialog.SetOnApply(onApply);
    dialog.SetOnApplyConfiguration(onReload);
    dialog.ExecuteThemeUpdate();
}
