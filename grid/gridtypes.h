#pragma once

#include <QFlags>
#include <QString>

#include <stdexcept>

// A cell: X is the column, Y the row.
struct TGridCoord
{
    qint32 X = 0;
    qint32 Y = 0;

    friend bool operator==(const TGridCoord &, const TGridCoord &) = default;
};

// A rectangle of cells, both corners inclusive.
struct TGridRect
{
    qint32 Left = 0;
    qint32 Top = 0;
    qint32 Right = 0;
    qint32 Bottom = 0;

    TGridCoord TopLeft() const { return {Left, Top}; }
    TGridCoord BottomRight() const { return {Right, Bottom}; }
    bool Contains(int col, int row) const
    {
        return col >= Left && col <= Right && row >= Top && row <= Bottom;
    }
    friend bool operator==(const TGridRect &, const TGridRect &) = default;
};

// The fixed cell under the mouse, and whether a button holds it pressed.
struct THotTrackCellInfo
{
    TGridCoord Coord{-1, -1};
    bool Pressed = false;
    int Button = 0; // a Qt::MouseButton
};

enum TGridState { gsNormal, gsSelecting, gsRowSizing, gsColSizing, gsRowMoving, gsColMoving };

enum TGridDrawingStyle { gdsClassic, gdsThemed, gdsGradient };

// The bit of each option is its position.
enum TGridOption : unsigned {
    goFixedVertLine = 1u << 0,
    goFixedHorzLine = 1u << 1,
    goVertLine = 1u << 2,
    goHorzLine = 1u << 3,
    goRangeSelect = 1u << 4,
    goDrawFocusSelected = 1u << 5,
    goRowSizing = 1u << 6,
    goColSizing = 1u << 7,
    goRowMoving = 1u << 8,
    goColMoving = 1u << 9,
    goEditing = 1u << 10,
    goTabs = 1u << 11,
    goRowSelect = 1u << 12,
    goAlwaysShowEditor = 1u << 13,
    goThumbTracking = 1u << 14,
    goFixedColClick = 1u << 15,
    goFixedRowClick = 1u << 16,
    goFixedHotTrack = 1u << 17,
};
Q_DECLARE_FLAGS(TGridOptions, TGridOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TGridOptions)

enum TGridDrawStateElement : unsigned {
    gdSelected = 1u << 0,
    gdFocused = 1u << 1,
    gdFixed = 1u << 2,
    gdRowSelected = 1u << 3,
    gdHotTrack = 1u << 4,
    gdPressed = 1u << 5,
};
Q_DECLARE_FLAGS(TGridDrawState, TGridDrawStateElement)
Q_DECLARE_OPERATORS_FOR_FLAGS(TGridDrawState)

enum class TGridScrollBars { ssNone, ssHorizontal, ssVertical, ssBoth };

// The commands of a scroll bar; the window's scroll messages and the keyboard end here.
enum class TGridScrollCode {
    scLineUp,
    scLineDown,
    scPageUp,
    scPageDown,
    scPosition,
    scTrack,
    scTop,
    scBottom,
    scEndScroll
};

enum class TGridBar { sbHorizontal, sbVertical };

// A refused grid call; the text is the user's to read.
class EInvalidGridOperation : public std::runtime_error
{
public:
    explicit EInvalidGridOperation(const QString &message)
        : std::runtime_error(message.toStdString())
        , fMessage(message)
    {}
    const QString &Message() const { return fMessage; }

private:
    QString fMessage;
};

// The refusals' texts.
inline QString SGridIndexOutOfRange()
{
    return QStringLiteral("Grid index out of range");
}
inline QString SFixedColTooBig()
{
    return QStringLiteral("Fixed column count must be less than column count");
}
inline QString SFixedRowTooBig()
{
    return QStringLiteral("Fixed row count must be less than row count");
}
inline QString SGridTooLarge()
{
    return QStringLiteral("Grid too large for operation");
}

// One axis of the geometry that painting, hit testing and scrolling share. Extents of 0 or less
// take no room, not even a line.
struct TGridAxisDrawInfo
{
    int EffectiveLineWidth = 0;
    int FixedBoundary = 0;
    int GridBoundary = 0;
    int GridExtent = 0;
    int LastFullVisibleCell = 0; // FirstGridCell - 1 when no scrolling cell exists
    int FullVisBoundary = 0;
    int FixedCellCount = 0;
    int FirstGridCell = 0;
    int GridCellCount = 0;
};

struct TGridDrawInfo
{
    TGridAxisDrawInfo Horz;
    TGridAxisDrawInfo Vert;
};
