#pragma once

#include "controls/aeropanelpaint.h"

#include <QImage>
#include <QWidget>

class QPainter;
class TImageList;

// The panel of most windows: an outline on chosen edges, a shaded background, an optional
// progress bar, up to four clickable images and a one-line caption, all drawn into an
// off-screen picture (DrawAeroPanel) that a paint only copies. Setters that change the look mark
// the picture; the next paint draws it once. Painted buttons inside with UseParent copy their
// background from this picture, so every drawing makes the buttons inside draw again.
//
// With UseFlowPanel the visible children are laid out as a wrapping flow (FlowPlace) whenever
// the panel or a child changes size or visibility, and with AutoSizeHeight the panel takes the
// rows' height. Main thread only.
class TAeroPanel : public QWidget
{
    Q_OBJECT

public:
    explicit TAeroPanel(QWidget *parent = nullptr);
    ~TAeroPanel() override;

    TAeroStyle AeroStyle() const { return fLook.aeroStyle; }
    void SetAeroStyle(TAeroStyle value);
    TAeroDirection AeroDirection() const { return fLook.aeroDirection; }
    void SetAeroDirection(TAeroDirection value);
    TColor Color() const { return fLook.color; }
    void SetColor(TColor value);
    // The caption's colour; clWindowText follows the contrast of Color.
    TColor FontColor() const { return fLook.fontColor; }
    void SetFontColor(TColor value) { fLook.fontColor = value; }
    TDrawEdges DrawEdges() const { return fLook.drawEdges; }
    void SetDrawEdges(TDrawEdges value);
    int BorderColorOffset() const { return fLook.borderColorOffset; }
    void SetBorderColorOffset(int value) { fLook.borderColorOffset = value; }
    int ProgressColorOffset() const { return fLook.progressColorOffset; }
    void SetProgressColorOffset(int value) { fLook.progressColorOffset = value; }
    // Thousandths; setting it draws and repaints at once.
    int Progress() const { return fLook.progress; }
    void SetProgress(int value);
    // Slots 0 to 3 (Images, Images1, ...); plain stores that owners follow with FullRefresh.
    // The lists are not owned.
    const TImageList *Images(int slot = 0) const;
    void SetImages(const TImageList *images, int slot = 0);
    int ImageIndex(int slot = 0) const;
    void SetImageIndex(int index, int slot = 0);
    int ImageTop() const { return fLook.imageTop; }
    void SetImageTop(int value) { fLook.imageTop = value; }
    int ImageLeft() const { return fLook.imageLeft; }
    void SetImageLeft(int value) { fLook.imageLeft = value; }
    bool CloseButton() const { return fLook.closeButton; }
    void SetCloseButton(bool value) { fLook.closeButton = value; }
    QString Caption() const { return fLook.caption; }
    void SetCaption(const QString &value);
    TAlignment Alignment() const { return fLook.alignment; }
    void SetAlignment(TAlignment value) { fLook.alignment = value; }
    int BorderWidth() const { return fLook.borderWidth; }
    void SetBorderWidth(int value) { fLook.borderWidth = value; }

    bool UseFlowPanel() const { return fUseFlowPanel; }
    // Lays the children out again at once.
    void SetUseFlowPanel(bool value);
    TFlowStyle FlowStyle() const { return fFlowStyle; }
    void SetFlowStyle(TFlowStyle value) { fFlowStyle = value; }
    bool AutoWrap() const { return fAutoWrap; }
    void SetAutoWrap(bool value) { fAutoWrap = value; }
    bool AutoSizeHeight() const { return fAutoSizeHeight; }
    void SetAutoSizeHeight(bool value);

    const QImage &DoubleBuffer() const { return fDoubleBuffer; }
    bool RequiresUpdate() const { return fRequiresUpdate; }
    void SetRequiresUpdate(bool value) { fRequiresUpdate = value; }
    // The x where the caption ends: from the last drawing, or estimated on a caption change.
    int CaptionRight() const { return fCaptionRight; }
    // Where the slot's image was drawn last; clicks there raise OnImageClick.
    QRect ImageRect(int slot) const;
    const TAeroPanelLook &Look() const { return fLook; }

    // Draws the picture with its shading in the colour, then every painted button inside again.
    virtual void DoDraw(TColor color);
    void DoDraw() { DoDraw(fLook.color); }
    // Draws with Color and repaints at once.
    void FullRefresh();
    void ComputeCaptionRight();
    // The flow layout of the children now (it otherwise runs after child and size changes).
    void AlignControls();
    // Kept for owners that call it; it does nothing.
    void Blick() {}

    QSize sizeHint() const override;

Q_SIGNALS:
    // After every drawing, with a painter on the picture, so that an owner can draw more.
    void OnPaint(TAeroPanel *sender, QPainter &canvas);
    // A press inside the slot's image rectangle (edges included).
    void OnImageClick(TAeroPanel *sender, int image);

protected:
    virtual void ImageClick(int image);

    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void childEvent(QChildEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void markForUpdate() { fRequiresUpdate = true; }
    void redrawButtons();
    void scheduleAlign();

    TAeroPanelLook fLook;
    QImage fDoubleBuffer;
    bool fRequiresUpdate = true;
    std::array<QRect, 4> fImageRects;
    int fCaptionRight = 0;
    bool fUseFlowPanel = false;
    bool fAutoSizeHeight = false;
    TFlowStyle fFlowStyle = fsLeftRightTopBottom;
    bool fAutoWrap = false;
    // Set while AlignControls moves the children, whose own events must not start it again.
    bool fAligning = false;
    bool fAlignPending = false;
    // The height AutoSizeHeight asks of a layout; -1 without.
    int fAutoHeight = -1;
};
