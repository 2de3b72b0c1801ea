#pragma once

#include "operations/zelvooperationtypes.h"

#include <QString>

#include <functional>

class QObject;
class TZelvoFilter;
class TZelvoFolder;
class TZelvoOperationExtraOptions;

// The request as the class-level queries of an operation class see it. Carriers only: nothing is
// owned. A caller of a class-level query fills one for the query.
class TZelvoOperationConfig
{
public:
    TZelvoOperationConfig() = default;
    virtual ~TZelvoOperationConfig() = default;

    TZelvoOperationType Operation = otCopy;
    TZelvoFolder *SourceFolder = nullptr;
    TZelvoFolder *DestinationFolder = nullptr;
    QString DestinationText;
    TZelvoOperationExtraOptions *ExtraOptions = nullptr;
};

// How an options frame tells the operation dialog that its state changed: the frame, a code and
// a text (2 disables OK, 3 enables it, 4 carries totals "folders,files,bytes", 5 and 6 disable and
// enable the destination path bar).
using TZelvoDialogNotifyEvent
    = std::function<void(QObject *sender, int option, const QString &data)>;

// The operation dialog's carrier: the request together with the dialog's notification channel and
// the filter and recursion in force. The dialog keeps one for its whole life.
class TZelvoOperationDialogConfig : public TZelvoOperationConfig
{
public:
    TZelvoDialogNotifyEvent DialogNotifyEvent;
    TZelvoFilter *Filter = nullptr; // not owned; null when no filter is in force
    bool IncludeSubFolders = false;
};
