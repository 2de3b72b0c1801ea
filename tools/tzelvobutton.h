#pragma once

#include "tools/tzelvobarmanager.h"

#include <memory>

class TTreeFilerNode;
class TZelvoFile;

// A user button: a large button bound to a file-system item (a file, a folder, a program) that
// the user dropped on a bar. It shows only the item's icon; its caption (the item's name without
// extension) is its hint and menu text. A button whose stored item cannot be rebuilt keeps the
// stored node, is disabled, and writes the node back unchanged, so it returns once the item does
// (a network volume back online).
class TZelvoButton : public TZelvoBarItem
{
    Q_OBJECT

public:
    TZelvoButton(TZelvoBarManager *manager, const QString &name);
    ~TZelvoButton() override;

    bool IsUserButton() const override { return true; }

    // The item, owned by the button; null when there is none.
    TZelvoFile *ZelvoItem() const { return fZelvoItem.get(); }
    // Keeps a clone of the item and takes its name without extension as caption; null clears
    // the item and sets the caption "Invalid".
    void SetZelvoItem(const TZelvoFile *item);
    // The stored "File" node of an item that could not be rebuilt; null otherwise.
    TTreeFilerNode *ZelvoItemBackup() const { return fZelvoItemBackup.get(); }

    // The item's picture as the file lists show it: a folder's or volume's from the named icon
    // set, a file's that of its type from the icon theme (the generic file picture without an
    // item or a known type).
    QIcon Icon(bool large) const override;
    // The item's icon index in the small or large file image list; -1 without an item.
    int ItemIconIndex(bool large) const;

    // The button's node of "Toolbar.xml": "File", "Name", "Caption", "SmallImageIdx",
    // "LargeImageIdx", "ShortCut".
    void WriteToFiler(TTreeFilerNode &node) const;
    void ReadFromFiler(TTreeFilerNode &node);

private:
    std::unique_ptr<TZelvoFile> fZelvoItem;
    // The item's type picture among the file lists' theme pictures (ZelvoIconNames).
    int fTypeIcon = 0;
    std::unique_ptr<TTreeFilerNode> fZelvoItemBackup;
};
