#pragma once

#include "viewers/hex/hextranslations.h"
#include "viewers/hex/thexcellgrid.h"

#include <QColor>
#include <QList>
#include <QTimer>

class THexEditorData;

enum TOffsetDisplayStyle : quint8 { odHex, odDec, odOctal, odNone, odHex8 };
enum TCaretStyle : quint8 { csFull, csLeftLine, csBottomLine };

// The hex control's colours.
struct TColors
{
    QColor Offset = Qt::black;
    QColor OddColumn = Qt::blue;
    QColor EvenColumn = QColor(0x00, 0x00, 0x80);
    QColor PositionBackground = QColor(0x80, 0x00, 0x00);
    QColor PositionText = Qt::white;
    QColor CursorFrame = QColor(0x00, 0x00, 0x80);
    // Invalid: the palette's base colour.
    QColor Background;
    QColor ChangedText = QColor(0x80, 0x00, 0x00);
    QColor ChangedBackground = QColor(0xFF, 0xFF, 0xA8);
};

// The hex control: an offset column, a marker column, two hex digit cells per byte, a separator
// and a character field, over the data of THexEditorData (which it owns, as Data()). Typing,
// Backspace and Delete edit unless ReadOnlyView; the keys of its own (Insert, Tab, Ctrl+T,
// Ctrl+digits, navigation) are taken before the window's shortcuts see them. Main thread only.
class THexEditor : public THexCellGrid
{
    Q_OBJECT

public:
    explicit THexEditor(const QString &tempFolder, QWidget *parent = nullptr);
    ~THexEditor() override;

    THexEditorData *Data() const { return fData; }

    int BytesPerLine() const { return fBytesPerLine; }
    void SetBytesPerLine(int value);
    int BytesPerColumn() const { return fBytesPerColumn / 2; }
    void SetBytesPerColumn(int value);
    bool ShowMarkerColumn() const { return fShowMarkerCol; }
    void SetShowMarkerColumn(bool value);
    TOffsetDisplayStyle OffsetDisplay() const { return fOffsetDisplay; }
    void SetOffsetDisplay(TOffsetDisplayStyle value);
    char OffsetSeparator() const { return fOffsetChar; }
    void SetOffsetSeparator(char value);
    bool MaskWhiteSpaces() const { return fMaskWhiteSpaces; }
    void SetMaskWhiteSpaces(bool value);
    QChar MaskChar() const { return fMaskChar; }
    void SetMaskChar(QChar value);
    bool FocusFrame() const { return fFocusFrame; }
    void SetFocusFrame(bool value);
    TCaretStyle CaretStyle() const { return fCaretStyle; }
    void SetCaretStyle(TCaretStyle value);
    bool AutoCaretMode() const { return fAutoCaretMode; }
    void SetAutoCaretMode(bool value);
    bool WantTabs() const { return fWantTabs; }
    void SetWantTabs(bool value) { fWantTabs = value; }
    const TColors &Colors() const { return fColors; }
    void SetColors(const TColors &colors);
    bool VariableLineLength() const { return fVariableLineLength; }
    void SetVariableLineLength(bool value);
    bool InCharField() const;
    void SetInCharField(bool value);

    qint64 GetLineOffset(qint64 line);
    int GetLineLength(qint64 line);
    void SetLineLength(qint64 line, int length);
    void SetLineLengths(const QList<int> &lengths);
    void ClearOffsets() { fOffsets.clear(); }

    // The text of the offset column on a row.
    QString OffsetText(qint64 row);
    // The byte a cell shows, and whether the cell is in the character field.
    qint64 ByteOfCell(int col, qint64 row, bool *inChars = nullptr);
    // The cell of a byte in a field (the first hex digit in the hex field).
    void CellOfByte(qint64 byte, bool inChars, int &col, qint64 &row);
    int SeparatorCol() const { return 2 * fBytesPerLine + 2; }
    // Whether the caret shows now (it blinks).
    bool CaretShown() const { return fCaretOn && hasFocus(); }
    // The rectangle of the caret in the viewport.
    QRect CaretRect() const;

protected:
    bool SelectCell(int col, qint64 row) override;
    void DrawCell(QPainter &painter, int col, qint64 row, const QRect &rect) override;
    void Scrolled() override;

    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void changeEvent(QEvent *event) override;

private:
    void recomputeRows();
    void layoutColumns();
    void syncCurrentCell();
    void extendOffsets(qint64 line);
    qint64 lineOfByte(qint64 byte);
    bool beyondLine(int col, qint64 row);
    int lastCellOfRow(qint64 row, bool inChars);
    void moveToByte(qint64 byte, bool inChars, int digit = 0);
    bool navigate(QKeyEvent *event);
    void typeCharacter(const QString &text);
    void typeInChars(QChar typed);
    void typeInHex(QChar typed);
    void overwriteByte(qint64 pos, quint8 value);
    int offsetWidthChars();
    QColor background() const;
    void restartCaret();

    THexEditorData *fData = nullptr;
    int fBytesPerLine = 16;
    // Hex digit columns per colour group: twice BytesPerColumn.
    int fBytesPerColumn = 4;
    bool fShowMarkerCol = true;
    TOffsetDisplayStyle fOffsetDisplay = odHex;
    char fOffsetChar = ':';
    bool fMaskWhiteSpaces = true;
    QChar fMaskChar = QLatin1Char('.');
    bool fFocusFrame = true;
    TCaretStyle fCaretStyle = csFull;
    bool fAutoCaretMode = true;
    bool fWantTabs = true;
    TColors fColors;
    bool fVariableLineLength = false;
    QList<qint64> fOffsets;
    int fCharWidth = -1;
    int fCharHeight = 16;
    int fOffsetWidth = -1;
    qint64 fLastSize = -1;
    // Insert mode when the rows were counted: it has a cell after the last byte.
    bool fLastInsert = false;
    bool fMouseSelecting = false;
    bool fShiftDown = false;
    bool fCaretOn = true;
    QTimer fCaretTimer;
};
