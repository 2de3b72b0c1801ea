#pragma once

#include <functional>

class QWidget;

// Registers the option pages in their fixed order (the order of creation, and of pages with equal
// Order). Pages of other modules are inserted here at their places.
void RegisterOptionsPages();

// Runs the options dialog modally over owner (wizard mode when asked). onApply re-reads and saves
// the settings and answers whether every file was written; onReload reloads the settings and
// state files after a page replaced them.
void ShowOptionsDialog(QWidget *owner,
                       bool wizard,
                       const std::function<bool()> &onApply,
                       const std::function<void()> &onReload);
// Offers the theme of the running system's class without showing the dialog.
void ShowThemeUpdate(QWidget *owner,
                     const std::function<bool()> &onApply,
                     const std::function<void()> &onReload);
