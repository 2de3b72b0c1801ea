#pragma once

#include "controls/twinsplitter.h"
#include "foundation/tzelvooperationtype.h"

#include <array>

class QMenu;
class TAeroButton;
class TTreeFilerNode;
class TZelvoDragArea;
class TZelvoPanel;

// The splitter between the two file panels (alCustom: the owner lays the panels out from
// RelativePosition in OnMoved). Besides resizing it carries a column of drop areas, one per
// operation type whose bit is set in DragOperationTypes: clicking one runs that operation on the
// active panel's selection towards the other panel, dropping items on one runs it on them, and
// dragging over one slides out a popup naming it; a drag that passes through the popup makes the
// next drop on a panel use that operation. The switch button at the top shows or hides the
// areas (width 12 or 3), the context menu picks the types, and the hint shows the two panels'
// shares of their common width.
//
// The panels are the visible TZelvoPanel children of the splitter's parent (LeftPanel true for
// the left one), unless the owner sets PanelLocator. Main thread only.
class TDragSplitter : public TWinSplitter
{
    Q_OBJECT

public:
    static constexpr int AreaCount = ZelvoOperationTypeCount;
    static constexpr int AreaWidth = 12;
    static constexpr int AreaHeight = 24;
    static constexpr int AreaStep = 28;
    static constexpr int SwitchHeight = 20;
    static constexpr int WidthShown = 12;
    static constexpr int WidthHidden = 3;
    // otCopy, otDelete, otMove, otArchive, otUnarchive, otLink.
    static constexpr quint32 DefaultDragOperationTypes = 183;

    explicit TDragSplitter(QWidget *parent = nullptr);
    ~TDragSplitter() override;

    // Finds the left (true) or right panel; when unset, the first visible TZelvoPanel child of
    // the parent with that LeftPanel.
    std::function<TZelvoPanel *(bool left)> PanelLocator;

    TZelvoPanel *LeftControl() const;
    TZelvoPanel *RightControl() const;
    // The active panel (source side) and the other one; both null when neither is active.
    TZelvoPanel *SourcePanel() const;
    TZelvoPanel *DestinationPanel() const;

    bool DragVisible() const;
    void SetDragVisible(bool value);
    int BottomOffset() const { return fBottomOffset; }
    // Lays the areas out again.
    void SetBottomOffset(int value);
    // Bit n stands for the operation type of ordinal n.
    quint32 DragOperationTypes() const { return fDragOperationTypes; }
    // Only stores; ArrangeAreas or a menu choice applies it.
    void SetDragOperationTypes(quint32 value) { fDragOperationTypes = value; }
    bool HasType(TZelvoOperationType type) const { return fDragOperationTypes & (1u << type); }

    void SetColor(const QColor &value) override;

    // "SplitDragIcons" and "DragOperationTypes"; absent entries keep the current values.
    void ReadFromFiler(TTreeFilerNode &filer);
    void WriteToFiler(TTreeFilerNode &filer) const;

    // Hides the areas outside the mask and places the masked ones from BottomOffset upwards,
    // the lowest ordinal on top.
    void ArrangeAreas();
    // Flips the type's bit, as a click on its menu item does, and lays the areas out again.
    void ToggleOperationType(TZelvoOperationType type);
    // "%d%% - %d%%" of the two panels' widths; false (hints off) without both or with no width.
    bool UpdateHint();

    TZelvoDragArea *Area(TZelvoOperationType type) const { return fAreas[size_t(type)]; }
    TAeroButton *SwitchButton() const { return fSwitchButton; }
    QMenu *OperationMenu() const { return fPopupMenu; }
    // Closes, within 100 ms, the popups of every masked area other than except.
    void CloseOtherPopups(const TZelvoDragArea *except);

Q_SIGNALS:
    // The width changed with DragVisible: the owner lays the panels out again.
    void OnWidthChanged(TDragSplitter *sender);

protected:
    QWidget *FindControl() override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void refreshMenuChecks();
    TZelvoPanel *findPanel(bool left) const;

    std::array<TZelvoDragArea *, AreaCount> fAreas{};
    TAeroButton *fSwitchButton = nullptr;
    QMenu *fPopupMenu = nullptr;
    int fBottomOffset = 100;
    quint32 fDragOperationTypes = DefaultDragOperationTypes;
};
