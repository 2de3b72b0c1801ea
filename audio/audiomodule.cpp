#include "audio/audiomodule.h"

#include "audio/taudiocollection.h"
#include "audio/taudiomp3.h"
#include "audio/taudioogg.h"
#include "audio/taudiowav.h"

void RegisterAudioCodecs()
{
    TAudioCollection &collection = GlobalAudioCollection();
    collection.RegisterAudio(AudioOGGClass());
    collection.RegisterAudio(AudioWAVClass());
    collection.RegisterAudio(AudioMP3Class());
}
