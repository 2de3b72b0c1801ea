#pragma once

#include "controls/icons/tcolor.h"
#include "controls/tautocompletecombo.h"

#include <QImage>

#include <functional>
#include <optional>

// The named colours and the colour combo box.

// Between "$RRGGBB" (web order) and the "$BBGGRR" hex form of a TColor, both ways: the first "$"
// goes wherever it stands, then characters 5-6, 3-4 and 1-2 of the rest (as far as they exist)
// are joined behind a new "$"; anything after the sixth character is dropped.
QString SwapHexColorText(const QString &text);
// A "$"-prefixed hexadecimal text as a 32-bit number; nothing when it is not one.
std::optional<qint32> ReadHexInteger(const QString &text);
// The line that sets the colour dialog's first custom colour: "ColorA=" and eight hex digits.
QString CustomColorLine(TColor rgb);

// The entries of a named-colour file: one "Name=$RRGGBB" a line; the name trimmed, lines without
// "=" or with an unreadable value dropped. UTF-8 (a byte-order mark honoured); a file that is not
// valid UTF-8 is read as Windows-1252.
TComboItems ParseNamedColors(const QByteArray &content);

// The process's named-colour list: entry 0 the custom colour (lang 40616, colour 0), then the
// entries of "Colors.ini" in the program's data folder. Loaded once, on the first call; a missing
// or unreadable file leaves only the custom entry. Main thread.
void LoadNamedColors();
const TComboItems &NamedColors();
// The glyphs of the colour panel's buttons, made by LoadNamedColors.
QImage ColorPickGlyph();
QImage ColorUndoGlyph();

// The system colour dialog as the box runs it: the colour to start from and the custom-colours
// line; answers the chosen colour, or nothing when cancelled. Replaceable for tests.
using TCustomColorDialog
    = std::function<std::optional<TColor>(TColor start, const QString &customColors)>;
void SetCustomColorDialog(TCustomColorDialog dialog);

// A combo box of named colours, each drawn with a swatch, whose first entry stands for a custom
// colour: accepting it opens the colour dialog. Setting Selected picks the named entry of that
// colour, else makes it the custom entry's colour. Main thread only.
class TFastColorBox : public TAutoCompleteCombo
{
    Q_OBJECT

public:
    explicit TFastColorBox(QWidget *parent = nullptr);

    // The chosen entry's colour; $FF000000 when none is chosen.
    TColor Selected() const;
    void SetSelected(TColor value);
    TColor GetColor(int index) const { return TColor(Items().Objects(index)); }
    QString GetColorName(int index) const { return Items().Strings(index); }

    // A swatch of the entry's colour, then its name.
    void DrawItem(QPainter &canvas,
                  int index,
                  const QString &text,
                  const QRect &rect,
                  TListItemState state,
                  bool &defaultDraw) override;

protected:
    void Change() override;

private:
    TColor fSelected = 0;
};
