// Signs shipped language files in place: their "Signature" line becomes the signature of their
// other lines, so the language list shows them without " (Beta)". The file keeps its encoding and
// line ends. Usage: zelvo_signlanguage lang_xx.ini...
#include "foundation/languages.h"
#include "foundation/settingsfiles.h"
#include "platform/ansicodepage.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringEncoder>

#include <cstdio>

namespace {

// Answers the first line whose key is exactly "Signature" in any letter case, or -1. Blanks around
// the key are not trimmed.
qsizetype signatureLine(const QStringList &lines)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines.at(i).section(u'=', 0, 0).compare(u"Signature", Qt::CaseInsensitive) == 0
            && lines.at(i).contains(u'='))
            return i;
    }
    return -1;
}

bool signFile(const QString &fileName)
{
    QFile original(fileName);
    QStringList lines;
    if (!original.open(QIODevice::ReadOnly) || !ReadLanguageLines(fileName, lines)) {
        std::fprintf(stderr, "Cannot read %s\n", qPrintable(fileName));
        return false;
    }
    // The decoded lines no longer show how the file was stored; the raw bytes supply its byte
    // order mark and line ends.
    const QByteArray bytes = original.readAll();
    const QString signature = QStringLiteral("Signature=") + GetLanguageSignature(lines);
    const qsizetype at = signatureLine(lines);
    if (at >= 0)
        lines[at] = signature;
    else
        lines.append(signature);

    // A single CRLF anywhere selects CRLF for the whole file, so mixed line ends come out uniform.
    // The last line gets a line end too.
    const QString lineEnd = bytes.contains("\r\n") ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QString text;
    for (const QString &line : std::as_const(lines))
        text += line + lineEnd;
    QByteArray out;
    // The byte order mark picks the encoding. toUtf8() writes no mark, so it is put back by hand,
    // while the UTF-16 encoder adds its own.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        out = "\xEF\xBB\xBF" + text.toUtf8();
    } else if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringEncoder encoder(bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE
                                                            : QStringConverter::Utf16BE,
                               QStringConverter::Flag::WriteBom);
        out = encoder.encode(text);
    } else if (!Platform::appendAnsi(text, out)) {
        // A file without a mark is written in the ANSI code page. A character it cannot hold ends
        // the work before anything is saved, leaving the file as it was.
        std::fprintf(stderr, "%s: a character is not in Windows-1252\n", qPrintable(fileName));
        return false;
    }
    QString error;
    if (!SaveFileReplacing(fileName, out, &error)) {
        std::fprintf(stderr, "Cannot write %s: %s\n", qPrintable(fileName), qPrintable(error));
        return false;
    }
    std::printf("%s: %s\n", qPrintable(fileName), qPrintable(signature));
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList files = app.arguments().mid(1);
    if (files.isEmpty()) {
        std::fprintf(stderr, "Usage: zelvo_signlanguage lang_xx.ini...\n");
        return 2;
    }
    bool ok = true;
    // signFile stands on the left of && so that the remaining files are still signed after one has
    // failed; the exit code is then 1.
    for (const QString &file : files)
        ok = signFile(file) && ok;
    return ok ? 0 : 1;
}
