/*
 * Hands the codec classes one by one to the global audio collection; a codec added here takes its
 * search priority from its place.
 */
#include "audio/audiomodule.h"

#include "audio/taudioacm.h"
#include "audio/taudiocollection.h"
#include "audio/taudiomp3.h"
#include "audio/taudioogg.h"
#include "audio/taudiowav.h"
#include "audio/taudiowma.h"

void RegisterAudioCodecs()
{
    TAudioCollection &collection = GlobalAudioCollection();
    collection.RegisterAudio(AudioWMAClass());
    collection.RegisterAudio(AudioOGGClass());
    collection.RegisterAudio(AudioWAVClass());
    collection.RegisterAudio(AudioACMClass());
    collection.RegisterAudio(AudioMP3Class());
}
