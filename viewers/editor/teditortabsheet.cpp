#include "viewers/editor/teditortabsheet.h"

#include "foundation/ui/twidemessageform.h"

#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>

#include <memory>

namespace {

// The object name the message dialog gives a button.
QString buttonName(TMsgDlgBtn button)
{
    static const char *const names[kMsgDlgButtonCount] = {"Yes",
                                                          "No",
                                                          "OK",
                                                          "Cancel",
                                                          "Abort",
                                                          "Retry",
                                                          "Ignore",
                                                          "All",
                                                          "NoToAll",
                                                          "YesToAll",
                                                          "Help",
                                                          "Close"};
    return QString::fromLatin1(names[int(button)]);
}

} // namespace

TEditorTabSheet::TEditorTabSheet(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("EditorTabSheet"));
}

void TEditorTabSheet::SetPage(QWidget *page)
{
    fPage = page;
    page->setParent(this);
    page->setGeometry(rect());
}

void TEditorTabSheet::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (fPage)
        fPage->setGeometry(rect());
}

QTabWidget *TEditorTabSheet::TabControl() const
{
    // A tab control keeps its pages in a stacked widget of its own.
    auto *stack = qobject_cast<QStackedWidget *>(parentWidget());
    auto *tabs = stack ? qobject_cast<QTabWidget *>(stack->parentWidget()) : nullptr;
    return tabs && tabs->indexOf(const_cast<TEditorTabSheet *>(this)) >= 0 ? tabs : nullptr;
}

QString TEditorTabSheet::Caption() const
{
    const QTabWidget *tabs = TabControl();
    return tabs ? tabs->tabText(tabs->indexOf(const_cast<TEditorTabSheet *>(this))) : QString();
}

void TEditorTabSheet::SetCaption(const QString &caption)
{
    if (QTabWidget *tabs = TabControl())
        tabs->setTabText(tabs->indexOf(this), caption);
}

bool TEditorTabSheet::PostClosePage(QWidget *page)
{
    auto *sheet = page ? qobject_cast<TEditorTabSheet *>(page->parentWidget()) : nullptr;
    if (!sheet)
        return false;
    if (!sheet->fClosePosted) {
        sheet->fClosePosted = true;
        // A sheet deleted before the call comes takes the call with it.
        QMetaObject::invokeMethod(sheet, &TEditorTabSheet::closePage, Qt::QueuedConnection);
    }
    return true;
}

void TEditorTabSheet::closePage()
{
    if (QTabWidget *tabs = TabControl()) {
        const int index = tabs->indexOf(this);
        const bool wasActive = tabs->currentIndex() == index;
        // Qt picks a tab of its own when the current one goes; the page at the same index, or
        // the one before when the last went, is the one to show.
        tabs->removeTab(index);
        if (wasActive && tabs->count() > 0)
            tabs->setCurrentIndex(std::min(index, tabs->count() - 1));
    }
    hide();
    emit PageClosed();
    deleteLater();
}

int AskEditorQuestion(const TEditorQuestion &question, QWidget *owner)
{
    const std::unique_ptr<TWideMessageForm> dialog = CreateWideMessageDialog(
        question.Text, TMsgDlgType::mtConfirmation, question.Buttons, owner, false);
    for (QPushButton *push : dialog->findChildren<QPushButton *>()) {
        for (const auto &[button, caption] : question.Captions) {
            if (push->objectName() == buttonName(button))
                push->setText(caption);
        }
        // The dialog's own default (Yes) could be the answer that loses data.
        const bool isDefault = push->objectName() == buttonName(question.Default);
        push->setDefault(isDefault);
        if (isDefault)
            push->setFocus();
    }
    return dialog->exec();
}
