/*
 * Carries texts to a translator and back in two mirrored passes. TranslatorClipboardText builds
 * the outgoing lines through EscapeForTranslator; ReadTranslatedLines splits the returned text and
 * runs UnescapeFromTranslator on each line before cutting it into key and value. Both directions
 * share the placeholder spelling, so a change on one side needs its counterpart on the other.
 */
#include "options/translatorclipboard.h"

#include <QRegularExpression>
#include <QSet>

namespace {

// The closing blank belongs to the placeholder: the pattern in UnescapeFromTranslator consumes it,
// so keep the two in step.
const QString kAmp = QStringLiteral("_SPC_AMP_ ");
const QString kAmps = QStringLiteral("_SPC_AMPS_ ");

// In "%5.1f" all four characters after the percent sign pass; in "100% done" the blank ends the
// run at once.
bool isSpecifierChar(QChar c)
{
    const QChar upper = c.toUpper();
    return c.isDigit() || c == u'.' || upper == u'D' || upper == u'F' || upper == u'S';
}

// For example, "%5.1f" becomes "_SPC25352E3166_".
QString hexPlaceholder(QStringView piece)
{
    QString result = QStringLiteral("_SPC");
    for (const QChar c : piece)
        result += QStringLiteral("%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
    return result + u'_';
}

// Takes lower case too, though hexPlaceholder writes upper case; -1 makes UnescapeFromTranslator
// reject the whole line.
int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

} // namespace

QString EscapeForTranslator(const QString &text)
{
    QString result;
    result.reserve(text.size() + 16);
    // One walk does the three kinds at once: the placeholders hold none of "%", "&" or "\", so
    // nothing they insert is found again.
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text.at(i);
        if (c == u'%') {
            qsizetype end = i + 1;
            while (end < text.size() && isSpecifierChar(text.at(end)))
                ++end;
            result += hexPlaceholder(QStringView(text).sliced(i, end - i));
            i = end;
        } else if (c == u'&') {
            // "& " is consumed as two characters because decoding kAmps gives the blank back; in
            // "&File" only the ampersand is replaced.
            const bool blank = i + 1 < text.size() && text.at(i + 1) == u' ';
            result += blank ? kAmps : kAmp;
            i += blank ? 2 : 1;
        } else if (c == u'\\' && i + 1 < text.size() && text.at(i + 1) == u'n') {
            result += hexPlaceholder(u"\\n");
            i += 2;
        } else {
            result += c;
            ++i;
        }
    }
    return result;
}

std::optional<QString> UnescapeFromTranslator(const QString &line)
{
    QString text = line;
    // "Key = Text" becomes "Key =Text" here and "Key=Text" in the next step.
    qsizetype at = text.indexOf(QStringLiteral("= "));
    if (at >= 0)
        text.replace(at, 2, QStringLiteral("="));
    at = text.indexOf(QStringLiteral(" ="));
    if (at >= 0)
        text.replace(at, 2, QStringLiteral("="));

    // The ampersands, with their own blank or, trimmed away, at the end or before another blank.
    static const QRegularExpression amp(QStringLiteral("_SPC_AMP(S?)_(?: |$)"));
    QString decoded;
    decoded.reserve(text.size());
    // Ampersands must go before the coded pieces: the loop below would take the "_SPC_" of
    // "_SPC_AMP_ " for an empty code and leave "AMP_ " behind.
    qsizetype from = 0;
    for (auto it = amp.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        decoded += QStringView(text).sliced(from, m.capturedStart() - from);
        decoded += m.capturedLength(1) ? QStringLiteral("& ") : QStringLiteral("&");
        from = m.capturedEnd();
    }
    decoded += QStringView(text).sliced(from);

    // The coded pieces: "_SPC", hexadecimal pairs, "_".
    qsizetype start = 0;
    while ((start = decoded.indexOf(QStringLiteral("_SPC"), start)) >= 0) {
        const qsizetype close = decoded.indexOf(u'_', start + 1);
        // Without a closing "_" the rest stays as plain text and the line still counts as decoded.
        if (close < 0)
            break;
        const QStringView hex = QStringView(decoded).sliced(start + 4, close - start - 4);
        QString piece;
        for (qsizetype k = 0; k + 1 < hex.size(); k += 2) {
            const int high = hexDigit(hex.at(k));
            const int low = hexDigit(hex.at(k + 1));
            if (high < 0 || low < 0)
                return std::nullopt;
            piece += QChar(char16_t(high * 16 + low));
        }
        decoded.replace(start, close - start + 1, piece);
        // What was decoded is text now, even when it reads like a placeholder itself.
        start += piece.size();
    }
    return decoded;
}

QString TranslatorClipboardText(const QList<QPair<QString, QString>> &rows)
{
    // Keys go out unescaped, so they must hold no "=", and texts no real line break:
    // ReadTranslatedLines cuts at both.
    QString text;
    for (const auto &[key, english] : rows)
        text += key + u'=' + EscapeForTranslator(english) + QStringLiteral("\r\n");
    return text;
}

std::optional<QString> TTranslatedLines::value(const QString &key) const
{
    // Folds the key just as ReadTranslatedLines does. A line "key=" yields an empty string, not
    // nothing.
    const auto it = values.constFind(key.toCaseFolded());
    if (it == values.cend())
        return std::nullopt;
    return *it;
}

TTranslatedLines ReadTranslatedLines(const QString &clipboardText)
{
    TTranslatedLines result;
    // Holds the keys of undecodable lines as well: after "File=_SPCzz_" a later "file=Open" is
    // ignored, and File stays in skipped.
    QSet<QString> seen;
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    for (const QString &raw : clipboardText.split(breaks, Qt::SkipEmptyParts)) {
        const std::optional<QString> line = UnescapeFromTranslator(raw);
        // The key of a line that cannot be decoded is read from the raw line, as far as it goes.
        const QString &source = line ? *line : raw;
        const qsizetype eq = source.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString key = source.left(eq).trimmed();
        const QString folded = key.toCaseFolded();
        if (seen.contains(folded))
            continue;
        seen.insert(folded);
        if (!line)
            result.skipped << key;
        else
            result.values.insert(folded, source.mid(eq + 1));
    }
    return result;
}
