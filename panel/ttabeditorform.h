#pragma once

#include "foundation/itranslatable.h"

#include <QDialog>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class TAeroPanel;
class TColorPanel;
class TZelvoBrowse;
class TZelvoFile;
class TZelvoTab;

// What the two tab editors share: a name field, a folder (or file) field made of a path bar, OK
// and Cancel on a painted panel laid out at 96 dots per inch. OK stays disabled while the folder
// field is shown and empty, or holds typed text that names nothing usable: a tab or link must
// never lose the target it has. Main thread only.
class TCustomTabEditorForm : public QDialog, public ITranslatable
{
    Q_OBJECT

public:
    explicit TCustomTabEditorForm(QWidget *owner);
    ~TCustomTabEditorForm() override;

    bool CanEditCaption() const { return fCanEditCaption; }
    // Name label and field enabled exactly when value.
    void SetCanEditCaption(bool value);
    bool CanEditItem() const { return fCanEditItem; }
    // Folder label and field visible exactly when value; without them the panel ends at the
    // folder label's top and the buttons and the form move up.
    void SetCanEditItem(bool value);

    // What the folder field names now (typed text resolved); null when that is not usable.
    std::unique_ptr<TZelvoFile> ChosenItem() const;

    QLabel *Label2 = nullptr;
    TAeroPanel *AeroPanel1 = nullptr;
    QLabel *Image1 = nullptr;
    QLabel *Label1 = nullptr;
    QLineEdit *edTabName = nullptr;
    QLabel *lbFolder = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
    TZelvoBrowse *Browse = nullptr;
    // The panel's height below the folder label's top: the room the folder row takes.
    int Delta = 0;

protected:
    // A target the field may hold: a folder for tabs, a file or folder for links.
    virtual bool Usable(const TZelvoFile &item) const = 0;
    // Places the path bar (and subclasses their own fields) for the current size.
    virtual void placeControls();
    // Shows item in the folder field (null: an empty field).
    void showItem(const TZelvoFile *item);
    // Enables OK by the folder rule.
    void updateOk();
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

    bool fCanEditCaption = true;
    bool fCanEditItem = true;

private:
    void placeButtons();
};

// The tab editor: name, colour and folder of one tab, opened by the tab's double click and its
// menu's edit item. The caller sets the Can* flags first. Main thread only.
class TTabEditorForm : public TCustomTabEditorForm
{
    Q_OBJECT

public:
    explicit TTabEditorForm(QWidget *owner = nullptr);

    void Translate() override;

    bool CanEditColor() const { return fCanEditColor; }
    // Colour label and chooser visible exactly when value.
    void SetCanEditColor(bool value);

    // Shows the tab, runs modally and on OK applies the folder, the colour and the name (in this
    // order, so that a typed name wins over the new folder's). On a strip with user captions a
    // tab the user named keeps that name when the text is its automatic caption. True on OK.
    bool Execute(TZelvoTab *tab);
    // The two halves of Execute, for callers that show the form themselves.
    void Load(const TZelvoTab *tab);
    void Apply(TZelvoTab *tab) const;

    QLabel *lbColor = nullptr;
    TColorPanel *ColorBox = nullptr;

protected:
    bool Usable(const TZelvoFile &item) const override;
    void placeControls() override;

private:
    bool fCanEditColor = true;
};
