#pragma once

#include "foundation/itranslatable.h"
#include "panel/tzelvotool.h"

#include <QPointer>
#include <QWidget>

class QCheckBox;
class TAeroButton;
class TZelvoRollUp;
class TZelvoVirtualFolderTool;

// The frame under a library's list: a header with the library's name and a close button, and the
// box that shows the library's entries or the contents of its folders.
class TZelvoVirtualFolderToolFrame : public QWidget, public ITranslatable
{
    Q_OBJECT

public:
    explicit TZelvoVirtualFolderToolFrame(QWidget *parent = nullptr);
    ~TZelvoVirtualFolderToolFrame() override;

    TZelvoVirtualFolderTool *Tool = nullptr;

    QWidget *Spacer() const { return fSpacer; }
    TZelvoRollUp *Header() const { return fHeader; }
    TAeroButton *CloseButton() const { return fCloseButton; }
    QCheckBox *DisplayAsLibraryBox() const { return fDisplayAsLibrary; }

    void Translate() override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutControls();

    QWidget *fSpacer = nullptr;
    TZelvoRollUp *fHeader = nullptr;
    TAeroButton *fCloseButton = nullptr;
    QCheckBox *fDisplayAsLibrary = nullptr;
};

// Opens by itself under a panel that lists a library and closes when the panel shows anything
// else (or by its close button). Stores no state. Main thread.
class TZelvoVirtualFolderTool : public TZelvoTool
{
    Q_OBJECT
    ZELVO_TOOL_CLASS(TZelvoVirtualFolderTool, TZelvoTool)

public:
    explicit TZelvoVirtualFolderTool(TZelvoToolHost *host);
    ~TZelvoVirtualFolderTool() override;

    // A library's folder brings the tool up.
    static bool IsFolderFrame(TZelvoFolder *folder);

    TZelvoVirtualFolderToolFrame *Frame() const { return fFrame.data(); }
    QWidget *GetFrame() const override;
    void FolderChanged(TZelvoFolder *folder) override;
    void SetColor(TColor value) override;
    bool OpenFrame() override;
    TToolFramePlacement GetPlacement() const override { return tfpBottom; }

    // Shows the panel's library: its name and its mode.
    void UpdateFrame();
    // Stores the mode in the panel's library and lists it again.
    void ApplyDisplayAsLibrary(bool checked);

private:
    QPointer<TZelvoVirtualFolderToolFrame> fFrame;
};

void RegisterVirtualFolderTool();
void UnregisterVirtualFolderTool();
