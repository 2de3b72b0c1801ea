#pragma once

#include "controls/icons/tcolor.h"
#include "foundation/itranslatable.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class TAeroButton;
class TAeroPanel;
class TZelvoPanelSearchTool;

// The type-ahead bar: a header with the search icon and caption, a white field holding the edit,
// the match counter and the buttons previous, next, select, deselect and hide, and a close button.
// The edit's keys steer the search (see eventFilter). Main thread only.
class TZelvoPanelSearchToolFrame : public QWidget, public ITranslatable
{
    Q_OBJECT

public:
    // The field's colour while only matching items are shown.
    static constexpr TColor MatchingOnlyColor = RGBColor(255, 176, 176);

    explicit TZelvoPanelSearchToolFrame(QWidget *owner = nullptr);
    ~TZelvoPanelSearchToolFrame() override;

    TZelvoPanelSearchTool *Tool() const { return fTool; }
    void SetTool(TZelvoPanelSearchTool *tool) { fTool = tool; }

    // Whether btnHide is down; setting it colours the field.
    bool ShowMatchingOnly() const;
    void SetShowMatchingOnly(bool value);
    // The header's colour; the field and the counter follow it.
    void SetBarColor(TColor value);
    TColor FieldColor() const { return fFieldColor; }

    QLineEdit *edtLocate() const { return fEdtLocate; }
    QLabel *counter() const { return fPanel2; }
    TAeroPanel *header() const { return fAeroPanel1; }
    TAeroButton *btnPrevious() const { return fBtnPrevious; }
    TAeroButton *btnNext() const { return fBtnNext; }
    TAeroButton *btnSelect() const { return fBtnSelect; }
    TAeroButton *btnDeselect() const { return fBtnDeselect; }
    TAeroButton *btnHide() const { return fBtnHide; }
    TAeroButton *closeButton() const { return fCloseButton; }

    void SetCounter(int matchIndex, int matchCount);

    void btnNextClick();
    void btnPreviousClick();
    // Every item with a match mark is selected (true) or deselected.
    void selectMatches(bool select);
    void btnHideClick();

    void Translate() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void createControls();
    void layoutField();
    void applyFieldColor();
    // The typing and keys of the edit; true when the key was used up.
    bool editKeyPress(class QKeyEvent *event);
    bool typeCharacter(const QString &typed);
    void stepMatch(bool forward);

    TZelvoPanelSearchTool *fTool = nullptr;
    QWidget *fSpacer = nullptr;
    TAeroPanel *fAeroPanel1 = nullptr;
    QWidget *fAeroPanel2 = nullptr;
    QLineEdit *fEdtLocate = nullptr;
    QLabel *fPanel2 = nullptr;
    QWidget *fPanel3 = nullptr;
    TAeroButton *fBtnPrevious = nullptr;
    TAeroButton *fBtnNext = nullptr;
    TAeroButton *fBtnSelect = nullptr;
    TAeroButton *fBtnDeselect = nullptr;
    TAeroButton *fBtnHide = nullptr;
    TAeroButton *fCloseButton = nullptr;
    TColor fBarColor = clWhite;
    TColor fFieldColor = clWhite;
    // Shift went down in the field and no other key since: its release flips the mode.
    bool fShiftAlone = false;
};
