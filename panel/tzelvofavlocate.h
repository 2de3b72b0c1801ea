#pragma once

#include "foundation/itranslatable.h"
#include "panel/tzelvofavs.h"
#include "panel/tzelvotool.h"

#include <QPointer>
#include <QWidget>

class QKeyEvent;
class QLineEdit;
class TAeroButton;
class TAeroPanel;
class TFavLocateDropDownFrame;
class TZelvoFavLocate;

// The quick-locate tool's frame: a caption bar "Quick access" holding the search edit, a tags
// button and the close button. Every change of the text searches the quick-locate index and shows
// the ranked folders in a drop-down under the edit; choosing one opens it in the tool's panel and
// closes the tool. The drop-down frame is made at the first typed character and kept (by QPointer:
// a drop-down whose host goes takes its frame along) while this frame lives. Main thread only.
class TZelvoFavLocateFrame : public QWidget, public ITranslatable
{
    Q_OBJECT

public:
    static constexpr int FrameWidth = 451;
    static constexpr int FrameHeight = 26;
    static constexpr int CaptionHeight = 25;
    static constexpr int ButtonWidth = 22;
    static constexpr int ButtonHeight = 23;

    explicit TZelvoFavLocateFrame(QWidget *owner = nullptr);
    ~TZelvoFavLocateFrame() override;

    TAeroPanel *AeroPanel2() const { return fAeroPanel2; }
    TAeroButton *CloseButton() const { return fCloseButton; }
    QLineEdit *edSearch() const { return fEdSearch; }
    QWidget *pnSearch() const { return fPnSearch; }
    TAeroButton *btnTags() const { return fBtnTags; }

    TZelvoFavLocate *Tool() const { return fTool; }
    void SetTool(TZelvoFavLocate *value) { fTool = value; }
    // The last search's results (entries of the index, not owned).
    const TZelvoFavItemList &List() const { return fList; }
    TFavLocateDropDownFrame *DropDownFrame() const { return fDropDownFrame.data(); }
    bool DropDownFrameShown() const { return fDropDownFrameShown; }

    // Searches the index for the edit's text and shows the results in the drop-down.
    void Locate();
    // The user's choice in the drop-down: kind 0 opens the entry, 1 goes back to the edit, 2
    // cancels.
    void OnDropDownAction(QObject *sender, TZelvoFavItem *item, int kind);
    // Closes a shown drop-down, then the tool.
    void Close();
    void SetFocus();
    void StartUpdate();
    void StopUpdate();
    void CloseDropDown();

    void Translate() override {}

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // True when the key was consumed.
    bool edSearchKeyDown(QKeyEvent *event);
    void edSearchExit();
    void closeTool();

    TAeroPanel *fAeroPanel2 = nullptr;
    TAeroButton *fCloseButton = nullptr;
    QLineEdit *fEdSearch = nullptr;
    QWidget *fPnSearch = nullptr;
    TAeroButton *fBtnTags = nullptr;
    TZelvoFavLocate *fTool = nullptr;
    TZelvoFavItemList fList;
    QPointer<TFavLocateDropDownFrame> fDropDownFrame;
    bool fDropDownFrameShown = false;
};

// The quick-locate tool: a search edit across the top of a panel (tfpTop) that opens a folder of
// the quick-locate index in the panel. Stores nothing in the panel's tool state. Main thread only.
class TZelvoFavLocate : public TZelvoTool
{
    Q_OBJECT
    ZELVO_TOOL_CLASS(TZelvoFavLocate, TZelvoTool)

public:
    explicit TZelvoFavLocate(TZelvoToolHost *host);
    ~TZelvoFavLocate() override;

    static TZelvoToolOptions GetZelvoToolOptions();

    TZelvoFavLocateFrame *Frame() const { return fFrame.data(); }

    void SetColor(TColor value) override;
    bool WriteToFiler(TTreeFilerNode &filer) override;
    bool ReadFromFiler(TTreeFilerNode &filer) override;
    bool OpenFrame() override;
    TToolFramePlacement GetPlacement() const override;

    // Focuses the edit with the caret at the start and nothing selected.
    void Initialize();

private:
    QPointer<TZelvoFavLocateFrame> fFrame; // owned through SetFrame
};

// Registers the quick-locate tool with the panels' tool classes (after the file search, in the
// module order) and withdraws it.
void RegisterFavLocateTool();
void UnregisterFavLocateTool();
