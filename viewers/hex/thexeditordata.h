#pragma once

#include "viewers/hex/hextranslations.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <array>
#include <atomic>
#include <deque>
#include <memory>
#include <set>

class QIODevice;
class QTemporaryFile;

// The kinds of undo steps, in the order their records number them.
enum class THexUndoKind : quint8 {
    ByteChanged,
    Removed,
    InsertBuffer,
    ReplaceSelection,
    AppendBuffer,
    InsertNibble,
    DeleteNibble,
    Convert
};

// The data side of the hex control, without widgets: the bytes being edited live in a work file
// in the program's temporary folder (never whole in memory), read through a 64 KiB window; the
// changed-byte marks, the selection, the cursor (its byte, the digit inside the byte's two hex
// digits, the field it is in), the markers and the undo history, whose records go to a second
// temporary file. Positions and sizes are 64-bit. Every change asks for admission first, so that
// NoSizeChange and empty data refuse the same steps everywhere.
//
// The control maps the cursor and the selection to its cells; whenever something it shows may
// have changed, Changed() is emitted; the state notification OnStateChanged() is queued, so that
// it runs once the current key or mouse handling has finished. Main thread only, except the
// static copy and the const readers marked as safe for a worker.
class THexEditorData : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 kCacheSize = 65536;
    // Tails, copies and searches move through blocks of this size.
    static constexpr qint64 kBlockSize = 1 << 20;
    static constexpr int kMaxUndo = 100;
    // The fixed part of an undo record before its data, and the length field after it.
    static constexpr qint64 kRecordHeader = 61;
    static constexpr qint64 kRecordTrailer = 8;

    explicit THexEditorData(const QString &tempFolder, QObject *parent = nullptr);
    ~THexEditorData() override;

    // Loading. False with the system's reason in error when the copy cannot be made: the data
    // stays as it was.
    bool LoadFromFile(const QString &fileName, QString *error = nullptr);
    bool LoadFromStream(QIODevice &strm, QString *error = nullptr);
    // The copy alone, for a worker: a new work file in tempFolder holding fileName's bytes (holes
    // kept). Null with the reason in error; cancel set stops it.
    static std::unique_ptr<QTemporaryFile> CopyToWorkFile(const QString &tempFolder,
                                                          const QString &fileName,
                                                          QString &error,
                                                          const std::atomic_bool *cancel = nullptr);
    // Takes a work file made by CopyToWorkFile as the data of fileName.
    void
    AdoptWorkFile(std::unique_ptr<QTemporaryFile> file, const QString &fileName, bool readOnlyFile);

    // Saving. SaveToFile makes a backup first when asked and saves soundly (WriteFile); on success
    // the marks and the history go and Modified becomes false.
    bool SaveToFile(const QString &fileName, QString *error = nullptr);
    bool SaveToStream(QIODevice &strm);
    // The data to fileName through the sound save, state untouched. Safe on a worker while the
    // data does not change.
    bool WriteFile(const QString &fileName,
                   QString &error,
                   const std::atomic_bool *cancel = nullptr) const;
    void CreateEmptyFile(const QString &tempName);

    // Changing operations.
    void Undo();
    void DeleteSelection();
    // False when the change was refused or could not be made.
    bool InsertBuffer(const char *buffer, qint64 size, qint64 pos);
    void AppendBuffer(const char *buffer, qint64 size);
    bool ReplaceSelection(const char *buffer, qint64 size);
    bool InsertNibble(qint64 pos, bool highNibble);
    bool DeleteNibble(qint64 pos, bool highNibble);
    void ConvertRange(qint64 from, qint64 to, TTranslationType transFrom, TTranslationType transTo);
    // Typing in overwrite mode: byte pos becomes value (one undo step, the byte marked outside
    // insert mode). Nothing when the byte already holds it or the step is refused.
    void OverwriteByte(qint64 pos, quint8 value);
    // Typing a hex digit in insert mode. The first digit makes a byte of its own, holding it in
    // the nibble shown first and 0 in the other, before the cursor's byte (whichever digit the
    // cursor is on) or in place of the selection; the cursor goes to the byte's second digit. The
    // next digit typed there completes that byte and the cursor goes on to the next byte. Both
    // digits are one undo step. Any other change or cursor move ends the byte.
    void InsertDigit(int digit);
    // Backspace or Delete on one byte in insert mode.
    void RemoveOneByte(bool backspace);

    // The first match of count bytes that starts at or after start and ends at or before end, or
    // -1. The caller's pattern is left as it is. Safe on a worker while the data does not change.
    qint64 Find(const char *buffer,
                qint64 count,
                qint64 start,
                qint64 end,
                bool ignoreCase,
                bool searchText,
                const std::atomic_bool *cancel = nullptr) const;
    // The last match that starts at or before start (searching towards byte 0), or -1.
    qint64 FindBackward(const char *buffer,
                        qint64 count,
                        qint64 start,
                        bool ignoreCase,
                        bool searchText,
                        const std::atomic_bool *cancel = nullptr) const;
    // The search itself over the file fd of size bytes, for a worker that holds its own
    // descriptor: pattern already translated (and lowered when ignoreCase). Forwards the first
    // match in [start, end], backwards the last one starting at or before start.
    static qint64 FindIn(int fd,
                         qint64 size,
                         const QByteArray &pattern,
                         qint64 start,
                         qint64 end,
                         bool ignoreCase,
                         bool backwards,
                         const std::atomic_bool *cancel = nullptr);
    // The pattern Find looks for: translated from Windows-1252 for a text, lowered to ignore case.
    QByteArray
    SearchPattern(const char *buffer, qint64 count, bool ignoreCase, bool searchText) const;
    // The sound save of size bytes of the file fd to fileName, for a worker with its own
    // descriptor.
    static bool WriteFileFrom(int fd,
                              qint64 size,
                              const QString &fileName,
                              QString &error,
                              const std::atomic_bool *cancel = nullptr);
    // The work file's descriptor (-1 without one); valid while the control lives.
    int WorkDescriptor() const { return workFd(); }
    bool Seek(qint64 offset, int origin, bool failIfOutOfRange);
    qint64 GetCursorPos() const;
    QByteArray BufferFromFile(qint64 pos, qint64 &count) const;
    quint8 GetMemory(qint64 index) const;
    void SetMemory(qint64 index, quint8 value);
    qint64 GetMarker(int index) const;
    void SetMarker(int index, qint64 line);

    qint64 SelStart() const;
    void SetSelStart(qint64 value);
    qint64 SelEnd() const;
    void SetSelEnd(qint64 value);
    qint64 SelCount() const { return fSelST < 0 ? 0 : fSelEN - fSelST + 1; }
    // The selection as it stands: first and last byte, the anchor; all -1 without one.
    qint64 SelFirst() const { return fSelST; }
    qint64 SelLast() const { return fSelEN; }
    qint64 SelAnchor() const { return fSelPO; }
    bool HasSelection() const { return fSelST >= 0; }
    bool IsSelected(qint64 pos) const { return fSelST >= 0 && pos >= fSelST && pos <= fSelEN; }
    // Selects first .. last with the cursor on first.
    void SetSelection(qint64 first, qint64 last);
    void ClearSelection();
    // Extends the selection from the byte the cursor left to the byte it reached.
    void ExtendSelection(qint64 fromByte, qint64 toByte);
    bool IsSelecting() const { return fIsSelecting; }
    void SetSelecting(bool selecting) { fIsSelecting = selecting; }

    // The cursor: its byte, the digit inside the byte's hex pair, whether it is in the
    // character field. In insert mode the byte may be DataSize(): the place after the last byte,
    // where typing appends.
    qint64 CursorByte() const { return fCursor; }
    int CursorDigit() const { return fCursorDigit; }
    bool InChars() const { return fInChars; }
    void SetCursor(qint64 byte, int digit, bool inChars);

    bool CanUndo() const { return fCanUndo; }
    QString UndoDescription() const { return fUndoDesc; }
    int UndoCount() const { return fUndoCount; }
    // The kinds of the records, walked from the newest by their length fields.
    QList<THexUndoKind> UndoKindsFromEnd() const;
    bool ReadOnlyFile() const { return fReadOnlyFile; }
    void SetReadOnlyFile(bool value);
    bool Modified() const { return fModified; }
    void SetModified(bool value);
    qint64 DataSize() const { return fSize; }
    QByteArray AsText() const;
    void SetAsText(const QByteArray &text);
    QByteArray AsHex() const;
    void SetAsHex(const QByteArray &hex);
    QString Filename() const { return fFileName; }
    bool IsInsertMode() const { return fInsertOn && fAllowInsertMode && !fNoSizeChange; }
    bool InsertOn() const { return fInsertOn; }
    // The user's insert toggle: the marks go.
    void SetInsertOn(bool value);
    bool CreateBackup() const { return fCreateBackup; }
    void SetCreateBackup(bool value) { fCreateBackup = value; }
    QString BackupExtension() const { return fBackupExt; }
    void SetBackupExtension(const QString &value) { fBackupExt = value; }
    bool NoSizeChange() const { return fNoSizeChange; }
    void SetNoSizeChange(bool value);
    bool AllowInsertMode() const { return fAllowInsertMode; }
    void SetAllowInsertMode(bool value);
    bool ReadOnlyView() const { return fReadOnlyView; }
    void SetReadOnlyView(bool value) { fReadOnlyView = value; }
    TTranslationType Translation() const { return fTranslation; }
    void SetTranslation(TTranslationType value);
    bool SwapNibbles() const { return fSwapNibbles; }
    void SetSwapNibbles(bool value);
    QString WorkFileName() const;
    QString TempFolder() const { return fTempFolder; }

    // Whether byte pos shows as changed (never in insert mode).
    bool IsChanged(qint64 pos) const;
    // The bytes from pos on (at most count), through the window cache; fewer at the end.
    const uchar *CachedBytes(qint64 pos, qint64 count, qint64 &available);

signals:
    void OnStateChanged();
    // The shown data, size, cursor, selection or marks may have changed.
    void Changed();

private:
    struct TCursorState
    {
        qint64 Byte = 0;
        int Digit = 0;
        bool InChars = false;
    };

    void postStateChanged();
    void resetHistory();
    bool admit(THexUndoKind kind, qint64 pos, qint64 count, qint64 count2);
    void pushUndo(THexUndoKind kind, qint64 pos, qint64 count, qint64 count2);
    bool ensureWorkFile();
    int workFd() const;
    void invalidateCache() { fCachePos = -1; }
    void cutMarks(qint64 pos);
    void clearMarks() { fChanged.clear(); }
    // Raw changes, recording nothing.
    bool rawInsertGap(qint64 pos, qint64 size);
    bool rawInsert(qint64 pos, const char *buffer, qint64 size);
    bool rawAppend(const char *buffer, qint64 size);
    void rawRemove(qint64 from, qint64 to, const TCursorState &cursor);
    bool rawInsertNibble(qint64 pos, bool highNibble);
    bool rawDeleteNibble(qint64 pos, bool highNibble);
    bool rawTruncate(qint64 size);
    quint8 readByte(qint64 pos) const;
    bool writeByte(qint64 pos, quint8 value);
    bool readAt(qint64 pos, char *buffer, qint64 size) const;
    bool writeAt(qint64 pos, const char *buffer, qint64 size);
    void moveCursorToEnd();
    // Overwrite mode has no place after the last byte: a cursor there goes onto the last byte.
    void keepCursorInData();
    void clearSelectionQuiet();
    void adoptLoaded(const QString &fileName, bool readOnlyFile);
    QByteArray
    searchPattern(const char *buffer, qint64 count, bool ignoreCase, bool searchText) const;

    QString fTempFolder;
    std::unique_ptr<QTemporaryFile> fWork;
    std::unique_ptr<QTemporaryFile> fUndoFile;
    // Where each kept undo record starts in fUndoFile: dropping the oldest advances the front.
    std::deque<qint64> fUndoStarts;
    qint64 fUndoEnd = 0;
    int fUndoCount = 0;
    bool fCanUndo = false;
    QString fUndoDesc;

    qint64 fSize = 0;
    QByteArray fCache;
    qint64 fCachePos = -1;
    qint64 fCacheLen = 0;
    std::set<qint64> fChanged;
    std::array<qint64, 10> fMarker;
    qint64 fSelST = -1;
    qint64 fSelEN = -1;
    qint64 fSelPO = -1;
    bool fIsSelecting = false;
    qint64 fCursor = 0;
    int fCursorDigit = 0;
    bool fInChars = false;
    // The byte whose first digit was just typed in insert mode, or -1.
    qint64 fOpenByte = -1;

    QString fFileName = QStringLiteral("---");
    bool fModified = false;
    bool fReadOnlyFile = true;
    bool fInsertOn = false;
    bool fAllowInsertMode = false;
    bool fNoSizeChange = false;
    bool fReadOnlyView = false;
    bool fCreateBackup = true;
    QString fBackupExt = QStringLiteral(".bak");
    TTranslationType fTranslation = ttAnsi;
    bool fSwapNibbles = false;
};
