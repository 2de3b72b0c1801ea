/*
 * Asks the user what to do with the copy left by an unfinished save and carries out the answer.
 * Both public functions end in offer(), one with the copy found for a given file, the other with
 * each recorded copy in turn. The result of offer() is true only after a successful restore; a
 * discard, a kept copy and a failure all come back as false.
 */
#include "foundation/ui/saverecoveryoffer.h"

#include "foundation/languages.h"
#include "foundation/saverecovery.h"
#include "foundation/ui/twidemessageform.h"
#include "foundation/ui/widemessagedlg.h"

#include <QPushButton>

namespace SaveRecoveryOffer {

void caption(TWideMessageForm &dialog, const char *button, int textId)
{
    // The button is looked up by object name; when the dialog has none of that name, nothing
    // changes.
    if (auto *found = dialog.findChild<QPushButton *>(QLatin1String(button)))
        found->setText(GetLangText(textId));
}

void tellFailure(int textId, const QString &name, const QString &error, QWidget *parent)
{
    WideMessageDlg(FormatLangArg(GetLangText(textId), name) + u'\n' + error,
                   TMsgDlgType::mtError,
                   {mbOK},
                   0,
                   parent);
}

bool offer(const TSaveRecovery &recovery, QWidget *parent)
{
    QString error;
    if (SaveRecoveryIsInPlace(recovery)) {
        DiscardSaveRecovery(recovery, error); // nothing is lost: the file holds it
        return false;
    }
    const QString message = FormatLangText(GetLangText(41980), {recovery.Target, recovery.Recovery})
                            + QStringLiteral("\n\n") + GetLangText(41981);
    const std::unique_ptr<TWideMessageForm> dialog = CreateWideMessageDialog(
        message, TMsgDlgType::mtWarning, {mbYes, mbNo, mbCancel}, parent, false);
    // The stock buttons get captions of their own, but the modal results stay: Yes restores, No
    // discards and Cancel keeps both.
    caption(*dialog, "Yes", 41982);
    caption(*dialog, "No", 41984);
    caption(*dialog, "Cancel", 41983);
    // Enter keeps both: the one answer that cannot lose what the user wanted.
    if (QPushButton *keep = dialog->CancelButton()) {
        if (QPushButton *restore = dialog->DefaultButton())
            restore->setDefault(false);
        keep->setDefault(true);
        keep->setFocus();
    }
    switch (dialog->exec()) {
    case mrYes:
        if (RestoreSaveRecovery(recovery, error))
            return true;
        tellFailure(41986, recovery.Target, error, parent);
        return false;
    case mrNo:
        if (!DiscardSaveRecovery(recovery, error))
            tellFailure(41987, recovery.Recovery, error, parent);
        return false;
    // Closing the dialog lands here together with Cancel, so neither file is touched without an
    // explicit answer.
    default:
        return false;
    }
}

} // namespace SaveRecoveryOffer

bool OfferSaveRecovery(const QString &fileName, QWidget *parent)
{
    const QString recovery = FindSaveRecovery(fileName);
    return !recovery.isEmpty() && SaveRecoveryOffer::offer({fileName, recovery}, parent);
}

void OfferRecordedSaveRecoveries(QWidget *parent)
{
    // The list is fetched once, before the first question, and a failure with one copy does not
    // keep the next from being offered.
    for (const TSaveRecovery &recovery : ListSaveRecoveries())
        SaveRecoveryOffer::offer(recovery, parent);
}
