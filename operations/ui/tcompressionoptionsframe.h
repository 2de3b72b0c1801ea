#pragma once

#include "foundation/itranslatable.h"
#include "operations/ui/toperationoptionsframe.h"

#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class TTreeFilerNode;
class TZelvoArchiveOptions;
class TZelvoStorages;

// The choices for packing into a new archive: the format ("method"), the compression level, a
// password and whether the sources go into the archive (deleted afterwards). Each method entry
// carries the options of one archive format, owned by the frame; the level and the password are
// written into the chosen entry as they change. A format without password support disables the
// password and clears it, so no password is handed on that the format would drop silently.
// Main thread only.
class TCompressionOptionsFrame : public TOperationOptionsFrame, public ITranslatable
{
    Q_OBJECT

public:
    explicit TCompressionOptionsFrame(QWidget *parent = nullptr);
    ~TCompressionOptionsFrame() override;

    // Appends an entry shown by the options' archive name; the frame takes the options over.
    void AddItem(std::unique_ptr<TZelvoArchiveOptions> archiveOptions);
    int ItemCount() const { return int(fItems.size()); }
    TZelvoArchiveOptions *GetItem(int index) const;
    // The chosen entry's options with the move box, the password and the level copied into them;
    // null without entries. The frame keeps them.
    TZelvoArchiveOptions *Selected();
    int SelectedIndex() const;
    void SetSelectedIndex(int index);

    // The level list exactly when the chosen format has acCompressionLevel, the password exactly
    // when it has acPassword.
    void UpdateEnabled();

    // How the pack operation fills the frame: one entry per format of every class in the registry
    // that makes archives, the entry named by "CompressionMethod" chosen (the first when none is),
    // "Move to archive" cleared, the level from "Compressionlevel" (default 0). configuration may
    // be null.
    void LoadFormats(TZelvoStorages &storages, TTreeFilerNode *configuration);
    // And how it keeps the choice: the chosen format's name and the level index.
    void SaveChoices(TTreeFilerNode &configuration);

    void Translate() override;

    QComboBox *MethodCombo() const { return cbCompressionMethod; }
    QComboBox *LevelCombo() const { return cbCompressionlevel; }
    QLineEdit *PasswordEdit() const { return edPassword; }
    QCheckBox *MoveBox() const { return cbMoveToArchive; }

private:
    void methodChosen();
    void moveToggled(bool checked);

    std::vector<std::unique_ptr<TZelvoArchiveOptions>> fItems;

    QLabel *TntLabel9 = nullptr;
    QComboBox *cbCompressionMethod = nullptr;
    QLabel *Label1 = nullptr;
    QComboBox *cbCompressionlevel = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *edPassword = nullptr;
    QCheckBox *cbMoveToArchive = nullptr;
};
