#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// What the split and the merge share: part names, the part size a typed text gives, the merge
// script, and the parts of one file held under hidden names until all of them are whole.
namespace splitparts {

// Pieces of at most this many bytes are read and written.
constexpr qint64 kBufferSize = 1048576;

// base + ".%.3d" of n: "a.000", "a.999", "a.1000".
QByteArray PartPath(const QByteArray &base, qint64 n);
// The number of a part name "<stemName>.<digits>" as PartPath writes it; -1 for any other name.
qint64 PartNumber(const QByteArray &name, const QByteArray &stemName);
// The highest part number beside stem (a path without the part extension), -1 when none: a run
// of parts that ends below it lacks one.
qint64 HighestPartNumber(const QByteArray &stem);

// The part size in bytes that a size text and a unit index give (0 the text's own unit, 1 bytes,
// 2 KB, 3 MB, 4 GB, 5 TB). A text equal to one of presets but the first (the list of sizes
// offered) is taken at 99 %, so that a part still fits the medium it is named after. Below 1 for
// a text that is no size.
qint64 SplitSizeFromText(const QString &text, int unit, const QStringList &presets);

// "Merge '<name>'.sh".
QByteArray MergeScriptName(const QByteArray &sourceName);
// A shell word that stands for bytes exactly: single-quoted, each "'" as "'\''".
QByteArray ShellQuote(const QByteArray &bytes);
// The script that joins parts (names in the script's folder, in order) into name without ever
// replacing an existing file, from whatever folder it is started.
QByteArray MergeScript(const QByteArray &name, const QList<QByteArray> &parts);

// The parts of one file in one pinned folder: each written part is closed under a hidden name, and
// only once the last one is whole do they all take their names (Commit). Whatever has not been
// committed is removed when the set goes, so a failed or aborted file leaves nothing.
class TPartSet
{
public:
    explicit TPartSet(int dirFd)
        : fDirFd(dirFd)
    {}
    ~TPartSet();
    TPartSet(const TPartSet &) = delete;
    TPartSet &operator=(const TPartSet &) = delete;

    // A written part under its hidden name, to become name (a name in the folder); replace: an
    // existing entry of that name gives way (the conflict rule said so).
    void Add(const QByteArray &hiddenName, const QByteArray &name, bool replace);
    // Gives every part its name; errno with failedName set when one cannot have it.
    int Commit(QByteArray &failedName);
    // The parts stay: without it the set removes them, named or not, when it goes.
    void Keep() { fKept = true; }
    const QList<QByteArray> &Names() const { return fNames; }

private:
    struct TPart
    {
        QByteArray hidden;
        QByteArray name;
        bool replace;
        bool named = false;
    };
    int fDirFd;
    QList<TPart> fParts;
    QList<QByteArray> fNames;
    bool fKept = false;
};

} // namespace splitparts
