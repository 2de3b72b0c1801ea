/*
 * Plugs the virtual folders into the program at start and takes them out at the end. Registering
 * ends with the two callbacks that lead into the module; unregistering clears them first, then
 * goes back through the registrations in reverse order.
 */
#include "mainwindow/virtual/virtualfoldersmodule.h"

#include "mainwindow/tzelvomaincommands.h"
#include "mainwindow/virtual/tzelvofoldericons.h"
#include "mainwindow/virtual/tzelvovirtualfolder.h"
#include "mainwindow/virtual/tzelvovirtualfoldertool.h"
#include "mainwindow/virtual/tzelvovirtuallibraries.h"
#include "tools/tzelvofavoritessettings.h"

void RegisterVirtualFolders()
{
    RegisterVirtualFolderClasses();
    RegisterVirtualFolderTool();
    RegisterFolderIcons();
    CommandServices().OpenVirtualRoot = [](TZelvoPanel *panel) {
        OpenVirtualRoot(panel);
    };
    // Linux keeps no system libraries: the favourites show the program's own.
    SetFavoritesLibrariesRootMaker(
        []() -> std::unique_ptr<TZelvoFile> { return CreateVirtualRootItem(true, false); });
}

void UnregisterVirtualFolders()
{
    SetFavoritesLibrariesRootMaker({});
    CommandServices().OpenVirtualRoot = {};
    UnregisterFolderIcons();
    UnregisterVirtualFolderTool();
    UnregisterVirtualFolderClasses();
    SetVirtualFolderDialogs({});
    // Comes last, when the callbacks and classes registered above are gone.
    FreeGlobalVirtualLibraries();
}
