#pragma once

#include "filesystem/zelvofiletypes.h"

#include <memory>

class TZelvoOperationClass;

// What a caller of StartOperations overrides for one start; the request carries it to the dialog,
// which owns it for the rest of the start. Other subsystems derive from it with fields of their
// own.
class TZelvoOperationExtraOptions
{
public:
    TZelvoOperationExtraOptions() = default;
    virtual ~TZelvoOperationExtraOptions() = default;

    static std::unique_ptr<TZelvoOperationExtraOptions>
    Create(bool exclusiveOperationType,
           TZelvoOperationOptions includeOperationOptions,
           TZelvoOperationOptions excludeOperationOptions);
    // operationOptions plus the extra options' include set, less their exclude set (an option in
    // both is left out); operationOptions unchanged without extra options.
    static TZelvoOperationOptions
    CombineOperationOptions(const TZelvoOperationExtraOptions *extraOptions,
                            TZelvoOperationOptions operationOptions);

    // The dialog offers only the requested type.
    bool ExclusiveOperationType() const { return fExclusiveOperationType; }
    void SetExclusiveOperationType(bool value) { fExclusiveOperationType = value; }
    TZelvoOperationOptions IncludeOperationOptions() const { return fIncludeOperationOption; }
    void SetIncludeOperationOptions(TZelvoOperationOptions value)
    {
        fIncludeOperationOption = value;
    }
    TZelvoOperationOptions ExcludeOperationOptions() const { return fExcludeOperationOption; }
    void SetExcludeOperationOptions(TZelvoOperationOptions value)
    {
        fExcludeOperationOption = value;
    }
    // Skip the dialog.
    bool ExecuteDirect() const { return fExecuteDirect; }
    void SetExecuteDirect(bool value) { fExecuteDirect = value; }
    TZelvoOperationSpecialOptions SpecialOptions() const { return fSpecialOptions; }
    void SetSpecialOptions(TZelvoOperationSpecialOptions value) { fSpecialOptions = value; }
    TZelvoNonStopConflict NonStopConflict() const { return fNonStopConflict; }
    void SetNonStopConflict(TZelvoNonStopConflict value) { fNonStopConflict = value; }
    TZelvoNonStopError NonStopError() const { return fNonStopError; }
    void SetNonStopError(TZelvoNonStopError value) { fNonStopError = value; }
    // Force non-stop mode with the two policies above.
    bool NonStop() const { return fNonStop; }
    void SetNonStop(bool value) { fNonStop = value; }
    // This class instead of the handler's choice; null for the handler's choice.
    const TZelvoOperationClass *TargetOperation() const { return fTargetOperation; }
    void SetTargetOperation(const TZelvoOperationClass *value) { fTargetOperation = value; }

protected:
    bool fExclusiveOperationType = false;
    TZelvoOperationOptions fIncludeOperationOption;
    TZelvoOperationOptions fExcludeOperationOption;
    bool fExecuteDirect = false;
    TZelvoOperationSpecialOptions fSpecialOptions;
    TZelvoNonStopConflict fNonStopConflict = nscSkip;
    TZelvoNonStopError fNonStopError = nseSkipOnError;
    bool fNonStop = false;
    const TZelvoOperationClass *fTargetOperation = nullptr;
};
