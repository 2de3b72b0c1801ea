#pragma once

#include "controls/icons/tcolor.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QPainter;
class TImageList;
class TWideButtonCategory;
class TWideButtonCollection;
class TWideCategoryButtons;

// Buttons grouped in collapsible, coloured categories: the categories stacked along the flow
// (top to bottom, or left to right), the buttons of each laid out row by row either one per row
// across the width or in a grid of fixed cells, a scroll bar along the flow when they do not fit.
// Buttons and categories can be dragged to new places (a button copied with Ctrl) and are
// reached by mouse, wheel and keys. Main thread only.
//
// Rectangles are QRects read as left, top, right, bottom with right and bottom exclusive
// (RectFromEdges); every position is in the viewport's coordinates.

// The shades of the frames, on the HLS scale of 0..240: the lightness lowered (raised) by n.
TColor Darker(TColor color, int n);
TColor Lighter(TColor color, int n);

enum TWideCatButtonFlow : quint8 { cbfVertical, cbfHorizontal };

enum TWideCatButtonOption : quint16 {
    boAllowReorder = 0x001,
    boAllowCopyingButtons = 0x002,
    boFullSize = 0x004,
    boGradientFill = 0x008,
    boShowCaptions = 0x010,
    boVerticalCategoryCaptions = 0x020,
    boBoldCaptions = 0x040,
    boUsePlusMinus = 0x080,
    boCaptionOnlyBorder = 0x100,
};
using TWideCatButtonOptions = quint16;

enum TWideButtonDrawStateFlag : quint16 {
    bdsSelected = 0x001,
    bdsHot = 0x002,
    bdsFocused = 0x004,
    bdsDown = 0x008,
    bdsDragged = 0x010,
    bdsInsertLeft = 0x020,
    bdsInsertTop = 0x040,
    bdsInsertRight = 0x080,
    bdsInsertBottom = 0x100,
};
using TWideButtonDrawState = quint16;

enum class TGradientDirection : quint8 { gdHorizontal, gdVertical };

// One button. Deleting it takes it out of its collection and clears every reference the control
// holds to it.
class TWideButtonItem
{
public:
    explicit TWideButtonItem(TWideButtonCollection *collection);
    virtual ~TWideButtonItem();
    TWideButtonItem(const TWideButtonItem &) = delete;
    TWideButtonItem &operator=(const TWideButtonItem &) = delete;

    QString Caption() const { return fCaption; }
    void SetCaption(const QString &value);
    int ImageIndex() const { return fImageIndex; }
    void SetImageIndex(int value);
    QString Hint() const { return fHint; }
    void SetHint(const QString &value) { fHint = value; }
    void *Data() const { return fData; }
    void SetData(void *value) { fData = value; }
    std::shared_ptr<void> InterfaceData() const { return fInterfaceData; }
    void SetInterfaceData(std::shared_ptr<void> value) { fInterfaceData = std::move(value); }
    // Runs instead of the control's OnButtonClicked when set; the sender is the control.
    std::function<void(QObject *sender)> OnClick;

    // A linked action lends its text, tooltip, icon index (the action's data, when an int) and
    // trigger to the fields that are empty (-1, unset) at linking, and keeps them in step while
    // they still equal the action's. Unlinked when the action is destroyed.
    QAction *Action() const { return fAction; }
    void SetAction(QAction *action);

    // The caption, or the default name when it is empty.
    QString DisplayName() const;
    // Copies caption, image index, hint, data and the interface data.
    virtual void Assign(const TWideButtonItem &source);

    TWideButtonCollection *Collection() const { return fCollection; }
    TWideButtonCategory *Category() const;
    TWideCategoryButtons *ButtonGroup() const;
    int Index() const;
    // Moves the button within its collection.
    void SetIndex(int value);
    void ScrollIntoView();

private:
    friend class TWideButtonCollection;
    void ActionChange(bool checkDefaults);
    void Changed();

    int fImageIndex = -1;
    QString fCaption;
    void *fData = nullptr;
    QString fHint;
    std::shared_ptr<void> fInterfaceData;
    QPointer<QAction> fAction;
    QMetaObject::Connection fActionChanged;
    QMetaObject::Connection fActionGone;
    TWideButtonCollection *fCollection = nullptr;
};

// The buttons of one category; owns them.
class TWideButtonCollection
{
public:
    explicit TWideButtonCollection(TWideButtonCategory *category);
    ~TWideButtonCollection();
    TWideButtonCollection(const TWideButtonCollection &) = delete;
    TWideButtonCollection &operator=(const TWideButtonCollection &) = delete;

    TWideButtonCategory *Category() const { return fCategory; }
    int Count() const { return int(fItems.size()); }
    TWideButtonItem *Items(int index) const { return fItems.at(size_t(index)); }
    int IndexOf(const TWideButtonItem *item) const;

    // A new button (of the control's item class) at the end.
    TWideButtonItem *Add();
    // Moves item (a new one when null) into this collection at index, or at the end when index
    // is negative or beyond it; answers the item.
    TWideButtonItem *AddItem(TWideButtonItem *item, int index);
    TWideButtonItem *Insert(int index) { return AddItem(nullptr, index); }
    // Deletes the button at index.
    void Delete(int index);
    void Clear();
    // Replaces the buttons by copies of source's.
    void Assign(const TWideButtonCollection &source);
    void Move(int from, int to);

    void BeginUpdate() { ++fUpdateCount; }
    void EndUpdate();
    bool Updating() const { return fUpdateCount > 0; }

private:
    friend class TWideButtonItem;
    friend class TWideButtonCategory;
    void attach(TWideButtonItem *item, int index);
    void detach(TWideButtonItem *item);
    void itemChanged(TWideButtonItem *item);
    void changed();

    TWideButtonCategory *fCategory;
    std::vector<TWideButtonItem *> fItems;
    int fUpdateCount = 0;
};

class TWideButtonCategories;

// One category: its caption, colours, collapsed state and buttons. Deleting it takes it out of
// the control, clearing the selection when it held the selected button.
class TWideButtonCategory
{
public:
    explicit TWideButtonCategory(TWideButtonCategories *categories);
    virtual ~TWideButtonCategory();
    TWideButtonCategory(const TWideButtonCategory &) = delete;
    TWideButtonCategory &operator=(const TWideButtonCategory &) = delete;

    QString Caption() const { return fCaption; }
    void SetCaption(const QString &value);
    bool Collapsed() const { return fCollapsed; }
    void SetCollapsed(bool value);
    TColor Color() const { return fColor; }
    void SetColor(TColor value);
    TColor GradientColor() const { return fGradientColor; }
    void SetGradientColor(TColor value);
    TColor TextColor() const { return fTextColor; }
    void SetTextColor(TColor value);
    TWideButtonCollection *Items() const { return fItems.get(); }
    void SetItems(const TWideButtonCollection &value) { fItems->Assign(value); }
    void *Data() const { return fData; }
    void SetData(void *value) { fData = value; }
    std::shared_ptr<void> InterfaceData() const { return fInterfaceData; }
    void SetInterfaceData(std::shared_ptr<void> value) { fInterfaceData = std::move(value); }

    // Where the last layout put the category along the flow, unscrolled.
    int Start() const { return fStart; }
    int End() const { return fEnd; }

    // Copies everything but the buttons.
    virtual void Assign(const TWideButtonCategory &source);
    // The first button whose caption equals caption ignoring case, or -1.
    int IndexOf(const QString &caption) const;
    void ScrollIntoView();

    TWideButtonCategories *Categories() const { return fCategories; }
    TWideCategoryButtons *ButtonGroup() const;
    int Index() const;
    // Moves the category, scrolls it into view and raises OnReorderCategory with the category
    // that stood at the new place.
    void SetIndex(int value);

private:
    friend class TWideButtonCategories;
    friend class TWideCategoryButtons;
    void changed();

    QString fCaption;
    bool fCollapsed = false;
    TColor fColor;
    TColor fGradientColor = clNone;
    TColor fTextColor;
    std::unique_ptr<TWideButtonCollection> fItems;
    int fStart = 0;
    int fEnd = 0;
    void *fData = nullptr;
    std::shared_ptr<void> fInterfaceData;
    TWideButtonCategories *fCategories = nullptr;
};

// The colour the next new category takes from the rotating table of ten; the position is the
// process's, so that tests can set it.
TColor NextDefaultCategoryColor();
void SetDefaultCategoryColorPosition(int position);

// The categories of one control; owns them.
class TWideButtonCategories
{
public:
    explicit TWideButtonCategories(TWideCategoryButtons *buttonGroup);
    virtual ~TWideButtonCategories();
    TWideButtonCategories(const TWideButtonCategories &) = delete;
    TWideButtonCategories &operator=(const TWideButtonCategories &) = delete;

    TWideCategoryButtons *ButtonGroup() const { return fButtonGroup; }
    int Count() const { return int(fItems.size()); }
    TWideButtonCategory *Items(int index) const { return fItems.at(size_t(index)); }
    int IndexOf(const TWideButtonCategory *category) const;
    // The first category whose caption equals caption ignoring case, or -1.
    int IndexOf(const QString &caption) const;

    TWideButtonCategory *Add();
    TWideButtonCategory *AddItem(TWideButtonCategory *category, int index);
    TWideButtonCategory *Insert(int index) { return AddItem(nullptr, index); }
    void Delete(int index);
    void Clear();
    // Replaces the categories by copies of source's, buttons included.
    void Assign(const TWideButtonCategories &source);
    void Move(int from, int to);

    void BeginUpdate() { ++fUpdateCount; }
    void EndUpdate();
    bool Updating() const { return fUpdateCount > 0; }

private:
    friend class TWideButtonCategory;
    void attach(TWideButtonCategory *category, int index);
    void detach(TWideButtonCategory *category);
    void changed();

    TWideCategoryButtons *fButtonGroup;
    std::vector<TWideButtonCategory *> fItems;
    int fUpdateCount = 0;
};

class TWideCategoryButtons : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit TWideCategoryButtons(QWidget *parent = nullptr);
    ~TWideCategoryButtons() override;

    // Copies the categories with their buttons, the button sizes and the options.
    void Assign(const TWideCategoryButtons &source);

    TWideButtonCategories *Categories() const { return fButtonCategories.get(); }
    TWideCatButtonFlow ButtonFlow() const { return fButtonFlow; }
    void SetButtonFlow(TWideCatButtonFlow value);
    TWideCatButtonOptions ButtonOptions() const { return fButtonOptions; }
    void SetButtonOptions(TWideCatButtonOptions value);
    int ButtonWidth() const { return fButtonWidth; }
    void SetButtonWidth(int value);
    int ButtonHeight() const { return fButtonHeight; }
    void SetButtonHeight(int value);
    // Not owned; must outlive the control or be unset first.
    TImageList *Images() const { return fImages; }
    void SetImages(TImageList *value);
    TColor Color() const { return fColor; }
    void SetColor(TColor value);
    TColor HotButtonColor() const { return fHotButtonColor; }
    void SetHotButtonColor(TColor value);
    TColor SelectedButtonColor() const { return fSelectedButtonColor; }
    void SetSelectedButtonColor(TColor value);
    TColor RegularButtonColor() const { return fRegularButtonColor; }
    void SetRegularButtonColor(TColor value);
    TGradientDirection GradientDirection() const { return fGradientDirection; }
    void SetGradientDirection(TGradientDirection value);
    TColor BackgroundGradientColor() const { return fBackgroundGradientColor; }
    void SetBackgroundGradientColor(TColor value);
    TGradientDirection BackgroundGradientDirection() const { return fBackgroundGradientDirection; }
    void SetBackgroundGradientDirection(TGradientDirection value);

    TWideButtonItem *SelectedItem() const { return fSelectedItem; }
    void SetSelectedItem(TWideButtonItem *value);
    TWideButtonItem *FocusedItem() const { return fFocusedItem; }
    void SetFocusedItem(TWideButtonItem *value);
    TWideButtonItem *HotButton() const { return fHotButton; }
    TWideButtonItem *DownButton() const { return fDownButton; }
    TWideButtonItem *DragButton() const { return fDragButton; }
    // Starts a drag of the button from the cursor's place.
    void SetDragButton(TWideButtonItem *value);
    TWideButtonCategory *DragCategory() const { return fDragCategory; }
    bool DragStarted() const { return fDragStarted; }
    // The picture shown while a drag runs, and its hot spot.
    const QImage &DragImage() const { return fDragImage; }
    QPoint DragImageHotSpot() const { return fDragHotSpot; }

    // Metrics.
    int GutterSize() const { return fGutterSize; }
    int CollapsedHeight() const { return fCollapsedHeight; }
    int SideBufferSize() const { return fSideBufferSize; }
    int ScrollPos() const { return fScrollPos; }
    int ScrollMax() const { return fScrollMax; }
    int PageAmount() const { return fPageAmount; }
    bool ScrollBarShown() const { return fScrollBarShown; }

    // Geometry.
    void GetCategoryBounds(const TWideButtonCategory *category,
                           int startingPos,
                           QRect &categoryBounds,
                           QRect &buttonBounds) const;
    QRect GetCategoryRect(const TWideButtonCategory *category) const;
    QRect GetButtonRect(const TWideButtonItem *button) const;
    TWideButtonCategory *GetCategoryAt(int x, int y) const;
    TWideButtonItem *GetButtonAt(int x, int y, TWideButtonCategory *category = nullptr) const;
    void ScrollIntoView(const TWideButtonItem *button);
    void ScrollIntoView(const TWideButtonCategory *category);
    void UpdateButton(const TWideButtonItem *button);
    void UpdateAllButtons();

    // The scroll bar's requests, along the flow; positions are clamped except the thumb's.
    enum TScrollCode { scLineUp, scLineDown, scPageUp, scPageDown, scPosition, scTop, scBottom };
    void Scroll(TScrollCode code, int position = 0);

    // Painting: the whole client, one category, one cell (what a subclass may replace), each onto
    // the canvas given.
    void Paint(QPainter &canvas);
    void DrawCategory(TWideButtonCategory *category, QPainter &canvas, int startingPos);
    virtual void DrawButton(TWideButtonItem *button,
                            QPainter &canvas,
                            const QRect &rect,
                            TWideButtonDrawState state);

    // Dragging inside the control: the drop target under a point (a null button with a category
    // is the end of that category), the insertion marks, the drag image.
    void
    GetTargetAt(int x, int y, TWideButtonItem *&targetButton, TWideButtonCategory *&targetCategory);
    void SetInsertionButton(TWideButtonItem *insertionButton,
                            TWideButtonCategory *insertionCategory);
    void RemoveInsertionPoints();
    void GenerateDragImage();
    TWideButtonItem *InsertionButton(TWideButtonDrawStateFlag mark) const;
    // What a drag of this control over the point does: whether a drop there is taken (showing
    // the insertion marks when it is), with copy when Ctrl copies a button.
    bool DragOverAt(const QPoint &point, bool copy);
    // A drop at the point: copies, moves the button or the category.
    void DropAt(const QPoint &point, bool copy);
    // Ends a drag: clears the drag button and category and the marks.
    void EndDrag();
    // The edge zone a dragging cursor is in: +1 forward, -1 back, 0 none; delay is the
    // milliseconds between two scroll steps there.
    int AutoScrollZone(const QPoint &point, int &delay) const;

    // The hint for a point: false where none is shown; area is where it stays valid.
    bool HintAt(const QPoint &point, QString &hint, QRect &area);

    // Events. Buttons and categories are those of the control; x and y in viewport coordinates.
    using TButtonEvent
        = std::function<void(TWideCategoryButtons *sender, TWideButtonItem *button, int x, int y)>;
    using TDrawEvent = std::function<void(TWideCategoryButtons *sender,
                                          TWideButtonItem *button,
                                          QPainter &canvas,
                                          const QRect &rect,
                                          TWideButtonDrawState state)>;
    TButtonEvent OnButtonClicked;
    std::function<void(
        TWideCategoryButtons *sender, TWideButtonItem *source, TWideButtonItem *copy)>
        OnCopyButton;
    TButtonEvent OnSelectedItemChange;
    TButtonEvent OnHotButton;
    std::function<void(TWideCategoryButtons *sender,
                       TWideButtonItem *button,
                       TWideButtonCategory *category,
                       QString &hintStr,
                       bool &handled)>
        OnGetHint;
    std::function<void(TWideCategoryButtons *sender,
                       TWideButtonItem *button,
                       QPainter &canvas,
                       const QRect &rect,
                       TWideButtonDrawState state,
                       int &textOffset)>
        OnDrawIcon;
    TDrawEvent OnDrawText;
    TDrawEvent OnDrawButton;
    TDrawEvent OnBeforeDrawButton;
    TDrawEvent OnAfterDrawButton;
    std::function<void(TWideCategoryButtons *sender,
                       TWideButtonItem *button,
                       TWideButtonCategory *sourceCategory,
                       TWideButtonCategory *targetCategory)>
        OnReorderButton;
    std::function<void(TWideCategoryButtons *sender,
                       TWideButtonCategory *sourceCategory,
                       TWideButtonCategory *targetCategory)>
        OnReorderCategory;
    std::function<void(TWideCategoryButtons *sender, TWideButtonCategory *category)>
        OnCategoryCollapase;
    std::function<void(QObject *sender)> OnClick;

    // Makers of the collections' members; a subclass answers its own subclasses.
    virtual TWideButtonCategories *CreateButtonCategories();
    virtual TWideButtonCategory *CreateButtonCategory(TWideButtonCategories *categories);
    virtual TWideButtonItem *CreateButtonItem(TWideButtonCollection *collection);

    // The overridable steps behind the events.
    virtual void DoBeginDrag();
    virtual void DoCopyButton(TWideButtonItem *button,
                              TWideButtonCategory *targetCategory,
                              TWideButtonItem *targetButton);
    virtual void DoHotButtonChange(int x, int y);
    virtual void DoReorderButton(TWideButtonItem *button,
                                 TWideButtonCategory *targetCategory,
                                 TWideButtonItem *targetButton);
    virtual void DoReorderCategory(TWideButtonCategory *sourceCategory,
                                   TWideButtonCategory *targetCategory);
    virtual void DoButtonClicked(TWideButtonItem *button, int x, int y);
    virtual void DoSelectedItemChange(TWideButtonItem *button);
    virtual bool CanDragReorder() const;

    // Lays the categories out again (after the platform's own resize handling).
    void Relayout();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    friend class TWideButtonItem;
    friend class TWideButtonCollection;
    friend class TWideButtonCategory;
    friend class TWideButtonCategories;

    bool vertical() const { return fButtonFlow == cbfVertical; }
    int clientWidth() const;
    int clientHeight() const;
    int flowExtent() const { return vertical() ? clientHeight() : clientWidth(); }
    int scrollOffset() const { return fScrollPos * fGutterSize; }
    int columns() const;
    int rows() const;
    int categorySize(const TWideButtonCategory *category) const;
    int perRow(const TWideButtonItem *item) const;
    void UpdateMetrics();
    void applyScrollPos(int position);
    void scrollRectIntoView(const QRect &rect);
    void showScrollBar(bool shown);
    void itemRemoved(TWideButtonItem *item);
    void categoryRemoved(TWideButtonCategory *category);
    void collectionChanged();
    void updateCategory(const TWideButtonCategory *category);
    void setHotButton(TWideButtonItem *button, int x, int y);
    TWideButtonItem *moveTarget(int key, Qt::KeyboardModifiers modifiers);
    void selectNeighbour(bool next);
    void autoScrollStep();
    void paintCategories(QPainter &canvas);
    void drawCategoryFrame(QPainter &canvas,
                           const QRect &frame,
                           TColor base,
                           TColor gradient,
                           TColor leftCorner,
                           TColor rightCorner,
                           bool collapsedSelected);

    TWideCatButtonFlow fButtonFlow = cbfVertical;
    int fCollapsedHeight = 0;
    TWideButtonItem *fDownButton = nullptr;
    TWideButtonItem *fDragButton = nullptr;
    TWideButtonCategory *fDragCategory = nullptr;
    QPoint fDragStartPos;
    bool fDragStarted = false;
    QImage fDragImage;
    QPoint fDragHotSpot;
    TGradientDirection fGradientDirection = TGradientDirection::gdHorizontal;
    TGradientDirection fBackgroundGradientDirection = TGradientDirection::gdHorizontal;
    int fGutterSize = 0;
    int fSideBufferSize = 0;
    TWideButtonItem *fHotButton = nullptr;
    TImageList *fImages = nullptr;
    TWideButtonItem *fInsertLeft = nullptr;
    TWideButtonItem *fInsertTop = nullptr;
    TWideButtonItem *fInsertRight = nullptr;
    TWideButtonItem *fInsertBottom = nullptr;
    bool fIgnoreUpdates = false; // while a reordering runs
    int fScrollMax = 0;
    int fScrollPos = 0;
    int fPageAmount = 0;
    std::unique_ptr<TWideButtonCategories> fButtonCategories;
    TWideCatButtonOptions fButtonOptions = boFullSize | boGradientFill | boShowCaptions;
    int fButtonWidth = 24;
    int fButtonHeight = 24;
    TWideButtonItem *fSelectedItem = nullptr;
    TWideButtonItem *fFocusedItem = nullptr;
    bool fMouseInControl = false;
    TColor fBackgroundGradientColor = clNone;
    bool fScrollBarShown = false;
    TColor fColor;
    TColor fHotButtonColor = 0xEFD3C6;
    TColor fSelectedButtonColor;
    TColor fRegularButtonColor;
    bool fSettingScrollBar = false;
    bool fDestroying = false;
    QTimer fAutoScrollTimer; // one step of the scrolling while a drag rests in an edge zone
    int fAutoScrollDirection = 0;
};

// Paints one frame in the control's style on any canvas (an information panel's, say). Never
// lets a failure out: a failure is logged and the painting ends.
void DrawCategoryPanel(QPainter &canvas,
                       const QRect &rect,
                       TWideCatButtonOptions options,
                       TWideCatButtonFlow flow,
                       bool collapsed,
                       TGradientDirection gradientDirection,
                       TColor color,
                       TColor gradientColor,
                       TColor backColor,
                       TColor textColor,
                       const QString &caption);
// A hook run by DrawCategoryPanel after the fill, for tests that make the painting fail.
void SetDrawCategoryPanelFaultHook(std::function<void()> hook);

// The cursor of a copying drag: an arrow with a boxed plus below and right of it.
QCursor CatDragCopyCursor();
