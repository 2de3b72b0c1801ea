#include "specialops/ui/specialopsframes.h"

#include "specialops/fastcopy/tzelvofastcopyoperation.h"
#include "specialops/ui/tfastcopysettingsframe.h"

void RegisterSpecialOperationFrames()
{
    SetFastCopyFrameHooks({[](const TFastCopyFrameValues &values, bool sameDisk) -> QObject * {
                               auto *frame = new TFastCopySettingsFrame;
                               frame->SetValues(values, sameDisk);
                               return frame;
                           },
                           [](QObject *object, TFastCopyFrameValues &values) {
                               const auto *frame = qobject_cast<TFastCopySettingsFrame *>(object);
                               if (!frame)
                                   return false;
                               values = frame->Values();
                               return true;
                           }});
}

void UnregisterSpecialOperationFrames()
{
    SetFastCopyFrameHooks({});
}
