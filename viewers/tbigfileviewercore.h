#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <vector>

// How the big-file viewer shows bytes: text with line ends, a character dump or a hex dump.
enum TQuickViewMode : quint8 { qvmText, qvmBinary, qvmHex };

// The scroll actions of the big-file viewer, from its scroll bar, keys and wheel.
enum class TBigFileScroll : quint8 {
    LineUp,
    LineDown,
    PageUp,
    PageDown,
    Thumb,
    Top,
    Bottom,
};

// One screen row: the offset of its first byte and the text drawn for it.
struct TBigFileRow
{
    qint64 offset = 0;
    QString text;
};

// What the big-file viewer knows without a widget: the open file, the first byte shown, the grid
// and mode, the rows of a screen, the scroll rules and the search state. Main thread only; the
// search itself runs on a worker through FindBytes on its own descriptor.
//
// The file is never loaded: a screen reads only as many bytes from the top as fill its rows. Its
// size is read again (fstat) at each scroll and layout, so a file that grows or shrinks underneath
// shows its new end and is never read past. The top is held in 0..max(0, size - 100).
class TBigFileViewerCore
{
public:
    // Steps of the scroll bar, whatever the size of the file.
    static constexpr int kScrollRange = 30000;
    // The top never comes closer than this to the end of the file.
    static constexpr qint64 kEndMargin = 100;
    // Bytes of a paint read at once, and of a search.
    static constexpr int kPaintBlock = 1024;
    static constexpr qint64 kFindBlock = 1 << 20;

    TBigFileViewerCore() = default;
    ~TBigFileViewerCore();
    TBigFileViewerCore(const TBigFileViewerCore &) = delete;
    TBigFileViewerCore &operator=(const TBigFileViewerCore &) = delete;

    // Opens a regular file for reading (a FIFO or device is refused without blocking); any open
    // file is closed first. The top goes to 0.
    bool OpenFile(const QString &fileName);
    void CloseFile();
    bool IsOpen() const { return fFd >= 0; }
    // The descriptor, for a search worker to duplicate; -1 without a file.
    int Handle() const { return fFd; }

    // The first byte shown, or -1 when no file is open.
    qint64 Position() const { return fFd >= 0 ? fTop : -1; }
    // The size now (fstat), 0 without a file.
    qint64 FileSize() const;

    void SetGrid(int columns, int rows);
    int NumberOfColumns() const { return fColumns; }
    int NumberOfRows() const { return fRows; }
    TQuickViewMode QuickViewMode() const { return fMode; }
    void SetQuickViewMode(TQuickViewMode mode) { fMode = mode; }

    // The rows of a screen from the top (NumberOfRows + 1 of them, fewer at the end of the file);
    // sets NextLineLength. Pulls a top that lies beyond the file's shrunk end back first.
    std::vector<TBigFileRow> Layout();
    // Bytes the first row took at the last layout, its line end included.
    int NextLineLength() const { return fNextLineLength; }

    // Moves the top by a scroll action (thumb: the scroll bar position given), holds it in its
    // limits and forgets the last match, so the next search starts at the top of the screen.
    void Scroll(TBigFileScroll action, int thumb = 0);
    // Where the scroll bar stands for the top: top / size of kScrollRange, rounded.
    int ScrollBarPosition() const;
    // The start of the line before x: just after the nearest line end (LF, CR, or CR LF as one)
    // among the NumberOfColumns bytes before x, else x - NumberOfColumns (not below 0).
    qint64 LineStart(qint64 x) const;

    // The search: text, its UTF-8 bytes and the last match (-1: the next starts at the top).
    const QString &SearchString() const { return fSearchString; }
    qint64 PreviousFindPosition() const { return fPreviousFindPosition; }
    // Takes the text for a search and answers where it starts, or -1 when there is nothing to
    // search (no file, empty text).
    qint64 BeginFind(const QString &text);
    QByteArray SearchBytes() const { return fSearchBytes; }
    // A match at found moves the top to it (in text mode to the start of a line before it).
    void FindFound(qint64 found);

    // The first offset >= start where needle occurs in the file, or -1 (also when cancelled),
    // read in kFindBlock blocks overlapping by the needle's length - 1. Safe on any thread.
    // progress, when given, receives the offset reached after each block.
    static qint64 FindBytes(int fd,
                            const QByteArray &needle,
                            qint64 start,
                            const std::atomic<bool> &cancel,
                            const std::function<void(qint64)> &progress = {});
    // Tests hold a search between blocks with this; called on the worker before each block.
    static std::function<void(qint64 offset)> &FindBlockHook();

private:
    void SetTop(qint64 top);
    qint64 ClampTop(qint64 top, qint64 size) const;

    int fFd = -1;
    qint64 fTop = 0;
    int fColumns = 1;
    int fRows = 1;
    TQuickViewMode fMode = qvmText;
    int fNextLineLength = 0;
    QString fSearchString;
    QByteArray fSearchBytes;
    qint64 fPreviousFindPosition = -1;
};
