#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <atomic>
#include <optional>
#include <vector>

enum TChangeKind : quint8 { ckAdd = 0, ckDelete = 1, ckModify = 2 };

// One change that turns the first sequence into the second: ckAdd puts elements y .. y+Range-1 of
// the second before element x of the first; ckDelete drops elements x .. x+Range-1 of the first
// (y is 0); ckModify replaces elements x .. x+Range-1 one by one by y .. y+Range-1.
struct TChangeRec
{
    TChangeKind Kind = ckAdd;
    qint32 x = 0;
    qint32 y = 0;
    qint32 Range = 0;
};

// The differences between two sequences of line ids, by the O(ND) algorithm in linear space (the
// middle snake, then the two halves). Single steps are gathered into ranges as they are noted; an
// add and a delete at one place become a modify. The change list is ordered by position.
//
// Execute runs on the caller's thread; Cancel may come from any other thread.
class TDiff : public QObject
{
    Q_OBJECT

public:
    explicit TDiff(QObject *owner = nullptr);
    ~TDiff() override;

    // True when the comparison finished; false (and no records) when a sequence is missing, when
    // cancelled, or when the distance or the difference in length is beyond the engine's limit
    // (about a million lines).
    bool Execute(const qint32 *a, const qint32 *b, int n, int m);
    int ChangeCount() const { return int(fChanges.size()); }
    TChangeRec GetChanges(int index) const { return fChanges.at(std::size_t(index)); }
    void Cancel() { fCancelled.store(true, std::memory_order_relaxed); }

    // The largest diagonal the vectors hold.
    static constexpr int kMaxLimit = 0xFFFFF;

private:
    bool DiffRange(int s1, int s2, int e1, int e2);
    bool shortCase(int s1, int s2, int e1, int e2, int delta);
    void noteAdd(int x, int y);
    void noteDelete(int x);
    void closeAdd();
    void closeDelete();
    void closeModify();
    qint32 &forward(int k) { return fForward[std::size_t(k + fLimit + 1)]; }
    qint32 &backward(int k) { return fBackward[std::size_t(k + fLimit + 1)]; }

    std::vector<TChangeRec> fChanges;
    const qint32 *fA = nullptr; // borrowed for the run of Execute
    const qint32 *fB = nullptr;
    int fLimit = 0;
    // Diagonals -fLimit-1 .. fLimit+1: the outer two are read at the edge of a pass, never written.
    std::vector<qint32> fForward;
    std::vector<qint32> fBackward;
    std::atomic<bool> fCancelled{false};
    std::optional<TChangeRec> fAdd;
    std::optional<TChangeRec> fDelete;
    std::optional<TChangeRec> fModify;
};

// The 32-bit hash of a line: spaces and tabs dropped with ignoreBlanks, lower case (by the
// system's locale) with ignoreCase, then CRC-32 over the UTF-16 LE bytes; an empty result is 0.
quint32 HashLine(const QString &line, bool ignoreCase, bool ignoreBlanks);

// The line reduced as the compare sees it: spaces and tabs dropped.
QString BlankFreeLine(QStringView line);

// Gives equal lines (after dropping spaces and tabs) equal ids and different lines different ids,
// so no two different lines can ever compare equal. Ids count from 0 in order of first sight.
class TLineIds
{
public:
    qint32 Id(QStringView line);
    std::vector<qint32> Ids(const QStringList &lines);

private:
    // whole: the line as a string of its own, kept as the key when it holds no blank.
    qint32 idOf(QStringView line, const QString *whole);

    QHash<QString, qint32> fIds;
    QString fKey; // the blank-free key of the line at hand
};
