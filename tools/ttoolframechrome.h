#pragma once

#include "controls/icons/tcolor.h"
#include "controls/twinsplitter.h"

#include <QString>
#include <QWidget>

class QBoxLayout;
class TAeroButton;
class TAeroPanel;
class TToolSplitter;

// The chrome every resizable tool frame shares: a 22-pixel glass header with an icon of the
// icon set and a 20 by 20 close button at its right, a body below it, and a TToolSplitter on the
// edge that faces the list (alRight for frames at the panel's left, alTop for frames below it).
// The subclass fills Body() and reacts to CloseButton(). Main thread only.
class TToolFrameChrome : public QWidget
{
    Q_OBJECT

public:
    static constexpr int HeaderHeight = 22;
    static constexpr int CloseButtonSize = 20;

    TToolFrameChrome(TAlign splitterEdge, const QString &iconName, int iconLeft, QWidget *parent);

    TAeroPanel *Header() const { return fHeader; }
    TAeroButton *CloseButton() const { return fCloseButton; }
    TToolSplitter *Splitter() const { return fSplitter; }
    // The area below the header; its layout holds the content.
    QWidget *Body() const { return fBody; }
    QBoxLayout *BodyLayout() const;
    // Buttons go into the header's row before the close button.
    void AddHeaderButton(TAeroButton *button);
    // The header's and the splitter's colour.
    void SetChromeColor(TColor color);

private:
    TAeroPanel *fHeader = nullptr;
    TAeroButton *fCloseButton = nullptr;
    TToolSplitter *fSplitter = nullptr;
    QWidget *fBody = nullptr;
};
