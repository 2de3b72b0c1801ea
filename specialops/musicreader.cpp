/*
 * Reads the tags and bit rate of a music file through a TAudio made by the WMA codec and appends
 * them to the caller's data as text, after the codec has accepted the path and the file
 * information has been read.
 */
#include "specialops/musicreader.h"

#include "audio/taudiowma.h"
#include "specialops/tzelvofiledata.h"

#include <QLocale>

bool ReadMusicFile(const QString &path, TZelvoFileData &data)
{
    const TAudioClass &codec = AudioWMAClass();
    if (!codec.CanHandle(path))
        return false;
    std::unique_ptr<TAudio> audio = codec.Create();
    audio->SetStreamName(path);
    if (!audio->ReadFileInfo())
        return false;
    const TAudioTag &tag = audio->AudioTag();
    data.Append(QStringLiteral("music.album"), tag.Album());
    data.Append(QStringLiteral("music.artist"), tag.Artist());
    data.Append(QStringLiteral("music.genre"), tag.Genre());
    data.Append(QStringLiteral("music.title"), tag.Title());
    data.Append(QStringLiteral("music.track"), tag.Track());
    QString text = QString::asprintf("%4.1f kb/s", audio->AudioFormat().BitRate() / 1024.0);
    // asprintf writes a point in any locale, and it is the only one in the text, so 128000 gives
    // "125.0 kb/s", or "125,0 kb/s" where the comma is used.
    text.replace(u'.', QLocale().decimalPoint());
    data.Append(QStringLiteral("music.bitrate"), text);
    data.Append(QStringLiteral("music.vbr"),
                audio->AudioFormat().VBR() ? QStringLiteral("yes") : QStringLiteral("no"));
    return true;
}
