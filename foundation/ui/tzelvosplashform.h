#pragma once

#include "foundation/itranslatable.h"

#include <QImage>
#include <QTimer>
#include <QWidget>

class QPainter;

class TinternetLink;

// The borderless picture window shown while the program starts, and again as the About box. It
// draws everything itself into an off-screen image: the picture, "Zelvo" and the major version,
// "v" and the full version, the build date, the copyright line, the current start-up step and a
// progress line that grows by 15 percent per step (drawn at most full). Two invisible link areas
// on the picture open the program's web pages. A click on the window, Esc or closing it in any
// other way frees it. At most one exists at a time (SplashForm()). Main thread only.
class TZelvoSplashForm : public QWidget, public ITranslatable
{
    Q_OBJECT

public:
    // startupPhase: the start-up splash (a normal window that CloseSplash closes); otherwise the
    // About window (stays on top, closed only by the user).
    explicit TZelvoSplashForm(bool startupPhase);
    ~TZelvoSplashForm() override;

    void Translate() override;

    bool StartupPhase() const { return fStartupPhase; }
    // True once the window painted itself while the window system showed it.
    bool PaintedOnScreen() const { return fPaintedOnScreen; }
    // Runs the events (user input left queued) until the window is painted on screen, at most
    // timeoutMs.
    void WaitUntilOnScreen(int timeoutMs);

    // Draws the window's picture into the off-screen image and returns it.
    // The splash as the window shows it, drawn into DoubleBuffer.
    const QImage &PaintBuffer();

    // The program's picture (drawn in code), at the window's size; opaque.
    static QImage MakeSplashPicture();
    // Where a program carries MakeSplashPicture rendered at its build, as an opaque PNG.
    static constexpr char kSplashPictureResource[] = ":/zelvo/splash/picture.png";
    // The picture the window shows: the rendered one when the program carries it, else drawn.
    static QImage SplashPicture();
    // The fixed build date, day-month-year without leading zeros ("20-9-2024").
    static QString BuildDateText();

    // Public so that the start-up code and tests reach the parts.
    TinternetLink *internetLink3 = nullptr;
    TinternetLink *internetLink1 = nullptr;
    QTimer *Timer1 = nullptr; // 100 ms, never started
    QImage Splash;            // the picture
    QImage DoubleBuffer;      // the off-screen image
    QImage fStaticLayer;      // the picture with its fixed texts, drawn once per language
    QString fStaticVersion;   // the version fStaticLayer shows
    int Progress = 0;         // percent; grows by 15 per start-up step
    QString Info;             // the current start-up step
    QString Version;          // GetProgramVersion()

protected:
    void paintEvent(QPaintEvent *event) override;
    void EnsureStaticLayer();
    void PaintSplash(QPainter &painter);
    void showEvent(QShowEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool fStartupPhase = false;
    bool fPaintedOnScreen = false;
};

// The splash window while it exists, else null.
TZelvoSplashForm *SplashForm();
// Reads the splash's picture on a thread of its own while the program starts, so that the splash
// takes it ready; Finish joins the thread (the end of the process joins it too).
void StartSplashPictureWarmUp();
void FinishSplashPictureWarmUp();
// Shows the start-up splash centred on the primary screen's work area and paints it at once;
// nothing when a splash exists.
void ShowSplash();
// Shows the About window (stays on top, centred); nothing when a splash exists.
void ShowAboutSplash();
bool IsSplashShown();
// Closes the start-up splash; the About window stays.
void CloseSplash();
// Passes the step to the start-up step marker; unless silent, the splash (when shown) advances
// its progress by 15, shows the text and paints at once.
void SplashProgress(const QString &text, bool silent = false);
