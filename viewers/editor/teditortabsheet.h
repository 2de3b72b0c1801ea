#pragma once

#include "viewers/editor/ieditor.h"

#include "foundation/tmsgdlgtype.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

class QTabWidget;

// The sheet of one editor page in the editor window's tab control. The page is its only child,
// filling it, so deleting the sheet deletes the page. A page in a tab never deletes itself when
// it closes: it calls PostClosePage, and the sheet later (a queued call, so that a page is never
// deleted inside its own close handling) leaves the tab control, makes the page at its index, or
// the one before when it was the last, active when it was the active one, and deletes itself.
// Main thread only.
class TEditorTabSheet : public QWidget
{
    Q_OBJECT

public:
    explicit TEditorTabSheet(QWidget *parent = nullptr);

    // Places page on the sheet as its only child, filling it.
    void SetPage(QWidget *page);
    QWidget *Page() const { return fPage; }

    // The tab control holding the sheet; null while it is in none.
    QTabWidget *TabControl() const;
    // The text of the sheet's tab.
    QString Caption() const;
    void SetCaption(const QString &caption);

    // The close-page message: queues the sheet of page (its parent) to close. False when page
    // is not on a sheet. Posting twice closes once.
    static bool PostClosePage(QWidget *page);

signals:
    // The sheet has left its tab control and is about to be deleted.
    void PageClosed();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void closePage();

    QWidget *fPage = nullptr;
    bool fClosePosted = false;
};

// A question of the editor pages and window with captions of its own on some of the message
// dialog's buttons; Default is the button Enter presses.
struct TEditorQuestion
{
    QString Text;
    TMsgDlgButtons Buttons;
    QList<QPair<TMsgDlgBtn, QString>> Captions;
    TMsgDlgBtn Default = mbCancel;
};
// Asks over owner; the modal result of the button chosen (mrCancel when the dialog is closed).
int AskEditorQuestion(const TEditorQuestion &question, QWidget *owner);
