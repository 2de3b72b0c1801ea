/*
 * Gathers four yes-or-no choices for writing a file list and tells the dialog whether the list
 * goes to the clipboard. SetValues and Values copy the choices between the boxes and a
 * TFileListFrameValues; the boxes are the only store. Only the clipboard box is connected, to
 * cbCopyToClipboardClick, which sends the event.
 */
#include "specialops/ui/tfilelistframe.h"

#include "foundation/languages.h"

#include <QCheckBox>
#include <QVBoxLayout>

namespace filelistframe {

constexpr int kTextHint = 41333;
constexpr int kTextFolders = 41342;
constexpr int kTextFullPath = 41343;
constexpr int kTextClipboard = 40577;

} // namespace filelistframe

TFileListFrame::TFileListFrame(const TZelvoDialogNotifyEvent &notify, QWidget *parent)
    : TOperationOptionsFrame(parent)
    , DialogNotifyEvent(notify)
{
    setObjectName(QStringLiteral("TFileListFrame"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    const auto box = [this, layout](const char *name) {
        auto *check = new QCheckBox(this);
        check->setObjectName(QLatin1String(name));
        layout->addWidget(check);
        return check;
    };
    cbFullPath = box("cbFullPath");
    cbFolders = box("cbFolders");
    cbCopyToClipboard = box("cbCopyToClipboard");
    cbFileDetails = box("cbFileDetails");
    cbFileDetails->setText(QStringLiteral("Write file details (ctrl+shift+alt+C)"));
    // Full paths are the starting choice; the other boxes start unchecked until SetValues says
    // otherwise.
    cbFullPath->setChecked(true);
    connect(cbCopyToClipboard, &QCheckBox::toggled, this, [this] { cbCopyToClipboardClick(); });
    Translate();
    RegisterTranslatable(this, true);
}

TFileListFrame::~TFileListFrame()
{
    UnregisterTranslatable(this);
}

void TFileListFrame::SetValues(const TFileListFrameValues &values)
{
    cbFullPath->setChecked(values.FullPath);
    cbFolders->setChecked(values.WriteFolders);
    cbFileDetails->setChecked(values.WriteDetails);
    // Without the blocker a changed choice would notify twice, by the signal and by the direct
    // call, and an unchanged one once. With it the dialog hears exactly once either way.
    const QSignalBlocker block(cbCopyToClipboard);
    cbCopyToClipboard->setChecked(values.CopyToClipboard);
    // The dialog hears of the remembered choice as of a click.
    cbCopyToClipboardClick();
}

TFileListFrameValues TFileListFrame::Values() const
{
    TFileListFrameValues values;
    values.FullPath = cbFullPath->isChecked();
    values.WriteFolders = cbFolders->isChecked();
    values.CopyToClipboard = cbCopyToClipboard->isChecked();
    values.WriteDetails = cbFileDetails->isChecked();
    return values;
}

void TFileListFrame::cbCopyToClipboardClick()
{
    // 5 reports that the clipboard is chosen, 6 that it is not. The event may be empty, as it is
    // by default.
    if (DialogNotifyEvent)
        DialogNotifyEvent(this, cbCopyToClipboard->isChecked() ? 5 : 6, QString());
}

void TFileListFrame::Translate()
{
    using namespace filelistframe;
    setToolTip(GetLangText(kTextHint));
    cbFolders->setText(GetLangText(kTextFolders));
    cbFullPath->setText(GetLangText(kTextFullPath));
    cbCopyToClipboard->setText(GetLangText(kTextClipboard));
}
