#pragma once

#include "viewers/tviewerframe.h"

#include <QPointer>

class QDialog;
class TBigFileViewerPanel;
class TViewerFindBox;

// The big-file viewer's frame: the panel BFV filling it and the find box FindDialog1, a window of
// its own (Escape there closes only it) whose Find starts the panel's search for its text. Keys
// the host window hands over scroll the panel. Main thread only.
class TBFVFrame : public TViewerFrame
{
    Q_OBJECT

public:
    explicit TBFVFrame(QWidget *parent = nullptr);
    ~TBFVFrame() override;

    TBigFileViewerPanel *BFV() const { return fBFV; }
    // Shows the find box, raised, with the focus in its text.
    void ShowFindDialog();
    // The find box once made, else nullptr.
    QDialog *FindDialog1() const;

    bool FrameKeyDown(QKeyEvent *event) override;

private:
    TBigFileViewerPanel *fBFV = nullptr;
    QPointer<TViewerFindBox> fFindDialog1;
};
