#pragma once

// Installs the factory that gives the panel's painted controls their accessible views: every
// list a table (TEasyListAccessible), every bar button (the path bar's crumbs, the drive
// buttons) and every tab a button named by its caption that a reader can press. Safe to call
// again.
void InstallPanelAccessibility();
void RemovePanelAccessibility();
