#pragma once

#include "foundation/itranslatable.h"
#include "panel/tzelvopanel.h"
#include "panel/tzelvotool.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TAeroButton;
class TAeroPanel;
class TFilterFrame;
class TIndicator;
class TZelvoBrowse;
class TZelvoFolder;
class TZelvoSearchResult;
class TZelvoSearchSettings;
class TZelvoSearchTool;

// The search form docked under a panel. Three faces: the new-search form (criteria and Find),
// searching (header only: indicator, progress text, Stop) and finished (header only: result
// text, New search). Main thread only.
class TZelvoSearchToolFrame : public QWidget, public ITranslatable
{
    Q_OBJECT

public:
    static const QString HelpPage;

    explicit TZelvoSearchToolFrame(QWidget *parent = nullptr);
    ~TZelvoSearchToolFrame() override;

    TZelvoSearchTool *Tool = nullptr;

    QComboBox *SearchEdit() const { return fSearchEdit; }
    QLineEdit *ContainingEdit() const { return fContaining; }
    QLineEdit *NotContainingEdit() const { return fNotContaining; }
    QCheckBox *IncludeFolders() const { return fIncludeFolders; }
    QCheckBox *IncludeArchives() const { return fIncludeArchives; }
    QCheckBox *UseFilters() const { return fUseFilters; }
    QCheckBox *MatchCase() const { return fMatchCase; }
    QPushButton *StartButton() const { return fStartButton; }
    TAeroButton *StopButton() const { return fStopButton; }
    TAeroButton *NewSearchButton() const { return fNewSearchButton; }
    TAeroButton *CloseButton() const { return fCloseButton; }
    TAeroPanel *Header() const { return fHeader; }
    QLabel *Info() const { return fInfo; }
    QWidget *MainPanel() const { return fMainPanel; }
    TIndicator *Indicator() const { return fIndicator; }
    TZelvoBrowse *Browse() const { return fBrowse; }
    TFilterFrame *FilterFrame() const { return fFilterFrame; }

    // Height from the shown parts; the panel's dock follows.
    void FitHeight();
    // The filter panel is shown exactly while Use filters is ticked.
    void cbUseFiltersClick();
    void NewSearchButtonClick();
    void btnInfoButtonClick();
    void Translate() override;
    void ApplyColor(TColor value);

    // Opens a web address (tests record it instead; null: the browser).
    using TOpenURLHook = std::function<bool(const QString &url)>;
    static void SetOpenURLHook(TOpenURLHook hook);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QWidget *fSpacer = nullptr;
    TAeroPanel *fHeader = nullptr;
    TIndicator *fIndicator = nullptr;
    QLabel *fInfo = nullptr;
    TAeroButton *fCloseButton = nullptr;
    TAeroButton *fStopButton = nullptr;
    TAeroButton *fNewSearchButton = nullptr;
    QWidget *fMainPanel = nullptr;
    QLabel *fLabel1 = nullptr;
    QComboBox *fSearchEdit = nullptr;
    QPushButton *fStartButton = nullptr;
    QPushButton *fInfoButton = nullptr;
    QLabel *fLabel2 = nullptr;
    TZelvoBrowse *fBrowse = nullptr;
    QLabel *fLabel3 = nullptr;
    QLineEdit *fContaining = nullptr;
    QLabel *fLabel4 = nullptr;
    QLineEdit *fNotContaining = nullptr;
    QCheckBox *fIncludeFolders = nullptr;
    QCheckBox *fIncludeArchives = nullptr;
    QCheckBox *fUseFilters = nullptr;
    QCheckBox *fMatchCase = nullptr;
    QWidget *fPanel2 = nullptr;
    TFilterFrame *fFilterFrame = nullptr;
};

// The search tool: Find turns the panel into the search folder of a new search; the "?" of the
// path bar searches the panel's folder (SearchFor). Main thread only.
class TZelvoSearchTool : public TZelvoTool, public IZelvoSearchTool
{
    Q_OBJECT
    ZELVO_TOOL_CLASS(TZelvoSearchTool, TZelvoTool)

public:
    explicit TZelvoSearchTool(TZelvoToolHost *host);
    ~TZelvoSearchTool() override;

    static TZelvoToolOptions GetZelvoToolOptions();
    // A search folder or the stored searches.
    static bool IsFolderFrame(TZelvoFolder *folder);

    TZelvoSearchToolFrame *Frame() const { return fFrame.data(); }
    QWidget *GetFrame() const override;
    TToolFramePlacement GetPlacement() const override { return tfpBottom; }
    bool OpenFrame() override;
    bool QueryCloseFrame(bool closeWhenShown, bool cancel) override;
    void ItemFocused(TZelvoFile *item) override;
    void EnumerationFinished() override;
    void FolderChanged(TZelvoFolder *folder) override;
    void SetColor(TColor value) override;

    // The search of the panel's search folder, else of the focused stored search; null.
    std::shared_ptr<TZelvoSearchResult> ActiveSearchResult() const;
    // Stops the active search; with reset the new-search form follows.
    void Stop(bool reset);
    // Searches the panel's folder for text with subfolders, without archives, filters and
    // content texts.
    void SearchFor(const QString &text) override;
    // The form's criteria become a new search whose folder the panel shows. False when the form
    // refused (a content text too long).
    bool Find();
    // A new search of the form's folder with the form's criteria; null when there is no folder.
    TZelvoFolder *CreateSearchFolder();
    // Whether the form may be edited (false while the search shown runs).
    bool UpdateFrame(bool newSearch);
    void ShowSettings(const TZelvoSearchSettings *settings);
    void ShowForm(bool finished);
    void ShowSearching();
    void AddToHistory(const QString &text);

private:
    // Whether the panel shows a search folder.
    bool showsSearchFolder() const;
    bool showsStoredSearches() const;

    QPointer<TZelvoSearchToolFrame> fFrame; // owned through SetFrame
};

// The bar above the stored searches: Remove and Clear all. Main thread only.
class TZelvoSearchHelperToolFrame : public QWidget, public ITranslatable
{
    Q_OBJECT

public:
    explicit TZelvoSearchHelperToolFrame(QWidget *parent = nullptr);
    ~TZelvoSearchHelperToolFrame() override;

    TZelvoTool *Tool = nullptr;

    TAeroButton *RemoveButton() const { return fRemove; }
    TAeroButton *ClearAllButton() const { return fClearAll; }
    QLabel *Info() const { return fInfo; }
    TAeroPanel *Header() const { return fHeader; }

    void btnRemoveClick();
    void btnClearAllClick();
    void Translate() override;

private:
    TAeroPanel *fHeader = nullptr;
    TAeroButton *fCloseButton = nullptr;
    TAeroButton *fClearAll = nullptr;
    TAeroButton *fRemove = nullptr;
    QLabel *fInfo = nullptr;
};

class TZelvoSearchHelperTool : public TZelvoTool
{
    Q_OBJECT
    ZELVO_TOOL_CLASS(TZelvoSearchHelperTool, TZelvoTool)

public:
    explicit TZelvoSearchHelperTool(TZelvoToolHost *host);
    ~TZelvoSearchHelperTool() override;

    // The stored searches.
    static bool IsFolderFrame(TZelvoFolder *folder);

    TZelvoSearchHelperToolFrame *Frame() const { return fFrame.data(); }
    QWidget *GetFrame() const override;
    TToolFramePlacement GetPlacement() const override { return tfpTop; }
    bool OpenFrame() override;
    void FolderChanged(TZelvoFolder *folder) override;
    // Remove is enabled for a stored search that exists and is not running.
    void ItemFocused(TZelvoFile *item) override;
    void SetColor(TColor value) override;

private:
    QPointer<TZelvoSearchHelperToolFrame> fFrame;
};
