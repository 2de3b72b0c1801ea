#pragma once

#include "controls/aerobuttonpaint.h"

#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QWidget>

class TAeroPanel;
class TImageList;

// The program's own button: image and caption, a separator line or a double chevron, in four
// states (normal, hot under the mouse, pressed, disabled), with an optional drop-down menu and an
// optional sub-folder arrow zone at its right end. It paints into an off-screen picture
// (DrawAeroButton) that a paint only copies. With UseParent its normal state shows the picture
// of the nearest enclosing TAeroPanel, so it looks flat on the panel until the mouse is over it.
//
// OnClick comes only from a left-button release over the button (a press dragged off and
// released outside is cancelled); OnButtonClick follows it for the button style unless the
// release was in the sub-folder arrow zone. Main thread only.
class TAeroButton : public QWidget
{
    Q_OBJECT

public:
    explicit TAeroButton(QWidget *parent = nullptr);
    ~TAeroButton() override;

    QString Caption() const { return fLook.caption; }
    // Sets the text, resizes with AutoSize and marks the picture.
    void SetCaption(const QString &value);
    // Not owned.
    const TImageList *Images() const { return fLook.images; }
    void SetImages(const TImageList *value);
    int ImageIndex() const { return fLook.imageIndex; }
    void SetImageIndex(int value);
    // Drawn when there is no image list.
    QImage Icon() const { return fLook.icon; }
    void SetIcon(const QImage &value) { fLook.icon = value; }
    TAeroButtonStyle Style() const { return fLook.style; }
    void SetStyle(TAeroButtonStyle value);
    TAeroStyle AeroStyle() const { return fLook.aeroStyle; }
    void SetAeroStyle(TAeroStyle value);
    TAeroDirection AeroDirection() const { return fLook.aeroDirection; }
    void SetAeroDirection(TAeroDirection value);
    TColor Color() const { return fLook.color; }
    void SetColor(TColor value);
    // The caption's colour; clWindowText follows the contrast of the background.
    TColor FontColor() const { return fLook.fontColor; }
    void SetFontColor(TColor value) { fLook.fontColor = value; }
    // Shows pressed while enabled; the state changes without marking the picture.
    bool Down() const { return fDown; }
    void SetDown(bool value);
    TDrawEdge CheveronDirection() const { return fLook.cheveronDirection; }
    void SetCheveronDirection(TDrawEdge value) { fLook.cheveronDirection = value; }
    bool DrawEdges() const { return fLook.drawEdges; }
    void SetDrawEdges(bool value);
    TDrawEdges DrawEdgesType() const { return fLook.drawEdgesType; }
    void SetDrawEdgesType(TDrawEdges value) { fLook.drawEdgesType = value; }
    bool HasSubFolderArrow() const { return fLook.hasSubFolderArrow; }
    void SetHasSubFolderArrow(bool value);
    // Not owned; a left press opens it below the button, or above near the screen's bottom.
    QMenu *DropDownMenu() const { return fDropDownMenu; }
    void SetDropDownMenu(QMenu *menu);
    bool UseParent() const { return fUseParent; }
    void SetUseParent(bool value) { fUseParent = value; }
    bool Flat() const { return fLook.flat; }
    void SetFlat(bool value) { fLook.flat = value; }
    bool AutoSize() const { return fAutoSize; }
    void SetAutoSize(bool value);
    bool DisabledGray() const { return fLook.disabledGray; }
    void SetDisabledGray(bool value) { fLook.disabledGray = value; }
    bool TextShadow() const { return fLook.textShadow; }
    void SetTextShadow(bool value) { fLook.textShadow = value; }
    int LumaOffsetPressed() const { return fLook.lumaOffsetPressed; }
    void SetLumaOffsetPressed(int value) { fLook.lumaOffsetPressed = value; }
    int LumaOffsetHot() const { return fLook.lumaOffsetHot; }
    void SetLumaOffsetHot(int value) { fLook.lumaOffsetHot = value; }

    TAeroButtonState State() const { return fState; }
    const QImage &DoubleBuffer() const { return fDoubleBuffer; }
    bool RequiresUpdate() const { return fRequiresUpdate; }
    const TAeroButtonLook &Look() const { return fLook; }

    // Draws the picture.
    void DoDraw();
    // Draws the picture and repaints at once.
    void FullRefresh();
    // Draws the picture at the next paint (several changes before it cost one drawing).
    void Invalidate()
    {
        markForUpdate();
        update();
    }
    // See AeroButtonDesiredSize.
    QSize GetDesiredSize() const;
    // The nearest enclosing painted panel, or null.
    TAeroPanel *ParentPanel() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void OnClick(TAeroButton *sender);
    void OnButtonClick(TAeroButton *sender);

protected:
    // Between background and content; answering false leaves the content out.
    virtual bool BeforeDrawContent(QPainter &canvas);

    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void markForUpdate() { fRequiresUpdate = true; }
    void fitToCaption();
    void showDropDownMenu();
    void menuClosed();

    TAeroButtonLook fLook;
    QImage fDoubleBuffer;
    bool fRequiresUpdate = true;
    TAeroButtonState fState = bsNormal;
    bool fUseParent = false;
    bool fAutoSize = false;
    bool fDown = false;
    QPointer<QMenu> fDropDownMenu;
};
