#pragma once

#include "controls/icons/tcolor.h"

#include <QCheckBox>

// A check box whose caption the program draws itself, so that its colour can be chosen (the
// style would use the palette's text colour). The base check box is given no text; the caption
// is written after the box has painted, 20 pixels from the left and centred vertically.
class TFontCheckBox : public QCheckBox
{
    Q_OBJECT

public:
    explicit TFontCheckBox(QWidget *parent = nullptr);

    QString Caption() const { return fCaption; }
    void SetCaption(const QString &value);
    TColor FontColor() const { return fFontColor; }
    void SetFontColor(TColor value);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont captionFont() const;

    QString fCaption;
    TColor fFontColor;
};
