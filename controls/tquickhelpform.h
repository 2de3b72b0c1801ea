#pragma once

#include "foundation/itranslatable.h"

#include <QPointer>
#include <QRegion>
#include <QWidget>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QPushButton;
class TQuickHelp;
class TQuickHelpMemo;
class TQuickHelpTimer;

// The balloon of the context-help service: a rounded body with a stem pointing at the spot asked
// about, a title, the hint text, an optional picture, a check box that leaves the help mode and a
// link button to the help page. It fades in when shown (alpha 0 to 250 in steps of 10, 10 ms each),
// closes after 10 s, on its close button, on its link button and when it loses the activation,
// and fades out (250 to 0) before it frees itself. Nothing waits: every step is a timer's.
// Main thread only.
class TQuickHelpForm : public QWidget, public ITranslatable
{
    Q_OBJECT

public:
    static constexpr int kDesignWidth = 476;
    static constexpr int kDesignHeight = 226;
    static constexpr int kMemoDesignWidth = 412;
    static constexpr int kMemoDesignHeight = 107;
    static constexpr int kLifeMs = 10000;

    explicit TQuickHelpForm(TQuickHelp *service);
    ~TQuickHelpForm() override;

    // Sets the texts on a balloon of its drawn size and fits it to the hint: the text panel
    // takes lines x line height + 10 pixels, and a one-line hint narrows the balloon to the text
    // width + 10 (at least half the panel's width). Once per balloon.
    void SetTexts(const QString &title,
                  const QString &hint,
                  const QString &wiki,
                  const QString &moreInfoTitle);

    struct TPlacement
    {
        QPoint topLeft;
        bool topStem;
    };
    // Where a balloon of the size goes for the point on a screen of the size: its stem on top
    // in the upper half of the screen, else at the bottom; 100 pixels left of the point, kept 10
    // pixels inside the screen's edges.
    static TPlacement Placement(const QPoint &point, const QSize &form, const QSize &screen);
    // The window's outline for a balloon of the size: the rounded body and the stem on top or at
    // the bottom; what lies outside is no part of the window.
    static QRegion Shape(const QSize &size, bool topStem);
    // Places the balloon for the point on the primary screen.
    void PlaceAt(const QPoint &point);

    // Closes without fading out, and frees the balloon once the caller has returned.
    void CloseNow();

    QLabel *Picture() const { return fImage; }
    QString WikiURL() const { return fWikiURL; }
    void SetWikiURL(const QString &wiki);
    bool TopStem() const { return fTopStem; }
    void SetTopStem(bool value);

    QString Title() const;
    QString Hint() const;
    int MemoLineCount() const;
    QSize MemoPanelSize() const { return fMemoSize; }
    QAbstractButton *WikiButton() const;
    QAbstractButton *CloseButton() const;
    QCheckBox *DisplayHintsBox() const { return fDisplayHints; }
    // The fade step in milliseconds (10; 30 after the automatic close) and the alpha now shown,
    // 255 once the fade-in is over.
    int BlendTick() const { return fBlendTick; }
    int Alpha() const { return fAlpha; }
    bool FadingOut() const { return fFadingOut; }

    void Translate() override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void relayout();
    void updateMask();
    void fadeStep();
    void setAlpha(int alpha);

    QPointer<TQuickHelp> fService;
    QWidget *fBody;          // Panel2
    QLabel *fImage;          // Image1
    QLabel *fTitle;          // Label1
    QAbstractButton *fClose; // btnClose
    QWidget *fMemoPanel;     // pnMemo
    TQuickHelpMemo *fMemo;   // Memo1
    QWidget *fBottom;        // Panel1
    QPushButton *fWiki;      // btnWiki
    QCheckBox *fDisplayHints;
    TQuickHelpTimer *fCloseTimer; // tmClose
    TQuickHelpTimer *fFadeTimer;

    QString fWikiURL;
    bool fTopStem = true;
    int fBlendTick = 10;
    int fAlpha = 0;
    QSize fMemoSize{kMemoDesignWidth, kMemoDesignHeight};
    bool fFadeStarted = false;
    bool fFadingOut = false;
    bool fDone = false;
    bool fWasActive = false;
};
