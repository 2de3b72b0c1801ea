#include "audio/audiomodule.h"

#include "audio/taudioacm.h"
#include "audio/taudiocollection.h"
#include "audio/taudiowav.h"
#include "audio/taudiowma.h"

void RegisterAudioCodecs()
{
    TAudioCollection &collection = GlobalAudioCollection();
    collection.RegisterAudio(AudioWMAClass());
    collection.RegisterAudio(AudioWAVClass());
    collection.RegisterAudio(AudioACMClass());
}
