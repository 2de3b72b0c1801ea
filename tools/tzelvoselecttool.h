#pragma once

#include "panel/tzelvopanel.h"
#include "panel/tzelvotool.h"

#include <QPointer>

class TZelvoFilter;
class TZelvoSelectToolFrame;

// The selection tool: a bar under a panel's list that selects (numeric-pad plus) or deselects
// (numeric-pad minus) every item matching a mask, optionally narrowed by a full filter. The mask
// and the filter used last are offered again until the program ends (ForgetLastUse at module
// clean-up). Masks match regardless of case. Main thread only.
class TZelvoSelectTool : public TZelvoTool, public IZelvoSelectTool
{
    Q_OBJECT
    ZELVO_TOOL_CLASS(TZelvoSelectTool, TZelvoTool)

public:
    explicit TZelvoSelectTool(TZelvoToolHost *host);
    ~TZelvoSelectTool() override;

    static TZelvoToolOptions GetZelvoToolOptions();

    TZelvoSelectToolFrame *Frame() const;
    QWidget *GetFrame() const override;
    TToolFramePlacement GetPlacement() const override;
    bool OpenFrame() override;
    // Unless cancel: Apply.
    bool BeforeCloseFrame(bool cancel) override;
    void SetColor(TColor value) override;

    // The key that opened the tool fixes the mode (the caption and the button) and selects the
    // whole mask for overtyping; the same key again rolls the filter open; another changes
    // nothing.
    void Initialize(int keyCode) override;
    // TZelvoPanel::KeySelect, KeyDeselect, or 0 (none yet, or cancelled with Esc).
    int CharCode() const { return fCharCode; }
    void SetCharCode(int value) { fCharCode = value; }

    // Remembers the mask and the filter state and, in either mode, selects or deselects every
    // item of the list that the mask (as include mask for files and folders) and the rolled-open
    // filter accept; other items keep their selection. When no item matches, the user is told
    // (after this returns).
    void Apply();

    // What the next opening offers: the last mask (empty at first) and the last filter (null
    // when the filter was rolled shut).
    static QString LastMask();
    static const TZelvoFilter *LastFilter();
    static void ForgetLastUse();

private:
    QPointer<TZelvoSelectToolFrame> fFrame; // owned through SetFrame
    int fCharCode = 0;
};

// Registers the tool with the panels' tool classes and withdraws it (forgetting the last use).
void RegisterSelectTool();
void UnregisterSelectTool();
