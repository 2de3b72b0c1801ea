#pragma once

#include "filesystem/tzelvofolder.h"
#include "filesystem/tzelvooperationextraoptions.h"
#include "operations/zelvooperationtypes.h"

#include <QString>

#include <memory>

class TZelvoBaseProcess;
class TZelvoOperation;

// The operation dialog as StartOperations uses it: one request at a time goes Initialize,
// SetRequest, Execute, then CreateOperation (or CreateOperationXML), then Finalize. The real dialog
// (operations/ui) registers itself with the handler (SetOperationDialog); until then the handler
// uses TZelvoDirectOperationDialog, which runs direct starts only. Main thread only.
class IZelvoOperationDialog
{
public:
    virtual ~IZelvoOperationDialog() = default;

    // Visible or showing modally: the handler refuses new requests meanwhile.
    virtual bool IsActive() const = 0;
    // The request's folders; the dialog may take them over (moving out of the pointers); what it
    // leaves, the handler releases after Finalize.
    virtual void Initialize(TZelvoFolderPtr &sourceFolder, TZelvoFolderPtr &destinationFolder) = 0;
    // extraOptions may be null; the dialog keeps them until Finalize.
    virtual void SetRequest(TZelvoOperationType operationType,
                            bool canLink,
                            const QString &destinationSpecification,
                            std::unique_ptr<TZelvoOperationExtraOptions> extraOptions,
                            bool pauseActive)
        = 0;
    // True when the operation is to be created: confirmed, or skipped for direct execution.
    virtual bool Execute() = 0;
    // The new operation of the chosen class for process, with every choice applied; it belongs to
    // the process. Null when none can be made.
    virtual TZelvoOperation *CreateOperation(TZelvoBaseProcess *process) = 0;
    // The request as operation XML, for an outside party that takes it over.
    virtual QString CreateOperationXML() = 0;
    // The ex-options of the chosen class.
    virtual TZelvoOperationExOptions OperationExOptions() const = 0;
    // Back to idle: frees what the dialog took for the request.
    virtual void Finalize() = 0;
};
