// Writes the "Codes.ini" that the new-language dialog offers: every language that has a two-letter
// ISO 639-1 code, as code=English name, sorted by code. Run it to write the list again; the file is
// committed: zelvo_make_languagecodes languages/Languages/Codes.ini
#include <QFile>
#include <QLocale>
#include <QMap>
#include <QString>
#include <QStringEncoder>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s Codes.ini\n", argv[0]);
        return 2;
    }
    QMap<QString, QString> names;
    for (int value = QLocale::AnyLanguage + 1; value <= QLocale::LastLanguage; ++value) {
        const auto language = QLocale::Language(value);
        const QString code = QLocale::languageToCode(language, QLocale::ISO639Part1);
        // Languages without a two-letter code, and the aliases of one already listed, are left out.
        if (code.size() != 2 || names.contains(code))
            continue;
        names.insert(code, QLocale::languageToString(language));
    }
    QString text;
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        text += it.key() + u'=' + it.value() + QStringLiteral("\r\n");
    // UTF-8 with a byte-order mark: the language files' reader takes it as UTF-8.
    QStringEncoder encoder(QStringConverter::Utf8, QStringConverter::Flag::WriteBom);
    QFile file(QString::fromLocal8Bit(argv[1]));
    const QByteArray data = encoder.encode(text);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size()
        || !file.flush()) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("%lld languages\n", static_cast<long long>(names.size()));
    return 0;
}
