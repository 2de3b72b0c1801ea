#pragma once

#include <QByteArray>
#include <QtGlobal>

// Reads an open text file from its start, piece by piece, as UTF-8 for the text viewer's control.
// A byte-order mark decides (UTF-8, UTF-16 LE); else the file is UTF-8 when all of it is valid
// UTF-8, and Windows-1252 otherwise. Since that is known only at the end, pieces are read as UTF-8
// until an invalid sequence turns up; the reader then starts over as Windows-1252 and marks that
// piece Restart: what was shown must be replaced. The pieces joined (from the last Restart) are
// what decoding the whole file at once gives. Used by one thread at a time.
class TTextFileReader
{
public:
    struct TPiece
    {
        QByteArray Utf8;
        // The text so far is void: this piece starts it again from the file's start.
        bool Restart = false;
    };

    // Takes fd (closed at the end); reads at most size bytes of it.
    TTextFileReader(int fd, qint64 size);
    ~TTextFileReader();
    TTextFileReader(const TTextFileReader &) = delete;
    TTextFileReader &operator=(const TTextFileReader &) = delete;

    // The next piece, from about chunk bytes of the file: 0, or the errno of the read.
    int Next(qint64 chunk, TPiece &piece);
    // Every byte was handed out.
    bool AtEnd() const { return fOffset >= fSize && fCarry.isEmpty(); }
    // The bytes still to hand out.
    qint64 Left() const { return fSize - fOffset + fCarry.size(); }

private:
    enum class TEncoding { Unknown, Utf8Mark, Utf16LeMark, Utf8, Windows1252 };

    int readPiece(qint64 chunk, QByteArray &bytes);

    int fFd;
    qint64 fSize;
    qint64 fOffset = 0;
    TEncoding fEncoding = TEncoding::Unknown;
    // The start of a character cut at the end of the last read, for the next piece.
    QByteArray fCarry;
    bool fHandedOut = false;
};
