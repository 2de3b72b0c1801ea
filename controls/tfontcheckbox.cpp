#include "controls/tfontcheckbox.h"

#include "controls/aeropaint.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>

namespace {

// Where the caption starts, right of the box.
constexpr int CaptionLeft = 20;

} // namespace

TFontCheckBox::TFontCheckBox(QWidget *parent)
    : QCheckBox(parent)
    , fFontColor(clWindowText)
{}

void TFontCheckBox::SetCaption(const QString &value)
{
    // The base draws no text of its own.
    setText(QString());
    fCaption = value;
    updateGeometry();
    update();
}

void TFontCheckBox::SetFontColor(TColor value)
{
    fFontColor = value;
    update();
}

QFont TFontCheckBox::captionFont() const
{
    QFont result = font();
    result.setFamily(QGuiApplication::font().family());
    return result;
}

QSize TFontCheckBox::sizeHint() const
{
    const QFontMetrics metrics(captionFont());
    const QSize box = QCheckBox::sizeHint();
    return QSize(CaptionLeft + metrics.horizontalAdvance(fCaption),
                 std::max(box.height(), metrics.height()));
}

void TFontCheckBox::paintEvent(QPaintEvent *event)
{
    QCheckBox::paintEvent(event);
    if (fCaption.isEmpty())
        return;
    QPainter canvas(this);
    const QFont font = captionFont();
    const QFontMetrics metrics(font);
    canvas.setFont(font);
    canvas.setPen(QColor::fromRgb(ColorToQRgb(ColorToRGB(fFontColor))));
    const int top = (height() - metrics.height()) / 2;
    canvas.drawText(CaptionLeft, top + metrics.ascent(), fCaption);
}
