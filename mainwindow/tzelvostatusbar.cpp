/*
 * Keeps the status bar's three panels in step with the bar's own state: the panels hold no data,
 * they read the bar's private fields as friends whenever they paint. State changes go through the
 * bar, which stores the new value and asks just the panel concerned for an update. Lock keys and
 * the insert mode arrive through an event filter on the application, graph samples through the
 * rings in Graphs() followed by GraphsChanged(). PaintStatusGraphs lays labels and graphs out from
 * left to right, each helper answering the x where the next one starts, and the total tells the
 * graph panel how wide it must be.
 */
#include "mainwindow/tzelvostatusbar.h"

#include "controls/aeropaint.h"
#include "controls/tquickhelp.h"
#include "foundation/sizetexts.h"
#include "foundation/tzelvocolors.h"
#include "platform/keyboardlocks.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>

namespace {

// Built from the three channels alone, so the result is opaque; a caller that wants it dimmed sets
// the alpha afterwards.
QColor toQColor(TColor color)
{
    return QColor(ColorRed(color), ColorGreen(color), ColorBlue(color));
}

// One graph of the newest samples of ring: its box from x, then a bar per sample from the
// bottom, value / scale of the graph's height. Answers the x after it.
int paintGraph(QPainter &canvas,
               int x,
               const QRect &area,
               const TCPUUsage::TRing &ring,
               int samples,
               double scale,
               const TStatusGraphColors &colors)
{
    // Two free pixels before the box, then one pixel for each side of its frame. With x = 40 and
    // 31 samples the box starts at 42, is 33 wide, and 75 is answered.
    x += 2;
    const QRect box(x, area.top(), samples + 2, area.height());
    if (colors.AeroTheme == 2)
        PaintAeroBox(canvas, box, asGlass, adTopBottom, colors.Frame, 0, true);
    else
        PaintAeroBox(canvas, box, asNone, adTopBottom, colors.Frame, 0, false);
    const int h = area.height();
    // The newest samples sit at the ring's end, so the start is counted back from there: with 31
    // slots and samples = 20, slots 11 to 30 are drawn. samples must not exceed kSamples, or the
    // index would fall before the ring.
    const int first = TCPUUsage::kSamples - samples;
    for (int i = 0; i < samples; ++i) {
        const double value = ring[size_t(first + i)];
        // Negative marks a slot without a sample; the test of scale keeps the division below from
        // a zero divisor.
        if (value < 0 || scale <= 0)
            continue;
        // With h = 18 and scale 1.0 a value of 0.5 gives 9 pixels and 0.02 rounds to 0, which
        // draws no bar. A value above scale is cut to the full height instead of leaving the box.
        const int height = std::clamp(int(std::lround(value / scale * h)), 0, h);
        if (height > 0)
            canvas.fillRect(x + 1 + i, area.bottom() + 1 - height, 1, height, toQColor(colors.Bar));
    }
    // Must match the box's width above, as the next label or graph starts here.
    return x + samples + 2;
}

// A label drawn at x, vertically centred; answers the x after advance's width.
int paintLabel(
    QPainter &canvas, int x, const QRect &rect, const QString &text, const QString &advance)
{
    // text is what gets drawn, advance is only measured: callers pass the same words with trailing
    // spaces to leave a gap before the graph.
    const QFontMetrics metrics = canvas.fontMetrics();
    canvas.drawText(QRect(x, rect.top(), metrics.horizontalAdvance(text) + 1, rect.height()),
                    Qt::AlignLeft | Qt::AlignVCenter,
                    text);
    return x + metrics.horizontalAdvance(advance);
}

void showBalloon(const QString &hintId, int textId, int titleId, const QPoint &globalPos)
{
    QuickHelp().ShowHelp(
        hintId, textId, titleId, QString(), QStringLiteral("Stopwatch"), -1, globalPos, false);
}

} // namespace

TCPUUsage::TRing TStatusGraphs::emptyRing()
{
    TCPUUsage::TRing ring;
    // Any negative value would do as "none": paintGraph skips it, so a new ring shows an empty box
    // and not a row of zeros.
    ring.fill(-1.0);
    return ring;
}

void TStatusGraphs::Shift(TCPUUsage::TRing &ring, double value)
{
    // Rotating left by one brings the oldest sample to the back, where value overwrites it: 1, 2,
    // 3 with a new 4 becomes 2, 3, 1 and then 2, 3, 4. The ring's length never changes.
    std::rotate(ring.begin(), ring.begin() + 1, ring.end());
    ring.back() = value;
}

int PaintStatusGraphs(QPainter &canvas,
                      const QRect &rect,
                      const TStatusGraphs &graphs,
                      const TStatusGraphColors &colors)
{
    // The pen and background mode set here are undone by the restore at the end, so the caller's
    // painter comes back as it was.
    canvas.save();
    canvas.setPen(toQColor(colors.Text));
    canvas.setBackgroundMode(Qt::TransparentMode);
    // The graphs leave the panel's top and bottom pixel free.
    const QRect area(rect.left(), rect.top() + 1, rect.width(), std::max(rect.height() - 2, 0));
    int x = rect.left() + 2;
    x = paintLabel(canvas, x, rect, QStringLiteral("CPU:"), QStringLiteral("CPU: "));
    // One label serves all processor rings; their boxes follow each other with only paintGraph's
    // own gap between them.
    for (const TCPUUsage::TRing &ring : graphs.CPU)
        x = paintGraph(canvas, x, area, ring, graphs.CPUSamples, 1.0, colors);
    x += 2;
    x = paintLabel(canvas,
                   x,
                   rect,
                   QStringLiteral(" %1:").arg(graphs.MemoryStr),
                   QStringLiteral(" %1: ").arg(graphs.MemoryStr));
    x = paintGraph(canvas, x, area, graphs.Memory, TCPUUsage::kSamples, 1.0, colors);
    x += 2;
    x = paintLabel(canvas,
                   x,
                   rect,
                   QStringLiteral(" %1:").arg(graphs.TransferStr),
                   QStringLiteral(" %1: ").arg(graphs.TransferStr));
    x = paintGraph(
        canvas, x, area, graphs.Transfer, TCPUUsage::kSamples, graphs.TransferMax, colors);
    // A transfer ring without samples ends in -1, which would show as a negative speed; it is
    // shown as 0.
    const double newest = std::max(graphs.Transfer.back(), 0.0);
    const QString speed
        = u' ' + FormatSizeKB(qint64(std::llround(newest))) + QStringLiteral("/sec  ");
    // The trailing spaces are part of both arguments, so they count towards the width answered.
    x = paintLabel(canvas, x, rect, speed, speed);
    canvas.restore();
    // Relative to rect's left edge and including the two pixels of margin, so it can be used
    // directly as a panel width.
    return x - rect.left();
}

// ---- the panels

class TStatusKeyboardPanel : public QWidget
{
public:
    explicit TStatusKeyboardPanel(TZelvoStatusBar *bar)
        : QWidget(bar)
        , fBar(bar)
    {
        setObjectName(QStringLiteral("StatusKeyboard"));
        const QFontMetrics metrics(font());
        // Measured from the captions and the double spaces paintEvent puts between them, plus 12
        // pixels that include its left margin of 4. A caption changed there has to be changed here
        // too, or the last one may be cut off.
        setFixedWidth(metrics.horizontalAdvance(QStringLiteral("CAPS  NUM  SCRL  OVR")) + 12);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter canvas(this);
        const QColor on = toQColor(fBar->textColor());
        QColor off = on;
        // 80 of 255: the same text colour, about a third opaque, so the dimmed captions follow the
        // colour table as well.
        off.setAlpha(80);
        const QFontMetrics metrics = canvas.fontMetrics();
        int x = 4;
        // Draws one caption and moves x past it and two spaces, so the calls below set the order
        // on screen.
        const auto key = [&](const QString &caption, bool active) {
            canvas.setPen(active ? on : off);
            canvas.drawText(QRect(x, 0, metrics.horizontalAdvance(caption) + 1, height()),
                            Qt::AlignLeft | Qt::AlignVCenter,
                            caption);
            x += metrics.horizontalAdvance(caption + QStringLiteral("  "));
        };
        key(QStringLiteral("CAPS"), fBar->fCapsLock);
        key(QStringLiteral("NUM"), fBar->fNumLock);
        key(QStringLiteral("SCRL"), fBar->fScrollLock);
        // Insert is never dimmed: its caption tells the mode.
        key(fBar->fInsertMode ? QStringLiteral("OVR") : QStringLiteral("INS"), true);
    }

private:
    TZelvoStatusBar *fBar;
};

class TStatusGraphPanel : public QWidget
{
public:
    explicit TStatusGraphPanel(TZelvoStatusBar *bar)
        : QWidget(bar)
        , fBar(bar)
    {
        setObjectName(QStringLiteral("StatusGraphs"));
        setMinimumWidth(100);
        // Without tracking, move events come only while a button is held, and hovering would not
        // show the balloon.
        setMouseTracking(true);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Until the bar is told that its graphs are ready the panel stays blank and keeps its
        // starting width.
        if (!fBar->fGraphsReady)
            return;
        QPainter canvas(this);
        // The width is known only after drawing. Raising the minimum from inside the paint event
        // causes a new layout and another paint, but that one needs no more than the new minimum,
        // so it settles: 260 needed against 100 sets 260, and a later 250 changes nothing.
        const int needed = PaintStatusGraphs(canvas, rect(), fBar->fGraphs, fBar->graphColors());
        // Wider, never narrower: the graphs do not jump as the speed's text gets shorter.
        if (needed > minimumWidth())
            setMinimumWidth(needed);
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        showBalloon(QStringLiteral("StatusCPU"), 41317, 41318, event->globalPosition().toPoint());
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The release counts only inside the panel, so a press can be called off by dragging away
        // before letting go.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            TZelvoStatusBar::StartSystemMonitor();
    }

private:
    TZelvoStatusBar *fBar;
};

class TStatusTextPanel : public QWidget
{
public:
    explicit TStatusTextPanel(TZelvoStatusBar *bar)
        : QWidget(bar)
        , fBar(bar)
    {
        setObjectName(QStringLiteral("StatusText"));
        setMouseTracking(true);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter canvas(this);
        canvas.setPen(toQColor(fBar->textColor()));
        canvas.drawText(
            rect().adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, fBar->fStatusText);
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        showBalloon(QStringLiteral("StatusDebug"), 41319, 41320, event->globalPosition().toPoint());
    }

private:
    TZelvoStatusBar *fBar;
};

// ---- the bar

TZelvoStatusBar::TZelvoStatusBar(QWidget *parent)
    : QStatusBar(parent)
{
    setObjectName(QStringLiteral("StatusBar"));
    setSizeGripEnabled(false);
    setMinimumHeight(20);
    // The panels come first: the event filter and UpdateKeyboardState below both use fKeyboard.
    // The order of the addWidget calls is the order on screen and the one Panel() numbers them by;
    // the text takes all spare width.
    fKeyboard = new TStatusKeyboardPanel(this);
    fGraphPanel = new TStatusGraphPanel(this);
    fText = new TStatusTextPanel(this);
    addWidget(fKeyboard);
    addWidget(fGraphPanel);
    addWidget(fText, 1);
    // The lock keys change outside the program too: read again when it comes back to the front
    // and after a lock key, not on a timer.
    qApp->installEventFilter(this);
    UpdateKeyboardState();
}

bool TZelvoStatusBar::eventFilter(QObject *watched, QEvent *event)
{
    // Key events are also sent to the window object behind the widgets, which isWidgetType leaves
    // out. A release that passes through several parents reads the locks again each time, which
    // costs little since UpdateKeyboardState repaints only on a change.
    if (event->type() == QEvent::KeyRelease && watched->isWidgetType()) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (!key->isAutoRepeat()
            && (key->key() == Qt::Key_CapsLock || key->key() == Qt::Key_NumLock
                || key->key() == Qt::Key_ScrollLock))
            UpdateKeyboardState();
    } else if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Each key press reaches every widget up the parent chain: only the one that has the
        // focus counts.
        if (key->key() == Qt::Key_Insert && !key->isAutoRepeat()
            && watched == QApplication::focusWidget()) {
            // Must run once per press: a key passed from a widget to its parent and counted at
            // both would toggle twice and end where it began.
            fInsertMode = !fInsertMode;
            fKeyboard->update();
        }
    } else if (event->type() == QEvent::ApplicationStateChange && watched == qApp
               && QGuiApplication::applicationState() == Qt::ApplicationActive) {
        UpdateKeyboardState();
    }
    // Always false: the filter only watches, and true would take the event away from every widget
    // in the program.
    return false;
}

// The inner block ends the first painter before QStatusBar paints, because a widget can have only
// one active painter at a time. The base class then draws over the filled background and the
// darker line at the top.
void TZelvoStatusBar::paintEvent(QPaintEvent *event)
{
    {
        // The colour table's, not the style's: the texts and graphs are drawn for it.
        QPainter canvas(this);
        const TColor color = ZelvoColors()->GetColor(QStringLiteral("StatusBar"));
        FillSolidRect(canvas, rect(), color);
        canvas.fillRect(0, 0, width(), 1, toQColor(AdjustLightness(color, -35)));
    }
    QStatusBar::paintEvent(event);
}

void TZelvoStatusBar::SetGraphsReady(bool ready)
{
    // Also repaints when ready is false, which clears the panel.
    fGraphsReady = ready;
    fGraphPanel->update();
}

void TZelvoStatusBar::GraphsChanged()
{
    if (fGraphsReady)
        fGraphPanel->update();
}

void TZelvoStatusBar::SetStatusText(const QString &text)
{
    if (text == fStatusText)
        return;
    fStatusText = text;
    fText->update();
}

void TZelvoStatusBar::UpdateKeyboardState()
{
    const Platform::TKeyboardLocks locks = Platform::ReadKeyboardLocks();
    // Compared before storing, so the frequent calls from the event filter cause no needless
    // repaints.
    if (locks.CapsLock == fCapsLock && locks.NumLock == fNumLock && locks.ScrollLock == fScrollLock)
        return;
    fCapsLock = locks.CapsLock;
    fNumLock = locks.NumLock;
    fScrollLock = locks.ScrollLock;
    fKeyboard->update();
}

QWidget *TZelvoStatusBar::Panel(int index) const
{
    // Numbers follow the order in which the constructor adds the panels; any other index answers
    // nullptr.
    switch (index) {
    case 0:
        return fKeyboard;
    case 1:
        return fGraphPanel;
    case 2:
        return fText;
    default:
        return nullptr;
    }
}

TStatusGraphColors TZelvoStatusBar::graphColors() const
{
    // Frame and bars are darker shades of the colour the bar is filled with. They are worked out
    // at each paint, so a changed colour table shows with the next repaint.
    const TColor status = ZelvoColors()->GetColor(QStringLiteral("StatusBar"));
    TStatusGraphColors colors;
    colors.Frame = AdjustLightness(status, -25);
    colors.Bar = AdjustLightness(status, -50);
    colors.Text = textColor();
    colors.AeroTheme = AeroTheme();
    return colors;
}

TColor TZelvoStatusBar::textColor() const
{
    return ZelvoColors()->GetColor(QStringLiteral("ToolbarTextColor"));
}

QString TZelvoStatusBar::SystemMonitorProgram()
{
    static const char *const programs[] = {"gnome-system-monitor",
                                           "plasma-systemmonitor",
                                           "ksysguard",
                                           "mate-system-monitor",
                                           "xfce4-taskmanager",
                                           "lxtask",
                                           "qps"};
    // The list's order is the preference. The search runs anew at each call, so a monitor
    // installed meanwhile is found, and the path answered is absolute.
    for (const char *program : programs) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(program));
        if (!found.isEmpty())
            return found;
    }
    return {};
}

bool TZelvoStatusBar::StartSystemMonitor()
{
    const QString program = SystemMonitorProgram();
    // The empty test comes first, so nothing is launched without a program. Detached, the monitor
    // goes on running after this program ends.
    return !program.isEmpty() && QProcess::startDetached(program, {});
}
