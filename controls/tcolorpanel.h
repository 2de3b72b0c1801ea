#pragma once

#include "controls/icons/tcolor.h"

#include <QWidget>

class QLineEdit;
class QToolButton;
class TFastColorBox;

// The RGB value of a "red,green,blue" text: up to three components, each the value of its
// leading digits (0 when it has none), limited to 0..255.
TColor ReadRgbComponents(const QString &text);

// A colour chooser in one row: the named-colour box, an edit showing the colour as $RRGGBB that
// also takes "red,green,blue", a button that picks a colour from the screen (hidden where the
// screen cannot be copied) and one that restores the default colour. OnChange follows every
// change of the box or of a readable edit text. Main thread only.
class TColorPanel : public QWidget
{
    Q_OBJECT

public:
    explicit TColorPanel(QWidget *parent = nullptr);

    TColor Selected() const;
    void SetSelected(TColor value);
    // -1: the default colour is DefaultColor; otherwise entry ColorIndex of the program's colour
    // table. Setting it shows that colour.
    int ColorIndex() const { return fColorIndex; }
    void SetColorIndex(int value);
    TColor DefaultColor() const { return fDefaultColor; }
    void SetDefaultColor(TColor value) { fDefaultColor = value; }

    TFastColorBox *ColorBox() const { return fColorBox; }
    QLineEdit *ColorEdit() const { return fColorEdit; }
    QToolButton *PickButton() const { return fPickButton; }
    QToolButton *DefaultButton() const { return fDefaultButton; }

    // What the default button does: the default colour into the box.
    void RestoreDefault();

Q_SIGNALS:
    void OnChange(QObject *sender);

private:
    enum class TChanged { Edit, Box };
    void colorChanged(TChanged changed);
    void editChanged();
    QString boxColorText() const;

    int fColorIndex = -1;
    TColor fDefaultColor = 0;
    TFastColorBox *fColorBox;
    QLineEdit *fColorEdit;
    QToolButton *fPickButton;
    QToolButton *fDefaultButton;
};
