#pragma once

#include "controls/tzelvorollup.h"
#include "foundation/itranslatable.h"

#include <QWidget>

#include <memory>

class QKeyEvent;
class TAeroPanel;
class TZelvoViewer;

// The top-level window that shows one viewer's frame under a strip of up to 21 command buttons.
// It owns the viewer (fClientViewer) and, through it, the frame. It has no parent (a task-bar
// entry of its own) and is deleted when it closes. Its size follows the frame's alignment and
// the registry's remembered rectangle (relative to the main window), which it writes back when
// it closes, except for an edge it had to move in (fFrameBoundIgnore).
//
// Keys: one event filter sees every key pressed anywhere in the window. Escape closes it; any
// other key goes once to the frame's FrameKeyDown (under fPreviewLock) and, unless the frame used
// it, on to the focused control. Main thread only.
class TViewerForm : public QWidget, public ITranslatable
{
    Q_OBJECT

public:
    // The most command buttons a frame gets.
    static constexpr int kMaxCommands = 21;
    static constexpr int kButtonWidth = 75;
    static constexpr int kDesignClientWidth = 879;
    static constexpr int kDesignClientHeight = 550;

    // Builds the window around viewer's frame, shows it raised and active with the focus in the
    // frame, and answers it; null when the viewer makes no frame (the viewer is then freed;
    // cancelled, when given, tells whether the user cancelled the frame's loading or was told
    // why already; failure, when given, gets the viewer's reason for making none).
    static TViewerForm *Build(std::unique_ptr<TZelvoViewer> viewer,
                              bool editMode,
                              bool *cancelled = nullptr,
                              QString *failure = nullptr);

    ~TViewerForm() override;

    void Translate() override;

    TAeroPanel *AeroPanel1() const { return fAeroPanel1; }
    TZelvoViewer *ClientViewer() const { return fClientViewer.get(); }
    QWidget *Frame() const { return fFrame; }
    TAlign OriginalAlign() const { return fOriginalAlign; }

    struct TFrameBoundIgnore
    {
        qint32 Left = 0;
        qint32 Top = 0;
        qint32 Right = 0;
        qint32 Bottom = 0;
    };
    TFrameBoundIgnore FrameBoundIgnore() const { return fFrameBoundIgnore; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    TViewerForm();

    // The strip on top, the frame below it by the frame's alignment.
    void placeChildren();
    // The focus into the frame: the frame, its focus proxy or its first control that takes it.
    void focusFrame();
    // Hands key to the frame once; true when the frame used it.
    bool previewKey(QKeyEvent *key);
    void writeBounds();

    TAeroPanel *fAeroPanel1 = nullptr;
    std::unique_ptr<TZelvoViewer> fClientViewer;
    QWidget *fFrame = nullptr;
    bool fPreviewLock = false;
    TAlign fOriginalAlign = alClient;
    TFrameBoundIgnore fFrameBoundIgnore;
    // The frame's AutoSize: the window follows the frame's size.
    bool fAutoSize = false;
    // The rectangle is written once, at the first close.
    bool fClosed = false;
};
