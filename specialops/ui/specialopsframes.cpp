/*
 * Installs the functions through which fast copy, split, mode change, file list, self-extractor
 * and sync obtain their option widgets and read them back. Widgets cross this border as plain
 * QObject pointers and their settings as value structs, so the hook signatures name no widget
 * class. The make functions return a new object without a parent, so the caller has to give it an
 * owner. The read functions cast back and report by their bool result whether the values can be
 * used.
 */
#include "specialops/ui/specialopsframes.h"

#include "specialops/fastcopy/tzelvofastcopyoperation.h"
#include "specialops/specialopsframehooks.h"
#include "specialops/sync/tzelvosyncoperation2.h"
#include "specialops/ui/tchmodframe.h"
#include "specialops/ui/tfastcopysettingsframe.h"
#include "specialops/ui/tfilelistframe.h"
#include "specialops/ui/tsfxform.h"
#include "specialops/ui/tsplitframe.h"
#include "specialops/ui/tsyncengineframe.h"

#include <QClipboard>
#include <QGuiApplication>

void RegisterSpecialOperationFrames()
{
    SetFastCopyFrameHooks({[](const TFastCopyFrameValues &values, bool sameDisk) -> QObject * {
                               auto *frame = new TFastCopySettingsFrame;
                               frame->SetValues(values, sameDisk);
                               return frame;
                           },
                           [](QObject *object, TFastCopyFrameValues &values) {
                               // The cast gives null for a null pointer or a frame of another
                               // class; the result is then false and the caller's values stay as
                               // they were.
                               const auto *frame = qobject_cast<TFastCopySettingsFrame *>(object);
                               if (!frame)
                                   return false;
                               values = frame->Values();
                               return true;
                           }});
    TSpecialOpsFrameHooks hooks;
    hooks.MakeSplitFrame
        = [](const TSplitFrameValues &values, const TZelvoDialogNotifyEvent &notify) -> QObject * {
        auto *frame = new TSplitFrame(notify);
        frame->SetValues(values);
        return frame;
    };
    hooks.ReadSplitFrame = [](QObject *object, TSplitFrameValues &values) {
        const auto *frame = qobject_cast<TSplitFrame *>(object);
        if (frame)
            values = frame->Values();
        return frame != nullptr;
    };
    hooks.MakeCHModFrame = [](int code, const TZelvoDialogNotifyEvent &notify) -> QObject * {
        return new TCHModFrame(code, notify);
    };
    hooks.ReadCHModFrame = [](QObject *object, TCHModFrameValues &values) {
        const auto *frame = qobject_cast<TCHModFrame *>(object);
        if (frame)
            values = frame->Values();
        return frame != nullptr;
    };
    hooks.MakeFileListFrame = [](const TFileListFrameValues &values,
                                 const TZelvoDialogNotifyEvent &notify) -> QObject * {
        auto *frame = new TFileListFrame(notify);
        frame->SetValues(values);
        return frame;
    };
    hooks.ReadFileListFrame = [](QObject *object, TFileListFrameValues &values) {
        const auto *frame = qobject_cast<TFileListFrame *>(object);
        if (frame)
            values = frame->Values();
        return frame != nullptr;
    };
    hooks.MakeSFXFrame = []() -> QObject * {
        return new TSFXForm;
    };
    hooks.ReadSFXFrame = [](QObject *object, TSFXFrameValues &values) {
        const auto *frame = qobject_cast<TSFXForm *>(object);
        if (frame)
            values = frame->Values();
        return frame != nullptr;
    };
    hooks.SetClipboardText = [](const QString &text) {
        if (QClipboard *clipboard = QGuiApplication::clipboard())
            clipboard->setText(text);
    };
    SetSpecialOpsFrameHooks(std::move(hooks));
    SetSyncFrameHooks(
        {[](const TZelvoOperationDialogConfig &config,
            const TSyncFrameValues &values) -> QObject * {
             auto *frame = new TSyncEngineFrame(config, values);
             // The frame is executed before it is returned, so the caller receives one that has
             // already started on the values given above.
             frame->Execute();
             return frame;
         },
         [](QObject *object, TSyncFrameValues &values, std::unique_ptr<TZelvoSyncEngine> &engine) {
             auto *frame = qobject_cast<TSyncEngineFrame *>(object);
             if (!frame)
                 return false;
             values = frame->Values();
             // The engine moves out of the frame here, while the values are copied. If the frame
             // has no engine to give, the result is false although values has already been
             // overwritten, so a caller must check the result before using either.
             engine = frame->TakeEngine();
             return engine != nullptr;
         }});
}

void UnregisterSpecialOperationFrames()
{
    // Empty hook sets replace the installed lambdas, so a later caller finds no function to call
    // and must test for that before calling.
    SetFastCopyFrameHooks({});
    SetSpecialOpsFrameHooks({});
    SetSyncFrameHooks({});
}
