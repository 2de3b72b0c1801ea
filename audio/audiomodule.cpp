#include "audio/audiomodule.h"

#include "audio/taudiocollection.h"
#include "audio/taudiowav.h"

void RegisterAudioCodecs()
{
    TAudioCollection &collection = GlobalAudioCollection();
    collection.RegisterAudio(AudioWAVClass());
}
