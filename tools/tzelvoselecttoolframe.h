#pragma once

#include "controls/icons/tcolor.h"
#include "foundation/itranslatable.h"

#include <QWidget>

class QLineEdit;
class TAeroButton;
class TFilterFrame;
class TZelvoRollUp;
class TZelvoSelectTool;

// The selection tool's bar under a panel: a roll-up header holding the mask field, the Select
// button and the close button, and below it (rolled open on demand) a filter frame that narrows
// the mask by size, date and attributes.
//
// Enter and Select apply, Esc and the close button do not. Leaving the bar applies too, but only
// when the focus moves to another widget of the same window: a pop-up of the filter frame (a
// combo's list, the date picker) or the window losing activation is not leaving. Main thread only.
class TZelvoSelectToolFrame : public QWidget, public ITranslatable
{
    Q_OBJECT

public:
    static constexpr int SpacerHeight = 3;
    static constexpr int BarHeight = 24;
    // The default mask Delete puts in.
    static const QString AllFilesMask;

    explicit TZelvoSelectToolFrame(QWidget *owner = nullptr);
    ~TZelvoSelectToolFrame() override;

    TZelvoSelectTool *Tool() const { return fTool; }
    void SetTool(TZelvoSelectTool *tool) { fTool = tool; }

    // The roll-up shows the filter.
    bool FilterOpen() const;
    void SetFilterOpen(bool value);
    void SetBarColor(TColor color);

    // The buttons' actions.
    void AeroButton1Click();
    void CloseButtonClick();
    // The focus moved: applies and closes when it left the bar for another widget of the window.
    void edtLocateExit();

    TZelvoRollUp *ZelvoRollUp1() const { return fZelvoRollUp1; }
    QLineEdit *edtLocate() const { return fEdtLocate; }
    TAeroButton *AeroButton1() const { return fAeroButton1; }
    TAeroButton *CloseButton() const { return fCloseButton; }
    TFilterFrame *FilterFrame1() const { return fFilterFrame1; }

    void Translate() override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool edtLocateKey(const QKeyEvent &key);
    void layoutControls();
    // The frame's height follows the roll-up's section.
    void fitHeight();
    bool inside(const QWidget *widget) const;

    TZelvoSelectTool *fTool = nullptr;
    QMetaObject::Connection fFocusWatch;
    // Cleared once Enter or Esc closes the bar, so that the focus leaving it does not apply again.
    bool fExitHandled = true;
    // Leaving counts only once the focus was in the bar.
    bool fEntered = false;
    QWidget *fSection = nullptr;
    TZelvoRollUp *fZelvoRollUp1 = nullptr;
    QLineEdit *fEdtLocate = nullptr;
    TAeroButton *fAeroButton1 = nullptr;
    TAeroButton *fCloseButton = nullptr;
    TFilterFrame *fFilterFrame1 = nullptr;
};
