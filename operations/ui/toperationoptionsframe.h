#pragma once

#include <QFrame>

class TZelvoOperationDialogConfig;

// The base of an operation class's own options frame, shown by the operation dialog in its class
// options section. The dialog tells a frame whenever its state changed (the operation type, the
// destination, the filter, include subfolders), with the carrier refreshed before the call.
class TOperationOptionsFrame : public QFrame
{
    Q_OBJECT

public:
    using QFrame::QFrame;

    virtual void OnDialogOptionChanged(TZelvoOperationDialogConfig &config) { Q_UNUSED(config); }
};
