#include "viewers/tbfvframe.h"

#include "viewers/tbigfileviewerpanel.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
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

void TBFVFrame::ShowFindDialog()
{
    if (!fFindDialog1) {
        // A window of its own over the viewer, like the desktop's find box: no options.
        auto *box = new QDialog(this, Qt::Dialog);
        box->setObjectName(QStringLiteral("FindDialog1"));
        box->setWindowTitle(QStringLiteral("Find"));
        auto *row = new QHBoxLayout;
        row->addWidget(new QLabel(QStringLiteral("Find what:"), box));
        fFindText = new QLineEdit(box);
        row->addWidget(fFindText);
        fFindButton = new QPushButton(QStringLiteral("Find Next"), box);
        fFindButton->setDefault(true);
        auto *cancel = new QPushButton(QStringLiteral("Cancel"), box);
        auto *buttons = new QVBoxLayout;
        buttons->addWidget(fFindButton);
        buttons->addWidget(cancel);
        buttons->addStretch();
        auto *layout = new QHBoxLayout(box);
        layout->addLayout(row, 1);
        layout->addLayout(buttons);
        connect(fFindButton, &QPushButton::clicked, this, &TBFVFrame::FindDialogFind);
        connect(cancel, &QPushButton::clicked, box, &QDialog::reject);
        connect(fBFV, &TBigFileViewerPanel::FindDone, fFindButton, [this] {
            fFindButton->setEnabled(true);
        });
        fFindDialog1 = box;
    }
    fFindDialog1->show();
    fFindDialog1->raise();
    fFindDialog1->activateWindow();
    fFindText->setFocus(Qt::ActiveWindowFocusReason);
    fFindText->selectAll();
}

void TBFVFrame::FindDialogFind()
{
    // The search runs on a worker; the button waits for its answer.
    if (fBFV->StartFind(fFindText->text()))
        fFindButton->setEnabled(false);
}
