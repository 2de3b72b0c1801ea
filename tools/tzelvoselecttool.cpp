/*
 * Selects or deselects the items of a panel's list by mask and optional filter, using a bar that
 * the tool creates and docks under the list. The first Initialize fixes the mode from the key
 * pressed, and BeforeCloseFrame calls Apply unless the close is a cancel. Apply reads the bar,
 * stores its mask and filter for the next opening and then changes the selection. That stored pair
 * is shared by all instances, so a tool opened in another panel starts from it as well.
 */
#include "tools/tzelvoselecttool.h"

#include "controls/tzelvorollup.h"
#include "filesystem/tzelvofilter.h"
#include "foundation/languages.h"
#include "operations/ui/tfilterframe.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvopanels.h"
#include "tools/tzelvoselecttoolframe.h"

#include <QLineEdit>

#include <memory>

namespace zelvoselecttool {

// "No files match %s".
constexpr int kNoMatchText = 42961;

QString &lastMask()
{
    static QString mask;
    return mask;
}

std::unique_ptr<TZelvoFilter> &lastFilter()
{
    static std::unique_ptr<TZelvoFilter> filter;
    return filter;
}

} // namespace zelvoselecttool

using namespace zelvoselecttool;

TZelvoSelectTool::TZelvoSelectTool(TZelvoToolHost *host)
    : TZelvoTool(host)
{
    // No owner: the panel docks it; the tool frees it.
    fFrame = new TZelvoSelectToolFrame;
    fFrame->SetTool(this);
    fFrame->edtLocate()->setText(lastMask());
    // A stored filter exists only if the roll-up was open at the last Apply, so its presence also
    // decides whether the bar starts rolled open.
    if (const TZelvoFilter *filter = lastFilter().get()) {
        fFrame->FilterFrame1()->SetFilter(*filter);
        fFrame->SetFilterOpen(true);
    }
    SetFrame(fFrame);
}

TZelvoSelectTool::~TZelvoSelectTool() = default;

TZelvoToolOptions TZelvoSelectTool::GetZelvoToolOptions()
{
    TZelvoToolOptions options = TZelvoTool::GetZelvoToolOptions();
    options += {wtoFocusToolOnActivate, wtoCloseOnEscape};
    return options;
}

TZelvoSelectToolFrame *TZelvoSelectTool::Frame() const
{
    return fFrame.data();
}

QWidget *TZelvoSelectTool::GetFrame() const
{
    return fFrame.data();
}

TToolFramePlacement TZelvoSelectTool::GetPlacement() const
{
    return tfpBottom;
}

bool TZelvoSelectTool::OpenFrame()
{
    TZelvoTool::OpenFrame();
    return true;
}

bool TZelvoSelectTool::BeforeCloseFrame(bool cancel)
{
    if (!cancel)
        Apply();
    return true;
}

void TZelvoSelectTool::SetColor(TColor value)
{
    TZelvoTool::SetColor(value);
    if (fFrame)
        fFrame->SetBarColor(value);
}

void TZelvoSelectTool::Initialize(int keyCode)
{
    if (!fFrame)
        return;
    if (fCharCode == 0) {
        // Set before Translate, which asks CharCode for the mode when it picks the texts.
        fCharCode = keyCode;
        // The caption and the button by the mode, and the field placed after them.
        fFrame->Translate();
        // The whole mask selected: the first key typed starts a new one instead of adding to
        // the last (which then matches nothing).
        fFrame->edtLocate()->selectAll();
    } else if (keyCode == fCharCode) {
        fFrame->SetFilterOpen(true);
    }
}

void TZelvoSelectTool::Apply()
{
    if (!fFrame)
        return;
    TZelvoFilter filter;
    if (fFrame->FilterOpen()) {
        filter.Assign(fFrame->FilterFrame1()->Filter());
        // Stored before the masks are put into filter, so the mask just typed is remembered only
        // through lastMask.
        lastFilter() = std::make_unique<TZelvoFilter>();
        lastFilter()->Assign(filter);
    } else {
        lastFilter().reset();
    }
    const QString mask = fFrame->edtLocate()->text();
    filter.SetIncludeFiles(mask);
    filter.SetIncludeFolders(mask);
    lastMask() = mask;
    // After Esc the code is 0: mask and filter are stored by now, and the selection stays as it
    // was.
    if (fCharCode != TZelvoPanel::KeySelect && fCharCode != TZelvoPanel::KeyDeselect)
        return;
    auto *list = dynamic_cast<TZelvoListView *>(ListView());
    if (!list)
        return;
    if (list->Model().SelectFiles(filter, fCharCode == TZelvoPanel::KeySelect ? 1 : 0) > 0)
        return;
    // Said once the bar has gone: the message box's own loop must not run inside the closing.
    QMetaObject::invokeMethod(
        list,
        [list, mask] {
            // The list is the context of the queued call, so the message is dropped if the list is
            // destroyed first. The mask is captured by value because the edit may be gone by then.
            TZelvoPanel::ShowInfoMessage(FormatLangArg(GetLangText(kNoMatchText), mask), list);
        },
        Qt::QueuedConnection);
}

QString TZelvoSelectTool::LastMask()
{
    return lastMask();
}

const TZelvoFilter *TZelvoSelectTool::LastFilter()
{
    return lastFilter().get();
}

void TZelvoSelectTool::ForgetLastUse()
{
    lastMask().clear();
    lastFilter().reset();
}

void RegisterSelectTool()
{
    TZelvoPanels::RegisterToolClass(ZelvoToolClass<TZelvoSelectTool>());
}

void UnregisterSelectTool()
{
    TZelvoPanels::UnregisterToolClass(ZelvoToolClass<TZelvoSelectTool>());
    // Without this the function-local static would hold the filter object until static
    // destruction, after main has returned.
    TZelvoSelectTool::ForgetLastUse();
}
