#pragma once

#include "panel/tzelvopanel.h"
#include "panel/tzelvotool.h"

#include <QPointer>

class TZelvoDriveSelectToolFrame;
class TZelvoFile;

// The drive chooser: a small window floating over a panel's list that shows the volumes of
// "Shell:/Computer" and the owner's extra entries as large icons. A click, Return or a letter
// opens the chosen volume in the panel at the folder last shown on it (else its root); Esc, or
// the focus going back to the list while the pointer is outside the chooser, closes it.
// Main thread only.
class TZelvoDriveSelectTool : public TZelvoTool, public IZelvoDriveSelectTool
{
    Q_OBJECT
    ZELVO_TOOL_CLASS(TZelvoDriveSelectTool, TZelvoTool)

public:
    static constexpr int Margin = 30;

    explicit TZelvoDriveSelectTool(TZelvoToolHost *host);
    ~TZelvoDriveSelectTool() override;

    static TZelvoToolOptions GetZelvoToolOptions();

    TZelvoDriveSelectToolFrame *Frame() const;
    QWidget *GetFrame() const override;
    TToolFramePlacement GetPlacement() const override;
    // 30 pixels in from the list's left, top and right; the frame keeps its height.
    void Resize(QWidget *clientControl) override;
    // Lists the entries.
    bool OpenFrame() override;

    const TZelvoGetCustomDrive &OnGetCustomDrive() const { return fOnGetCustomDrive; }
    void SetOnGetCustomDrive(TZelvoGetCustomDrive handler) override;

    // Opens the entry in the panel's list and closes: a volume at DriveOpenFolder's folder, an
    // extra entry as it is.
    void ChooseDrive(const TZelvoFile *item);

private:
    QPointer<TZelvoDriveSelectToolFrame> fFrame; // owned through SetFrame
    TZelvoGetCustomDrive fOnGetCustomDrive;
};

// Registers the tool with the panels' tool classes and withdraws it.
void RegisterDriveSelectTool();
void UnregisterDriveSelectTool();
