/*
 * Hands the batch rename its options widget through two replaceable functions: one builds it as a
 * plain QObject, the other moves the chosen pairs out of it.
 */
#include "specialops/ui/advancedrenameframes.h"

#include "specialops/tsearchreplacepair.h"
#include "specialops/tzelvoadvancedrenameoperation.h"
#include "specialops/ui/tadvancedrenameframe.h"

void RegisterAdvancedRenameFrame()
{
    TAdvancedRenameFrameHooks &hooks = AdvancedRenameFrameHooks();
    hooks.MakeFrame = [](const TZelvoOperationDialogConfig &config) -> QObject * {
        return new TAdvancedRenameFrame(config);
    };
    hooks.TakePairs = [](QObject *frame) {
        // Null or an object of another class yields an empty list.
        if (auto *rename = qobject_cast<TAdvancedRenameFrame *>(frame))
            return rename->TakePairs();
        return std::vector<std::unique_ptr<TSearchReplacePair>>();
    };
}

void UnregisterAdvancedRenameFrame()
{
    AdvancedRenameFrameHooks() = {};
}
