#pragma once

class QMenu;
class TZelvoFile;

// The "Open with" submenu for an item, as the item menus of the list, the path bar and the
// folder tree offer it: the desktop's applications for the item's type, or one disabled "no
// application" entry. Only a disk item whose path is UTF-8 is offered programs (another name
// would reach the program as a different file). The actions keep their own copy of the path.
QMenu *AddOpenWithMenu(QMenu *menu, const TZelvoFile &item);
