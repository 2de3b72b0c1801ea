#include "options/optionsmodule.h"

#include "options/toptionchecklistpages.h"
#include "options/toptionintroductionpage.h"
#include "options/toptionsbooleanpages.h"
#include "options/toptionspagesmain.h"

#include <QPointer>

void RegisterOptionsPages()
{
    TOptionsPages &pages = GlobalOptionsPages();
    // panel font
    pages.RegisterFactory<TOptionsExtraPagesFactory>();
    // update, theme, layout, start-up, colour, operations
    pages.RegisterClass<TOptionPagesOperationMenu>();
    pages.RegisterClass<TOptionPageConfirmations>();
    // panel behaviour, search, start folders, tab pages, tab style, panel tools, language,
    // window style, configuration backup, editors, icon pack, viewers, favourites
    pages.RegisterClass<TOptionIntroductionPage>();
    // file associations, synchronise, panel search, path view, quick locate
}

void ShowOptionsDialog(QWidget *owner,
                       bool wizard,
                       const std::function<bool()> &onApply,
                       const std::function<void()> &onReload)
{
    TOptionsPagesMain dialog(owner);
    dialog.SetOnApply(onApply);
    dialog.SetOnApplyConfiguration(onReload);
    dialog.SetWizardMode(wizard);
    dialog.Execute();
}

void ShowThemeUpdate(QWidget *owner,
                     const std::function<bool()> &onApply,
                     const std::function<void()> &onReload)
{
    TOptionsPagesMain dialog(owner);
    dialog.SetOnApply(onApply);
    dialog.SetOnApplyConfiguration(onReload);
    dialog.ExecuteThemeUpdate();
}
