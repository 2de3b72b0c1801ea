#include "viewers/diff/textcompare.h"

#include "viewers/diff/ttextdiffform.h"

#include <QEventLoop>
#include <QPointer>

namespace {

TTextDiffForm *openForm(QWidget *owner, const TZelvoFile *file1, const TZelvoFile *file2)
{
    auto *form = new TTextDiffForm(owner);
    form->DoOpenFile(1, file1);
    form->DoOpenFile(2, file2);
    form->Compare1Click();
    return form;
}

} // namespace

TTextDiffForm *OpenTextCompare(QWidget *owner, const TZelvoFile *file1, const TZelvoFile *file2)
{
    TTextDiffForm *form = openForm(owner, file1, file2);
    form->show();
    form->raise();
    form->activateWindow();
    return form;
}

void ShowTextCompareReadOnly(QWidget *owner, const TZelvoFile *file1, const TZelvoFile *file2)
{
    QPointer<TTextDiffForm> form = openForm(owner, file1, file2);
    form->SetReadOnly(true);
    form->setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    QObject::connect(form, &QObject::destroyed, &loop, &QEventLoop::quit);
    form->show();
    form->activateWindow();
    if (form)
        loop.exec(QEventLoop::DialogExec);
}
