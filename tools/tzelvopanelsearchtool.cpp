/*
 * Carries the type-ahead search between a panel's list and the search bar: the list model does the
 * matching, the frame holds the text, and this class passes values between them. The first
 * character, the keys and edits in the field, a folder change and the end of a listing all go
 * through Locate, while closing clears the search directly in the model. The current mode lives in
 * the model, and the matching-only choice is held both by the frame's button and by the model.
 */
#include "tools/tzelvopanelsearchtool.h"

#include "foundation/languages.h"
#include "foundation/ttreefilernode.h"
#include "foundation/tzelvosettings.h"
#include "panel/tzelvolistview.h"
#include "tools/tzelvopanelsearchtoolframe.h"

#include <QLineEdit>

namespace {

const QString kPanelSearchNode = QStringLiteral("PanelSearch");
const QString kPanelSearchRequireEnter = QStringLiteral("RequireEnter");
const QString kPanelSearchDefaultMode = QStringLiteral("DefaultMode");

TEasyItemMatch panelSearchOtherMode(TEasyItemMatch mode)
{
    return mode == qmFree ? qmFirst : qmFree;
}

} // namespace

TZelvoPanelSearchTool::TZelvoPanelSearchTool(TZelvoToolHost *host)
    : TZelvoTool(host)
{
    fFrame = new TZelvoPanelSearchToolFrame();
    fFrame->SetTool(this);
    SetFrame(fFrame);
}

TZelvoPanelSearchTool::~TZelvoPanelSearchTool()
{
    // The pointer is a QPointer and turns null once the widget is destroyed, so a frame that is
    // already gone is not deleted twice.
    delete fFrame.data();
}

TZelvoToolOptions TZelvoPanelSearchTool::GetZelvoToolOptions()
{
    return TZelvoTool::GetZelvoToolOptions()
           + TZelvoToolOptions{wtoNoProcessMessages, wtoFocusToolOnActivate, wtoCloseOnEscape};
}

TZelvoPanelSearchToolFrame *TZelvoPanelSearchTool::Frame() const
{
    return fFrame;
}

TZelvoListView *TZelvoPanelSearchTool::List() const
{
    return qobject_cast<TZelvoListView *>(ListView());
}

void TZelvoPanelSearchTool::Initialize(const QString &firstChar, bool shift)
{
    TZelvoSettings &settings = ZelvoSettings();
    if (settings.GetNodeExists(kPanelSearchNode)) {
        TTreeFilerNode *node = settings.GetNodeByName(kPanelSearchNode);
        fRequireEnter = node->ReadBool(kPanelSearchRequireEnter, true);
        // Any stored number other than 0 or 1 leaves the mode as it was, which is qmFirst until an
        // earlier start has set another.
        switch (node->ReadInteger(kPanelSearchDefaultMode, 0)) {
        case 0:
            fDefaultMode = qmFirst;
            break;
        case 1:
            fDefaultMode = qmFree;
            break;
        default:
            break;
        }
    } else {
        fRequireEnter = true;
        fDefaultMode = qmFirst;
    }
    // Shift swaps the mode for this search only: a default of qmFirst searches in qmFree and the
    // reverse, while fDefaultMode stays as read.
    const TEasyItemMatch mode = shift ? panelSearchOtherMode(fDefaultMode) : fDefaultMode;
    const QString typed = firstChar.toLower();
    if (!fFrame || !Locate(typed, true, mode))
        return;
    QLineEdit *edit = fFrame->edtLocate();
    // setText does not emit textEdited, so the search just done is not run a second time.
    edit->setText(typed);
    edit->setCursorPosition(int(typed.size()));
    edit->setFocus(Qt::OtherFocusReason);
}

bool TZelvoPanelSearchTool::Locate(const QString &searchText, bool highlight, TEasyItemMatch mode)
{
    TZelvoListView *list = List();
    if (!list)
        return false;
    TZelvoListModel &model = list->Model();
    if (mode == qmNone)
        mode = model.QuickSearchTextMode();
    // A list that never searched has no mode of its own yet.
    if (mode == qmNone)
        mode = fDefaultMode;
    // Checked before the marks are touched, since typeCharacter keeps a refused character out of
    // the field and the old marks must still fit the old text.
    if (!model.QuickSearchCheck(searchText, mode))
        return false;
    const bool matchingOnly = fFrame ? fFrame->ShowMatchingOnly() : model.ShowMatchingOnly();
    const bool found = model.SearchPanel(searchText, mode, matchingOnly);
    if (found && highlight && !searchText.isEmpty())
        list->HighlightMatch();
    UpdateCounter();
    return found;
}

void TZelvoPanelSearchTool::UpdateCounter()
{
    TZelvoListView *list = List();
    if (!list || !fFrame)
        return;
    int index = 0;
    int count = 0;
    list->Model().GetMatchingCount(list->ItemIndex(), index, count);
    fFrame->SetCounter(index, count);
    if (TZelvoPanel *panel = Panel())
        panel->UpdateSelectionStatus();
}

bool TZelvoPanelSearchTool::ShowMatchingOnly() const
{
    return fFrame && fFrame->ShowMatchingOnly();
}

void TZelvoPanelSearchTool::SetShowMatchingOnly(bool value)
{
    if (fFrame)
        fFrame->SetShowMatchingOnly(value);
    // Both sides must change together: Locate reads the frame's button, OpenFrame reads the model.
    if (TZelvoListView *list = List())
        list->Model().SetShowMatchingOnly(value);
}

QWidget *TZelvoPanelSearchTool::GetFrame() const
{
    return fFrame;
}

TToolFramePlacement TZelvoPanelSearchTool::GetPlacement() const
{
    return tfpBottom;
}

bool TZelvoPanelSearchTool::OpenFrame()
{
    TZelvoTool::OpenFrame();
    if (fFrame) {
        if (TZelvoListView *list = List())
            fFrame->SetShowMatchingOnly(list->Model().ShowMatchingOnly());
        fFrame->SetBarColor(Color());
    }
    return true;
}

void TZelvoPanelSearchTool::FolderChanged(TZelvoFolder *folder)
{
    TZelvoTool::FolderChanged(folder);
    // The new items are searched in the list's current mode; without highlight, the focus is not
    // moved to a match.
    if (fFrame)
        Locate(fFrame->edtLocate()->text(), false, qmNone);
}

void TZelvoPanelSearchTool::EnumerationFinished()
{
    TZelvoTool::EnumerationFinished();
    if (fFrame && !fFrame->edtLocate()->text().isEmpty())
        Locate(fFrame->edtLocate()->text(), false, qmNone);
}

bool TZelvoPanelSearchTool::BeforeCloseFrame(bool cancel)
{
    TZelvoTool::BeforeCloseFrame(cancel);
    TZelvoListView *list = List();
    if (!list)
        return true;
    TZelvoListModel &model = list->Model();
    // Goes past Locate, which would pass on the button's matching-only state; here the empty text
    // has to be searched with hiding off.
    const bool result = model.SearchPanel(QString(), model.QuickSearchTextMode(), false);
    if (TZelvoPanel *panel = Panel())
        panel->UpdateSelectionStatus();
    return result;
}

void TZelvoPanelSearchTool::SetColor(TColor value)
{
    TZelvoTool::SetColor(value);
    if (fFrame)
        fFrame->SetBarColor(value);
}

void RegisterPanelSearchTool()
{
    RegisterToolClass(ZelvoToolClass<TZelvoPanelSearchTool>());
}

void UnregisterPanelSearchTool()
{
    UnregisterToolClass(ZelvoToolClass<TZelvoPanelSearchTool>());
}
