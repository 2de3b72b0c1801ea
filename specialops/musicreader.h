#pragma once

#include "audio/tmusictags.h"

#include <QString>

class TZelvoFileData;

// The tags and bit rate of an MP3 or WMA file, read through the WMA codec's file information:
// "music.album", "music.artist", "music.genre", "music.title", "music.track" (two digits at
// least, empty without a track), "music.bitrate" (bits per second / 1024, "%4.1f kb/s" with the
// user's decimal separator) and "music.vbr" ("yes" for an MP3 whose first frame carries a Xing or
// VBRI header). False when the file cannot be read as audio; data is then unchanged.
bool ReadMusicFile(const QString &path, TZelvoFileData &data);
