/*
 * Looks up and edits tags held as "name=value" lines: the overloads taking an index turn it into a
 * line name and hand over to those taking a name, which share one search.
 */
#include "audio/taudiotag.h"

QString TAudioTag::LineName(TTagIndex index)
{
    switch (index) {
    case tiAlbum:
        return QStringLiteral("Album");
    case tiArtist:
        return QStringLiteral("Artist");
    case tiGenre:
        return QStringLiteral("Genre");
    case tiTitle:
        return QStringLiteral("Title");
    case tiComment:
        return QStringLiteral("Comment");
    case tiTrack:
        return QStringLiteral("Track");
    }
    return QString();
}

QString TAudioTag::Value(TTagIndex index) const
{
    return Value(LineName(index));
}

void TAudioTag::SetValue(TTagIndex index, const QString &value)
{
    SetValue(LineName(index), value);
}

int TAudioTag::indexOfName(const QString &name) const
{
    // Names compare without regard to case, as in the string list the tags were kept in.
    for (int i = 0; i < fLines.size(); ++i) {
        const QString &line = fLines[i];
        const qsizetype equals = line.indexOf(u'=');
        // The first '=' must sit right after the name, so "Art" does not find "Artist=X"; a line
        // without '=' gives -1 and matches no name.
        if (equals == name.size()
            && QStringView(line).left(equals).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString TAudioTag::Value(const QString &name) const
{
    const int index = indexOfName(name);
    // In "Title=Blue" the name has 5 characters, so mid(6) also skips the '=' and gives "Blue".
    return index < 0 ? QString() : fLines[index].mid(name.size() + 1);
}

void TAudioTag::SetValue(const QString &name, const QString &value)
{
    const int index = indexOfName(name);
    if (value.isEmpty()) {
        if (index >= 0)
            fLines.removeAt(index);
        return;
    }
    // A replaced line keeps its place in the list but takes the caller's spelling of the name.
    const QString line = name + u'=' + value;
    if (index >= 0)
        fLines[index] = line;
    else
        fLines.append(line);
}
