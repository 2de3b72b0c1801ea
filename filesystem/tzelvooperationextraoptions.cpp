/*
 * Builds the per-start overrides and merges their include and exclude sets into a set of operation
 * options.
 */
#include "filesystem/tzelvooperationextraoptions.h"

std::unique_ptr<TZelvoOperationExtraOptions>
TZelvoOperationExtraOptions::Create(bool exclusiveOperationType,
                                    TZelvoOperationOptions includeOperationOptions,
                                    TZelvoOperationOptions excludeOperationOptions)
{
    // Fields without a parameter here keep their defaults, such as nscSkip and nseSkipOnError.
    auto options = std::make_unique<TZelvoOperationExtraOptions>();
    options->fExclusiveOperationType = exclusiveOperationType;
    options->fIncludeOperationOption = includeOperationOptions;
    options->fExcludeOperationOption = excludeOperationOptions;
    return options;
}

TZelvoOperationOptions TZelvoOperationExtraOptions::CombineOperationOptions(
    const TZelvoOperationExtraOptions *extraOptions, TZelvoOperationOptions operationOptions)
{
    if (!extraOptions)
        return operationOptions;
    TZelvoOperationOptions result = operationOptions + extraOptions->fIncludeOperationOption;
    // Excluding after the union lets exclude win: bits 0011 with include 0100 and exclude 0110
    // become 0111, then 0001.
    for (int option = 0; option < ZelvoOperationOptionCount; ++option) {
        const auto value = TZelvoOperationOption(option);
        if (extraOptions->fExcludeOperationOption.contains(value))
            result.exclude(value);
    }
    return result;
}
