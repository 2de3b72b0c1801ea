/*
 * Decoding runs in two stages. A state machine in Decode drops control sequences byte by byte and
 * collects the plain bytes in fText, from which decodeText then takes every character that is
 * complete. The escape state, the held CR and the undecoded tail are members, so a read may end at
 * any byte and the next Decode goes on from there. Flush belongs after the last Decode, when
 * nothing more can complete what is held.
 */
#include "tools/console/tconsoleoutput.h"

#include "platform/ansicodepage.h"

namespace {

// The length of the UTF-8 sequence starting at bytes[at]: 0 when it is not valid, -1 when it is
// valid so far but cut off by the end.
int utf8SequenceLength(const QByteArray &bytes, qsizetype at, char32_t &code)
{
    const auto lead = uchar(bytes[at]);
    int length;
    char32_t minimum;
    if (lead < 0x80) {
        code = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        minimum = 0x80;
        code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        minimum = 0x800;
        code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        minimum = 0x10000;
        code = lead & 0x07;
    } else {
        return 0;
    }
    // A wrong byte is noticed before a missing one: E2 82 at the end gives -1, while E2 41 gives 0
    // at once.
    for (int i = 1; i < length; ++i) {
        if (at + i >= bytes.size())
            return -1;
        const auto next = uchar(bytes[at + i]);
        if ((next & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (next & 0x3F);
    }
    // Refuses overlong forms, surrogates and values past the end of Unicode. C0 80 would decode to
    // 0, below the two-byte minimum of 0x80, so it is not valid.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

QString TConsoleOutputDecoder::Decode(QByteArrayView bytes)
{
    QString out;
    for (const char c : bytes) {
        const auto byte = uchar(c);
        switch (fEscape) {
        case TEscape::Escape:
            if (byte == '[')
                fEscape = TEscape::Csi;
            else if (byte == ']')
                fEscape = TEscape::Osc;
            else if (byte == '(' || byte == ')' || byte == '#' || byte == '%')
                fEscape = TEscape::Charset;
            else
                fEscape = TEscape::None;
            continue;
        case TEscape::Csi:
            if (byte >= 0x40 && byte <= 0x7E)
                fEscape = TEscape::None;
            continue;
        case TEscape::Osc:
            if (byte == 0x07)
                fEscape = TEscape::None;
            else if (byte == 0x1B)
                fEscape = TEscape::OscEscape;
            continue;
        case TEscape::OscEscape:
            // A byte other than the backslash goes back to Osc and is dropped with the rest.
            fEscape = byte == '\\' ? TEscape::None : TEscape::Osc;
            continue;
        case TEscape::Charset:
            fEscape = TEscape::None;
            continue;
        case TEscape::None:
            break;
        }
        // The very next byte decides a held CR, so CR CR LF gives one '\r' and then '\n'.
        if (fPendingCR) {
            fPendingCR = false;
            if (byte != '\n')
                fText.append('\r');
        }
        if (byte == 0x1B) {
            fEscape = TEscape::Escape;
        } else if (byte == '\r') {
            fPendingCR = true;
        } else if (byte == '\n' || byte == '\t' || byte >= 0x20) {
            fText.append(char(byte));
        }
        // Other control characters (the prompt markers, bells, backspaces) show nothing.
    }
    decodeText(out);
    return out;
}

QString TConsoleOutputDecoder::Flush()
{
    QString out;
    if (fPendingCR)
        fText.append('\r');
    fPendingCR = false;
    decodeText(out);
    // decodeText stops early just for a cut-off sequence, so at most three bytes are left here.
    for (const char c : std::as_const(fText))
        out += QChar(Platform::ansiToUnicode(uchar(c)));
    fText.clear();
    return out;
}

void TConsoleOutputDecoder::decodeText(QString &out)
{
    qsizetype at = 0;
    while (at < fText.size()) {
        char32_t code = 0;
        const int length = utf8SequenceLength(fText, at, code);
        if (length < 0)
            break;
        // One byte is given up, not the whole sequence: E2 41 shows the character for E2 and then
        // "A".
        if (length == 0) {
            out += QChar(Platform::ansiToUnicode(uchar(fText[at])));
            ++at;
            continue;
        }
        if (code >= 0x10000)
            out += QString::fromUcs4(&code, 1);
        else
            out += QChar(char16_t(code));
        at += length;
    }
    fText.remove(0, at);
}
