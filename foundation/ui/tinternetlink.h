#pragma once

#include <QString>
#include <QWidget>

// A label that looks like a hyperlink (underlined, navy; dark red once clicked) and opens its
// target when clicked: a web address in the default browser (OpenURL), a file in the program of
// its type, or a new mail message for an e-mail address. It paints only its text, so its parent
// shows through; with an empty caption it is an invisible clickable area. Without FixedWidth it
// takes the size of its caption (lines break only at line breaks); with FixedWidth it keeps its
// size and elides the middle of a caption that does not fit. Main thread only.
class TinternetLink : public QWidget
{
    Q_OBJECT

public:
    explicit TinternetLink(QWidget *parent = nullptr);

    // The target; a web address of the program at creation.
    QString Link() const { return fLink; }
    void SetLink(const QString &link) { fLink = link; }
    QString Caption() const { return fCaption; }
    void SetCaption(const QString &caption);
    // The target is an e-mail address: a click opens "mailto:" followed by Link.
    bool IsEmail() const { return fIsEmail; }
    void SetIsEmail(bool value) { fIsEmail = value; }
    // Clicked at least once; shows the link in dark red.
    bool Clicked() const { return fClicked; }
    void SetClicked(bool value);
    // A click opens the target; when false a click only marks the link clicked and signals.
    bool IsLink() const { return fIsLink; }
    void SetIsLink(bool value) { fIsLink = value; }
    bool FixedWidth() const { return fFixedWidth; }
    void SetFixedWidth(bool value);
    // The pointing hand when true, the arrow when false (the hand is set at creation either way).
    bool UseHandCursor() const { return fUseHandCursor; }
    void SetUseHandCursor(bool value);

    // Opens the target; failures are logged, not shown.
    void DoLinkClick();

    // The font the caption is drawn in: the label's font, 8 points, underlined, in the colour of
    // the clicked state.
    QFont LinkFont() const;
    QColor LinkColor() const;
    // The text as painted: with FixedWidth, the caption with its middle elided to the width.
    QString ShownCaption() const;

    static constexpr QRgb kNavy = 0xFF000080;    // Delphi's clNavy
    static constexpr QRgb kDarkRed = 0xFF800000; // Delphi's clMaroon

Q_SIGNALS:
    // Every click released inside the label, before the target opens.
    void OnLinkClick();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void FitToCaption();

    QString fLink;
    QString fCaption;
    bool fIsEmail = false;
    bool fClicked = false;
    bool fIsLink = true;
    bool fFixedWidth = false;
    bool fUseHandCursor = false;
    bool fPressed = false; // draws the focus rectangle from press to release
};

// The web address a new link label points to.
QString DefaultInternetLink();
