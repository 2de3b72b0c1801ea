/*
 * Keeps a colour box and a text field showing one colour; the box holds the value and the text is
 * a view of it. User edits, box changes, screen picks and the default button all end in
 * colorChanged, which brings the other control into line and then emits OnChange. Typed text is
 * parsed into the box but is not rewritten, so the user's typing is left alone. SetColorIndex is
 * the exception: it fills both controls itself without going through colorChanged.
 */
#include "controls/tcolorpanel.h"

#include "controls/aeropaint.h"
#include "controls/tfastcolorbox.h"
#include "foundation/dpiscaling.h"
#include "foundation/languages.h"
#include "foundation/tzelvocolors.h"
#include "foundation/ui/windowhelpers.h"

#include <QApplication>
#include <QLineEdit>
#include <QToolButton>

namespace {

// The value of the leading digits (with a sign) of a text; 0 when it has none.
int leadingNumber(const QString &text)
{
    const QString trimmed = text.trimmed();
    qsizetype end = 0;
    if (end < trimmed.size() && (trimmed[end] == u'-' || trimmed[end] == u'+'))
        ++end;
    const qsizetype digitsStart = end;
    // Nine digits at most, so the number fits an int: the largest is 999999999.
    while (end < trimmed.size() && trimmed[end].isDigit() && end - digitsStart < 9)
        ++end;
    // A sign with no digit after it gives 0, and "12abc" gives 12.
    return end > digitsStart ? trimmed.left(end).toInt() : 0;
}

QToolButton *makeButton(QWidget *parent, const QImage &glyph, int hintId)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(QIcon(QPixmap::fromImage(glyph)));
    button->setToolTip(GetLangText(hintId));
    return button;
}

} // namespace

TColor ReadRgbComponents(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    int channels[3] = {0, 0, 0};
    for (int i = 0; i < 3 && i < parts.size(); ++i) {
        // The third component is the rest of the text.
        const QString part = i == 2 ? parts.mid(2).join(QLatin1Char(',')) : parts[i];
        // "300,-5,12,7" becomes 255, 0, 12: the third part is "12,7", whose digits end at the
        // comma.
        channels[i] = std::clamp(leadingNumber(part), 0, 255);
    }
    return RGBColor(channels[0], channels[1], channels[2]);
}

TColorPanel::TColorPanel(QWidget *parent)
    : QWidget(parent)
{
    LoadNamedColors();
    setFont(QApplication::font());
    fColorBox = new TFastColorBox(this);
    fColorBox->Items() = NamedColors();
    fColorBox->setGeometry(0, ScaleForDpi(2), ScaleForDpi(150), ScaleForDpi(22));
    fColorEdit = new QLineEdit(this);
    fColorEdit->setGeometry(ScaleForDpi(160), ScaleForDpi(2), ScaleForDpi(100), ScaleForDpi(22));
    fPickButton = makeButton(this, ColorPickGlyph(), 40406);
    fPickButton->setGeometry(ScaleForDpi(265), 0, ScaleForDpi(22), ScaleForDpi(22));
    fPickButton->setVisible(ScreenColorPickAvailable());
    fDefaultButton = makeButton(this, ColorUndoGlyph(), 40407);
    fDefaultButton->setGeometry(ScaleForDpi(292), 0, ScaleForDpi(22), ScaleForDpi(22));
    resize(ScaleForDpi(314), ScaleForDpi(26));

    connect(
        fColorBox, &TAutoCompleteCombo::OnChange, this, [this] { colorChanged(TChanged::Box); });
    // textEdited fires for user input only, so the setText calls in this class do not come back
    // here.
    connect(fColorEdit, &QLineEdit::textEdited, this, [this] { colorChanged(TChanged::Edit); });
    connect(fPickButton, &QToolButton::clicked, this, [this] {
        // A pick closed without a press chose nothing: the colour stays.
        const std::optional<TColor> color = PickScreenColorOrNone();
        if (!color)
            return;
        fColorBox->SetSelected(*color);
        colorChanged(TChanged::Box);
    });
    connect(fDefaultButton, &QToolButton::clicked, this, &TColorPanel::RestoreDefault);
    // Comes last because it writes to both the box and the edit.
    SetColorIndex(-1);
}

TColor TColorPanel::Selected() const
{
    return fColorBox->Selected();
}

void TColorPanel::SetSelected(TColor value)
{
    fColorBox->SetSelected(value);
    colorChanged(TChanged::Box);
}

// SetDefaultColor only stores its value; a default set later shows after SetColorIndex(-1) or
// RestoreDefault.
void TColorPanel::SetColorIndex(int value)
{
    fColorIndex = value;
    fColorBox->SetSelected(value == -1 ? fDefaultColor : ZelvoColors()->GetColorByIndex(value));
    fColorEdit->setText(boxColorText());
}

void TColorPanel::RestoreDefault()
{
    // The index is kept: only the shown colour goes back to the table's default for that entry.
    fColorBox->SetSelected(fColorIndex == -1 ? fDefaultColor
                                             : ZelvoColors()->GetDefaultColorByIndex(fColorIndex));
    colorChanged(TChanged::Box);
}

QString TColorPanel::boxColorText() const
{
    const TColor rgb = ColorToRGB(fColorBox->Selected());
    // Zero padding keeps six digits: 0xFF is "0000FF" before the swap. editChanged applies the
    // same swap before it reads the text.
    return SwapHexColorText(
        QStringLiteral("%1").arg(quint32(rgb), 6, 16, QLatin1Char('0')).toUpper());
}

void TColorPanel::editChanged()
{
    const QString text = fColorEdit->text();
    TColor color;
    // A single comma selects the decimal form; without one the text is read as hex.
    if (!text.contains(QLatin1Char(','))) {
        const auto value = ReadHexInteger(SwapHexColorText(text));
        if (!value)
            return;
        color = *value;
    } else {
        color = ReadRgbComponents(text);
    }
    fColorBox->SetSelected(color);
}

void TColorPanel::colorChanged(TChanged changed)
{
    if (changed == TChanged::Edit) {
        const QString text = fColorEdit->text();
        // An unreadable hex text changes nothing and tells nobody.
        if (!text.contains(QLatin1Char(',')) && !ReadHexInteger(SwapHexColorText(text)))
            return;
        editChanged();
    } else if (changed == TChanged::Box) {
        const QString text = boxColorText();
        if (fColorEdit->text() != text) {
            fColorEdit->setText(text);
            // Reads the new text back, so the box ends up with the plain RGB value that the text
            // shows.
            editChanged();
        }
    }
    // Also reached when the box's colour equals the one already shown, so listeners may hear of an
    // unchanged colour.
    Q_EMIT OnChange(this);
}
