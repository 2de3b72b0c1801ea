/*
 * Fills a frame with the big-file panel and ties a find box to it. The box's text goes to the
 * panel's StartFind, and the panel's FindDone ends the waiting state in the box. Focus and keys
 * given to the frame go on to the panel.
 */
#include "viewers/tbfvframe.h"

#include "viewers/tbigfileviewerpanel.h"
#include "viewers/tviewerfindbox.h"

#include <QKeyEvent>
#include <QVBoxLayout>

TBFVFrame::TBFVFrame(QWidget *parent)
    : TViewerFrame(parent)
{
    setObjectName(QStringLiteral("BFVFrame"));
    resize(320, 240);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    fBFV = new TBigFileViewerPanel(this);
    fBFV->setObjectName(QStringLiteral("BFV"));
    layout->addWidget(fBFV);
    setFocusProxy(fBFV);
}

TBFVFrame::~TBFVFrame() = default;

bool TBFVFrame::FrameKeyDown(QKeyEvent *event)
{
    return fBFV->HandleKey(event);
}

QDialog *TBFVFrame::FindDialog1() const
{
    return fFindDialog1;
}

void TBFVFrame::ShowFindDialog()
{
    // Made on first use and then kept, so the signals are connected once per box.
    if (!fFindDialog1) {
        auto *box = new TViewerFindBox(this);
        // The search runs on a worker; the button waits for its answer.
        connect(box, &TViewerFindBox::FindNext, this, [this, box](const QString &text) {
            if (fBFV->StartFind(text))
                box->SetSearching(true);
        });
        connect(fBFV, &TBigFileViewerPanel::FindDone, box, [box] { box->SetSearching(false); });
        fFindDialog1 = box;
    }
    fFindDialog1->Open();
}
