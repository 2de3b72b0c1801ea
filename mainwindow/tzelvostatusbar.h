#pragma once

#include "controls/icons/tcolor.h"
#include "mainwindow/tcpuusage.h"

#include <QStatusBar>
#include <QString>

class QPainter;
class TStatusGraphPanel;
class TStatusKeyboardPanel;
class TStatusTextPanel;

// What the status bar's graphs show, kept by the main window's one-second timer. Rings hold 31
// samples, index 30 the newest; a negative sample is "none" and draws nothing.
struct TStatusGraphs
{
    static constexpr double InitialTransferMax = 10485760; // 10 MB/s

    // One ring per processor, or a single ring of their average (fractions 0..1).
    QList<TCPUUsage::TRing> CPU;
    // How many of each processor ring's newest samples are drawn.
    int CPUSamples = TCPUUsage::kSamples;
    TCPUUsage::TRing Memory = emptyRing();   // fractions 0..1
    TCPUUsage::TRing Transfer = emptyRing(); // bytes per second
    // The largest transfer speed seen: the transfer graph's full height.
    double TransferMax = InitialTransferMax;
    QString MemoryStr;
    QString TransferStr;

    static TCPUUsage::TRing emptyRing();
    // Drops the oldest sample of ring and stores value as the newest.
    static void Shift(TCPUUsage::TRing &ring, double value);
};

struct TStatusGraphColors
{
    TColor Frame = 0;
    TColor Bar = 0;
    TColor Text = 0;
    // The painting theme: 2 draws each graph's box flat.
    int AeroTheme = 0;
};

// Draws the graphs' labels, boxes and bars from rect's left edge ("CPU:", one box per processor
// ring, memory, transfer and the newest transfer speed) and answers the width they took.
int PaintStatusGraphs(QPainter &canvas,
                      const QRect &rect,
                      const TStatusGraphs &graphs,
                      const TStatusGraphColors &colors);

// The main window's status bar, 20 pixels high before scaling, with three panels: the lock keys
// (CAPS, NUM, SCRL and OVR or INS, dimmed while off), the graphs (at least 100 pixels wide,
// widened to what they need and never narrowed; a click starts the system monitor) and a text.
// Hovering the graphs or the text shows their help balloon. Main thread only.
class TZelvoStatusBar : public QStatusBar
{
    Q_OBJECT

public:
    explicit TZelvoStatusBar(QWidget *parent = nullptr);

    TStatusGraphs &Graphs() { return fGraphs; }
    const TStatusGraphs &Graphs() const { return fGraphs; }
    // The graphs are drawn from the first call on (the first second has no samples).
    void SetGraphsReady(bool ready);
    bool GraphsReady() const { return fGraphsReady; }
    // Repaints the graphs' panel after the timer changed them.
    void GraphsChanged();

    // Panel 2's text; repainted only when it changed.
    void SetStatusText(const QString &text);
    QString StatusText() const { return fStatusText; }

    // Reads the lock keys again and repaints panel 0 when a light changed.
    void UpdateKeyboardState();
    bool InsertMode() const { return fInsertMode; }

    // Panels 0, 1 and 2.
    QWidget *Panel(int index) const;

    // The first system monitor found on PATH (desktop environments' own first); empty when none.
    static QString SystemMonitorProgram();
    // Starts it, detached; false when there is none or it did not start.
    static bool StartSystemMonitor();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    friend class TStatusGraphPanel;
    friend class TStatusKeyboardPanel;
    friend class TStatusTextPanel;

    TStatusGraphColors graphColors() const;
    TColor textColor() const;

    TStatusKeyboardPanel *fKeyboard = nullptr;
    TStatusGraphPanel *fGraphPanel = nullptr;
    TStatusTextPanel *fText = nullptr;
    TStatusGraphs fGraphs;
    QString fStatusText;
    bool fGraphsReady = false;
    bool fCapsLock = false;
    bool fNumLock = false;
    bool fScrollLock = false;
    // The Insert key's toggle, as the program's own windows saw it pressed.
    bool fInsertMode = false;
};
