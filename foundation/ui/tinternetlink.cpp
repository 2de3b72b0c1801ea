/*
 * Draws a caption as an underlined link and reports or follows a click on it. Changes of caption,
 * font or width mode go through FitToCaption, which sizes the widget to its text; with a fixed
 * width the text is shortened to the widget instead. A press turns on a dotted frame, and the
 * release turns it off and decides whether the click counts.
 */
#include "foundation/ui/tinternetlink.h"

#include "foundation/browserlauncher.h"

#include <QDesktopServices>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

QString DefaultInternetLink()
{
    return QStringLiteral("https://zelvo.example.org/");
}

TinternetLink::TinternetLink(QWidget *parent)
    : QWidget(parent)
    , fLink(DefaultInternetLink())
{
    // Only the text is drawn: the parent shows through.
    setAutoFillBackground(false);
    setCursor(Qt::PointingHandCursor);
}

void TinternetLink::SetCaption(const QString &caption)
{
    fCaption = caption;
    FitToCaption();
    repaint();
}

void TinternetLink::SetClicked(bool value)
{
    fClicked = value;
    update();
}

void TinternetLink::SetFixedWidth(bool value)
{
    fFixedWidth = value;
    FitToCaption();
    update();
}

void TinternetLink::SetUseHandCursor(bool value)
{
    fUseHandCursor = value;
    setCursor(value ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

QFont TinternetLink::LinkFont() const
{
    // The widget's font gives the family and style, but the size is always 8 points. Measuring and
    // painting must both use this font, or the text would not fit the computed size.
    QFont result = font();
    result.setPointSize(8);
    result.setUnderline(true);
    return result;
}

QColor TinternetLink::LinkColor() const
{
    return QColor::fromRgb(fClicked ? kDarkRed : kNavy);
}

QString TinternetLink::ShownCaption() const
{
    if (!fFixedWidth)
        return fCaption;
    return QFontMetrics(LinkFont())
        .elidedText(fCaption, Qt::ElideMiddle, width(), Qt::TextSingleLine);
}

void TinternetLink::FitToCaption()
{
    // An empty caption keeps the current size, so the widget does not collapse.
    if (fFixedWidth || fCaption.isEmpty())
        return;
    // The tab flag matches the one in paintEvent; without it a caption with tabs would be measured
    // differently from how it is drawn.
    const QSize size = QFontMetrics(LinkFont()).size(Qt::TextExpandTabs, fCaption);
    if (size != this->size())
        resize(size);
}

void TinternetLink::DoLinkClick()
{
    // The e-mail flag is tested first, whatever the link looks like. Otherwise "/tmp/a.txt" goes
    // to the desktop's file handler and an https link to OpenURL.
    if (fIsEmail) {
        OpenURL(QStringLiteral("mailto:") + fLink, false);
    } else if (fLink.startsWith(u'/') || fLink.startsWith(u"file:", Qt::CaseInsensitive)) {
        // A file opens in the program of its type, not in the browser.
        if (!QDesktopServices::openUrl(QUrl::fromUserInput(fLink)))
            qWarning("%s could not be opened", qPrintable(fLink));
    } else {
        OpenURL(fLink, false);
    }
}

void TinternetLink::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(LinkFont());
    painter.setPen(LinkColor());
    if (!fCaption.isEmpty()) {
        if (fFixedWidth) {
            painter.drawText(
                rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, ShownCaption());
        } else {
            painter.drawText(rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextExpandTabs, fCaption);
        }
    }
    if (fPressed) {
        QPen pen(LinkColor());
        pen.setStyle(Qt::DotLine);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // A thin pen draws the right and bottom edges one pixel beyond the rectangle's size, so a
        // widget of 100 by 20 needs 99 by 19 to show the whole frame.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void TinternetLink::mousePressEvent(QMouseEvent *event)
{
    fPressed = true;
    repaint();
    event->accept();
}

void TinternetLink::mouseReleaseEvent(QMouseEvent *event)
{
    fPressed = false;
    const QPoint at = event->position().toPoint();
    // Qt sends the release to the widget that was pressed even when the pointer has left it;
    // dragging off thus cancels the click.
    if (at.x() < 0 || at.x() > width() || at.y() < 0 || at.y() > height()) {
        update();
        return;
    }
    event->accept();
    fClicked = true;
    // Paints at once, so the clicked colour shows before a slot or the opening of the link takes
    // time.
    repaint();
    // A directly connected slot runs before fIsLink is read, so it must not delete this widget.
    emit OnLinkClick();
    if (fIsLink)
        DoLinkClick();
}

void TinternetLink::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange) {
        FitToCaption();
        update();
    }
    QWidget::changeEvent(event);
}
