#pragma once

#include "controls/icons/tcolor.h"
#include "foundation/itranslatable.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class TAeroButton;
class TAeroPanel;
class TConsole;
class TToolSplitter;
class TZelvoConsole;
class TZelvoDropTargetPanel;
class TZelvoFolder;

// The console tool's frame under a panel: a splitter on its top edge that resizes it, a header
// with the caption and a close button, and the console inside a drop-target panel. The shell
// starts once the frame has been shown. Giving the frame the focus gives it to the console.
// Main thread only.
class TZelvoConsoleToolFrame : public QWidget, public ITranslatable
{
    Q_OBJECT

public:
    static constexpr int HeaderHeight = 22;
    static constexpr int CloseButtonSize = 20;
    static constexpr int SplitterHeight = 4;

    explicit TZelvoConsoleToolFrame(QWidget *owner = nullptr);
    ~TZelvoConsoleToolFrame() override;

    TZelvoConsole *Tool() const { return fTool; }
    void SetTool(TZelvoConsole *tool) { fTool = tool; }
    // The folder named in the caption; empty: the plain caption.
    void SetFolderName(const QString &name);
    void SetBarColor(TColor color);

    TConsole *Console() const { return fConsole; }
    TAeroPanel *Header() const { return fHeader; }
    TAeroButton *CloseButton() const { return fCloseButton; }
    TToolSplitter *Splitter() const { return fSplitter; }
    TZelvoDropTargetPanel *DropTargetPanel() const { return fDropTargetPanel; }

    void Translate() override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void layoutControls();
    void dropFiles(TZelvoFolder *files);

    TZelvoConsole *fTool = nullptr;
    TToolSplitter *fSplitter = nullptr;
    TAeroPanel *fHeader = nullptr;
    TAeroButton *fCloseButton = nullptr;
    TZelvoDropTargetPanel *fDropTargetPanel = nullptr;
    TConsole *fConsole = nullptr;
    QString fFolderName;
    bool fStartQueued = false;
};
