#include "viewers/editor/teditortabsheet.h"

#include "foundation/languages.h"
#include "foundation/ui/widemessagedlg.h"

#include <QPointer>
#include <QStackedWidget>
#include <QTabWidget>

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

void ActivateEditorPage(QWidget *page, TEditorKind kind)
{
    if (kind == ekMDIChild) {
        page->raise();
        page->activateWindow();
    } else if (auto *sheet = qobject_cast<TEditorTabSheet *>(page->parentWidget())) {
        if (QTabWidget *tabs = sheet->TabControl())
            tabs->setCurrentWidget(sheet);
    }
}

void ShowEditorPageTitle(QWidget *page, TEditorKind kind, const QString &title)
{
    if (kind == ekInTabsheet) {
        if (auto *sheet = qobject_cast<TEditorTabSheet *>(page->parentWidget()))
            sheet->SetCaption(title);
    } else if (kind == ekMDIChild) {
        page->setWindowTitle(title + QStringLiteral(" - ") + GetLangText(40281));
    }
}

bool AskSaveEditorPage(QWidget *page,
                       const QString &title,
                       bool &answered,
                       const std::function<bool()> &save)
{
    const int answer = WideMessageDlg(FormatLangText(GetLangText(40280), {title}),
                                      TMsgDlgType::mtConfirmation,
                                      {mbYes, mbNo, mbCancel},
                                      0,
                                      page);
    answered = answer == mrYes ? save() : answer == mrNo;
    return answered;
}
