/*
 * Turns a report of leftovers into a question and carries out the answer. The installed hook posts
 * the report to the application's event loop, where OfferLeftovers shows the dialog, treats the
 * entries one by one and gathers the failures into a single message. The dialog's Yes, No and
 * Cancel buttons are reused under other captions.
 */
#include "filesystem/ui/leftoversoffer.h"

#include "filesystem/zelvoleftovers.h"
#include "foundation/languages.h"
#include "foundation/ui/twidemessageform.h"
#include "foundation/ui/widemessagedlg.h"
#include "platform/entrypaths.h"
#include "platform/rawfiles.h"

#include <QApplication>
#include <QPushButton>

namespace leftoversoffer {

constexpr int kTextFinish = 45148;
constexpr int kTextRemove = 45149;
constexpr int kTextLeave = 45150;
constexpr int kTextFailed = 45151;

// Finds the button by its object name; without such a button nothing changes.
void caption(TWideMessageForm &dialog, const char *button, int textId)
{
    if (auto *found = dialog.findChild<QPushButton *>(QLatin1String(button)))
        found->setText(GetLangText(textId));
}

} // namespace leftoversoffer

int OfferLeftovers(const QByteArray &folder,
                   const QList<Platform::Leftover> &leftovers,
                   QWidget *parent)
{
    using namespace leftoversoffer;
    const std::unique_ptr<TWideMessageForm> dialog
        = CreateWideMessageDialog(LeftoversMessage(folder, leftovers),
                                  TMsgDlgType::mtWarning,
                                  {mbYes, mbNo, mbCancel},
                                  parent ? parent : QApplication::activeWindow(),
                                  false);
    caption(*dialog, "Yes", kTextFinish);
    caption(*dialog, "No", kTextRemove);
    caption(*dialog, "Cancel", kTextLeave);
    // Enter must press the button that loses nothing, so the default moves from the dialog's own
    // choice to Cancel.
    if (QPushButton *leave = dialog->CancelButton()) {
        if (QPushButton *finish = dialog->DefaultButton())
            finish->setDefault(false);
        leave->setDefault(true);
        leave->setFocus();
    }
    const int answer = dialog->exec();
    // Other results end here, before an entry is touched.
    if (answer != mrYes && answer != mrNo)
        return mrCancel;
    QString failures;
    for (const Platform::Leftover &leftover : leftovers) {
        // 0 means success; a failed entry does not stop the ones after it.
        const int error = answer == mrYes ? Platform::FinishLeftover(folder, leftover)
                                          : Platform::RemoveLeftover(folder, leftover);
        if (error)
            failures += u'\n'
                        + FormatLangArg(
                            GetLangText(kTextFailed),
                            Platform::PathText(Platform::JoinPathBytes(folder, leftover.name)))
                        + u' ' + Platform::ErrorText(error);
    }
    if (!failures.isEmpty())
        WideMessageDlg(failures.trimmed(), TMsgDlgType::mtError, {mbOK}, 0, parent);
    return answer;
}

void InstallLeftoversOffer()
{
    SetLeftoversFoundHook([](const QByteArray &folder, const QList<Platform::Leftover> &leftovers) {
        // The lambda holds copies, since the hook's references may be gone when the event loop
        // runs it. Without an application object no question is asked.
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app,
                [folder, leftovers] { OfferLeftovers(folder, leftovers, nullptr); },
                Qt::QueuedConnection);
    });
}

void RemoveLeftoversOffer()
{
    // An empty function takes the hook away; a question already queued still appears.
    SetLeftoversFoundHook({});
}
