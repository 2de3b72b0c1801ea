#pragma once

#include "foundation/itranslatable.h"
#include "operations/tzelvooperationconfig.h"
#include "operations/ui/toperationoptionsframe.h"
#include "specialops/specialopsframehooks.h"

class QComboBox;
class QLabel;

// The split's page in the operation dialog: the part size as typed or picked from five sizes, its
// unit, and what it comes to in kilobytes and bytes. A size below one byte keeps the dialog's OK
// disabled, with the size line saying why. Main thread only.
class TSplitFrame : public TOperationOptionsFrame, public ITranslatable
{
    Q_OBJECT

public:
    explicit TSplitFrame(const TZelvoDialogNotifyEvent &notify = {}, QWidget *parent = nullptr);
    ~TSplitFrame() override;

    void SetValues(const TSplitFrameValues &values);
    TSplitFrameValues Values() const;
    // The part size in bytes; below 1 when the text gives none.
    qint64 SplitSize() const;

    void Translate() override;

    QComboBox *cbSplitSize = nullptr;
    QComboBox *cbUnit = nullptr;
    QLabel *lbSizeInfo = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;

private:
    void cbSplitSizeChange();

    TZelvoDialogNotifyEvent fNotify;
    int fLastCode = 0;
};
