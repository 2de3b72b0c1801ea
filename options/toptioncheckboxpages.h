/*
 * Declares the settings pages whose Options button shows a frame of plain controls: file panels,
 * search, start folders, the editor and favourites. Each page pairs with a frame widget that holds
 * its controls as public members, and overrides the load and save calls that carry values between
 * a settings tree node and those controls. The shared base knows the frame only as a QWidget,
 * which is enough for button handling and change reporting, while each page keeps a second pointer
 * with the concrete type. Those page pointers start as null, so a page can exist before its
 * controls do.
 */
#pragma once

#include "options/toptionspages.h"

#include <QWidget>

// Forward declarations are enough because the classes appear here only as pointers; a source file
// that touches the controls must include their headers itself.
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TZelvoFavoritesFrame;

// Base of the pages whose Options button shows a frame of plain controls. Reset restores the
// page's defaults and reports them as the page's change.
class TOptionCheckBoxFramePage : public TOptionsPagesItem
{
    Q_OBJECT
public:
    explicit TOptionCheckBoxFramePage(TOptionsPagesMain *owner, bool applyOnChange);
    // The value selects the header buttons: 5 gives Options and Reset, while TOptionPagesFavorites
    // returns 1 to go without Reset.
    int GetButtons() override { return 5; }
    void ButtonClicked(int button) override;
    // Starts as null, so a caller that may run before the controls exist has to test the result.
    QWidget *FrameWidget() const { return fFrameWidget; }
    // A user's change: reported as the page's table says, never while loading.
    void ReportChange();

protected:
    void SetFrame(QWidget *frame);
    // Fills the frame from an empty tree: the table's defaults.
    virtual void ResetDefaults();
    // Empty here, so a page with no texts in its frame needs no override. The pages below override
    // it because only they know their frame's real type.
    virtual void TranslateFrame() {}
    QString FrameSearchText() const;

private:
    QWidget *fFrameWidget = nullptr;
    // Has no initialiser, unlike fFrameWidget, so the constructor must set it before anything
    // reads it.
    bool fApplyOnChange;
};

// A folder field with a button that opens the folder chooser.
class TDirectoryEdit : public QWidget
{
    Q_OBJECT
public:
    explicit TDirectoryEdit(QWidget *parent);
    QString Text() const;
    void SetText(const QString &value);
    QLineEdit *Edit() const { return fEdit; }
    QPushButton *Button() const { return fButton; }

Q_SIGNALS:
    // Carries no value; a listener reads the new folder through Text().
    void Changed();

private:
    // Neither pointer has an initialiser, so the constructor must create both children before an
    // accessor is used.
    QLineEdit *fEdit;
    QPushButton *fButton;
};

// The controls are public so the page can read and write them directly. None of the pointers has a
// default value, so the constructor has to create every control.
class TOptionPanelFrame : public QWidget
{
    Q_OBJECT
public:
    explicit TOptionPanelFrame(QWidget *parent);
    void Translate();

    QLabel *Label2;
    QCheckBox *cbShowHiddenFiles;
    QCheckBox *cbSingleClickNavigation;
    QCheckBox *cbFullRowSelect;
    QCheckBox *cbShowHotTrackRect;
    QLabel *Label5;
    QLabel *Label1;
    QComboBox *cbAutoSizeFileName;
    QCheckBox *cbAutoSizeAdditionalColumns;
    QCheckBox *cbAlwaysShowExtendedContextMenu;
    QCheckBox *cbSelectFilesOnDiskCompare;
    QCheckBox *cbLegacyCopyFilesAsText;
    QLabel *Label3;
    QComboBox *cbToolbarIconSize;
    QCheckBox *cbCenterEllipsis;
    QString SearchText;
};

// How the file lists behave.
class TOptionPanelsPage : public TOptionCheckBoxFramePage
{
    Q_OBJECT
public:
    explicit TOptionPanelsPage(TOptionsPagesMain *owner);
    void CreateControls() override;
    void RefreshTexts() override;
    QString GetSearchText() override;
    // storeOption tells which kind of store the tree is, and one override serves all kinds, so it
    // has to be tested before the controls are touched.
    void LoadFromFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption) override;
    void SaveToFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption) override;
    TOptionPanelFrame *Frame() const { return fFrame; }

protected:
    void TranslateFrame() override;

private:
    // Null until the frame is created; code that can run earlier, such as a text refresh, has to
    // test it.
    TOptionPanelFrame *fFrame = nullptr;
};

class TOptionSearchFrame : public QWidget
{
    Q_OBJECT
public:
    explicit TOptionSearchFrame(QWidget *parent);
    void Translate();

    QCheckBox *cbShowPathInSeachResults;
    QCheckBox *cbDefaultIncludeFolders;
    QCheckBox *cbDefaultIncludeArchives;
};

// The file search's defaults.
class TOptionSearchPage : public TOptionCheckBoxFramePage
{
    Q_OBJECT
public:
    explicit TOptionSearchPage(TOptionsPagesMain *owner);
    void CreateControls() override;
    void RefreshTexts() override;
    QString GetSearchText() override;
    void LoadFromFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption) override;
    void SaveToFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption) override;
    TOptionSearchFrame *Frame() const { return fFrame; }

protected:
    void TranslateFrame() override;

private:
    TOptionSearchFrame *fFrame = nullptr;
};

// Each side has its own check box and folder field, so one panel can have a fixed start folder
// while the other has none.
class TOptionStartupExFrame : public QWidget
{
    Q_OBJECT
public:
    explicit TOptionStartupExFrame(QWidget *parent);
    void Translate();

    QCheckBox *cbFixStartupLeft;
    TDirectoryEdit *deLeftPanelFolder;
    QCheckBox *cbFixStartupRight;
    TDirectoryEdit *deRightPanelFolder;
};

// The folders the panels start in.
class TOptionStartupExPage : public TOptionCheckBoxFramePage
{
    Q_OBJECT
public:
    explicit TOptionStartupExPage(TOptionsPagesMain *owner);
    void CreateControls() override;
    void RefreshTexts() override;
    QString GetSearchText() override;
    void LoadFromFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption) override;
    void SaveToFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption) override;
    TOptionStartupExFrame *Frame() const { return fFrame; }

protected:
    void TranslateFrame() override;

private:
    TOptionStartupExFrame *fFrame = nullptr;
};

class TOptionPagesEditorFrame : public QWidget
{
    Q_OBJECT
public:
    explicit TOptionPagesEditorFrame(QWidget *parent);
    void Translate();
    // The path field and its button follow the box.
    void cbUseExternalEditorClick();
    void btnBrowseExternalEditorClick();

    QLabel *Label3;
    QCheckBox *cbEscapeMinimize;
    QCheckBox *cbUseExternalEditor;
    QLineEdit *edExternalEditor;
    QPushButton *btnBrowseExternalEditor;
    QCheckBox *cbRenderHTML;
    // A back pointer, not an owner. It is null until set from outside, so code that reports a
    // change through it must test it first.
    TOptionCheckBoxFramePage *Page = nullptr;
};

// The editor's options and an external editor that F4 starts instead.
class TOptionPagesEditor : public TOptionCheckBoxFramePage
{
    Q_OBJECT
public:
    explicit TOptionPagesEditor(TOptionsPagesMain *owner);
    // This page and the favourites page do not override GetSearchText, so a search gets whatever
    // their base classes return.
    void CreateControls() override;
    void RefreshTexts() override;
    void LoadFromFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption) override;
    void SaveToFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption) override;
    TOptionPagesEditorFrame *Frame() const { return fFrame; }

protected:
    void TranslateFrame() override;

private:
    TOptionPagesEditorFrame *fFrame = nullptr;
};

class TOptionPagesFavoritesFrame : public QWidget
{
    Q_OBJECT
public:
    explicit TOptionPagesFavoritesFrame(QWidget *parent);
    ~TOptionPagesFavoritesFrame() override;
    void Translate();

    QLabel *Label1;
    QWidget *Panel1;
    // The type is only forward-declared in this header, so code that calls or deletes the tree
    // needs its full definition.
    TZelvoFavoritesFrame *Tree;
    QCheckBox *cbFavoriteFullButton;
};

// Which favourites roots and folders show. No Reset: the tree has no defaults of its own.
class TOptionPagesFavorites : public TOptionCheckBoxFramePage
{
    Q_OBJECT
public:
    explicit TOptionPagesFavorites(TOptionsPagesMain *owner);
    // Leaves out the Reset button that the base's value of 5 includes, so no button on this page
    // leads to a reset.
    int GetButtons() override { return 1; }
    void CreateControls() override;
    void RefreshTexts() override;
    void LoadFromFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption) override;
    void SaveToFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption) override;
    TOptionPagesFavoritesFrame *Frame() const { return fFrame; }

protected:
    void TranslateFrame() override;

private:
    TOptionPagesFavoritesFrame *fFrame = nullptr;
};
