#pragma once

#include <QString>
#include <QStringList>

// The text tags of an audio file as lines "name=value". Reading a name that has no line gives
// the empty text; writing the empty text removes the line.
class TAudioTag
{
public:
    enum TTagIndex { tiAlbum, tiArtist, tiGenre, tiTitle, tiComment, tiTrack };

    QString Value(TTagIndex index) const;
    void SetValue(TTagIndex index, const QString &value);
    // The same for any line name.
    QString Value(const QString &name) const;
    void SetValue(const QString &name, const QString &value);

    QString Album() const { return Value(tiAlbum); }
    void SetAlbum(const QString &value) { SetValue(tiAlbum, value); }
    QString Artist() const { return Value(tiArtist); }
    void SetArtist(const QString &value) { SetValue(tiArtist, value); }
    QString Genre() const { return Value(tiGenre); }
    void SetGenre(const QString &value) { SetValue(tiGenre, value); }
    QString Title() const { return Value(tiTitle); }
    void SetTitle(const QString &value) { SetValue(tiTitle, value); }
    QString Comment() const { return Value(tiComment); }
    void SetComment(const QString &value) { SetValue(tiComment, value); }
    QString Track() const { return Value(tiTrack); }
    void SetTrack(const QString &value) { SetValue(tiTrack, value); }

    const QStringList &Lines() const { return fLines; }
    void Assign(const TAudioTag &source) { fLines = source.fLines; }
    void Clear() { fLines.clear(); }

    // The line name of an index: "Album", "Artist", "Genre", "Title", "Comment", "Track".
    static QString LineName(TTagIndex index);

private:
    int indexOfName(const QString &name) const;

    QStringList fLines;
};
