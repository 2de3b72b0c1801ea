#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Turns what a terminal program writes into the text a console shows. Bytes are UTF-8; a sequence
// cut off at the end of a read waits for the next read, and a byte that is no UTF-8 shows as the
// Windows-1252 character of that byte. Control sequences (CSI, OSC, the two-byte escapes and the
// prompt's \001/\002 markers) are dropped, also when split across reads; CR LF becomes one LF; a
// lone CR stays as '\r' (the console takes it back to the start of the line). Any thread; one
// object per stream.
class TConsoleOutputDecoder
{
public:
    QString Decode(QByteArrayView bytes);
    // What a stream's end leaves: a held CR and a cut-off sequence, shown as they are.
    QString Flush();

private:
    void decodeText(QString &out);

    enum class TEscape { None, Escape, Csi, Osc, OscEscape, Charset };
    TEscape fEscape = TEscape::None;
    bool fPendingCR = false;
    QByteArray fText; // plain bytes waiting for UTF-8 decoding (a cut-off sequence at its end)
};
