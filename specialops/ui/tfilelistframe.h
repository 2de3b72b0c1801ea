#pragma once

#include "foundation/itranslatable.h"
#include "operations/tzelvooperationconfig.h"
#include "operations/ui/toperationoptionsframe.h"
#include "specialops/specialopsframehooks.h"

class QCheckBox;

// The file list's page in the operation dialog: full or relative paths, folders listed too, sizes
// and dates, and the clipboard instead of a file (which disables the dialog's destination path
// bar). Main thread only.
class TFileListFrame : public TOperationOptionsFrame, public ITranslatable
{
    Q_OBJECT

public:
    explicit TFileListFrame(const TZelvoDialogNotifyEvent &notify = {}, QWidget *parent = nullptr);
    ~TFileListFrame() override;

    void SetValues(const TFileListFrameValues &values);
    TFileListFrameValues Values() const;
    void Translate() override;

    QCheckBox *cbFullPath = nullptr;
    QCheckBox *cbFolders = nullptr;
    QCheckBox *cbCopyToClipboard = nullptr;
    QCheckBox *cbFileDetails = nullptr;
    TZelvoDialogNotifyEvent DialogNotifyEvent;

private:
    void cbCopyToClipboardClick();
};
