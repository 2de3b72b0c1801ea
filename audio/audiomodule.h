#pragma once

// Registers the codec classes with the program's audio collection. Their order is the order in
// which a codec is looked for: WMA, OGG, WAV, ACM, MP3. Main thread, once at start-up; the
// collection never shrinks.
void RegisterAudioCodecs();
