#pragma once

#include "foundation/itranslatable.h"
#include "panel/tzelvotool.h"

#include <QListWidget>
#include <QPointer>
#include <QWidget>

#include <memory>

class QMimeData;
class TAeroButton;
class TToolFrameChrome;
class TZelvoDropStack;

// How dragged-out entries leave the stack.
enum TDropStackAutoRemove : quint8 {
    dsarNever,
    dsarRightDragOnly, // an entry dragged out with the right button goes once a target took it
    dsarAlways
};

// The parking list: every drop becomes an entry that keeps a deep copy of each format of the
// dropped data, shows the first item's icon and name with the count, and offers exactly those
// bytes when dragged out again. Main thread only.
class TZelvoDropStackList : public QListWidget
{
    Q_OBJECT

public:
    explicit TZelvoDropStackList(QWidget *parent = nullptr);
    ~TZelvoDropStackList() override;

    TDropStackAutoRemove AutoRemove() const { return fAutoRemove; }
    void SetAutoRemove(TDropStackAutoRemove value) { fAutoRemove = value; }

    // Adds an entry for the data (copied); false when it carries nothing.
    bool AddData(const QMimeData *data);
    // A new copy of the entry's data; null for a row that does not exist.
    QMimeData *EntryData(int row) const;
    // How many items the entry holds (files or one text).
    int EntryCount(int row) const;
    // Removes the selected entries, last first; nothing without a selection.
    void RemoveSelected();

    // The drag's outcome for tests that cannot run a real drag: the action a target took.
    void FinishDrag(int row, Qt::MouseButton button, Qt::DropAction action);

protected:
    QStringList mimeTypes() const override;
    Qt::DropActions supportedDropActions() const override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void startDragOf(int row, Qt::MouseButton button);

    TDropStackAutoRemove fAutoRemove = dsarRightDragOnly;
    QPoint fPressPos;
    Qt::MouseButton fPressButton = Qt::NoButton;
};

// The drop stack's frame below a panel: a header with Remove, Clear all and Close, the list
// below it, and a splitter on its top edge.
class TZelvoDropStackFrame : public QWidget, public ITranslatable
{
    Q_OBJECT

public:
    static constexpr int DefaultHeight = 99;

    explicit TZelvoDropStackFrame(QWidget *parent = nullptr);
    ~TZelvoDropStackFrame() override;

    TToolFrameChrome *Chrome() const { return fChrome; }
    TZelvoDropStackList *VirtualDropStack1() const { return fList; }
    TAeroButton *BtnRemove() const { return fRemove; }
    TAeroButton *BtnClearAll() const { return fClearAll; }
    TZelvoDropStack *Tool() const { return fTool; }
    void SetTool(TZelvoDropStack *tool) { fTool = tool; }

    void Translate() override;

private:
    TToolFrameChrome *fChrome = nullptr;
    TZelvoDropStackList *fList = nullptr;
    TAeroButton *fRemove = nullptr;
    TAeroButton *fClearAll = nullptr;
    TZelvoDropStack *fTool = nullptr;
};

class TZelvoDropStack : public TZelvoTool
{
    Q_OBJECT
    ZELVO_TOOL_CLASS(TZelvoDropStack, TZelvoTool)

public:
    explicit TZelvoDropStack(TZelvoToolHost *host);
    ~TZelvoDropStack() override;

    static TZelvoToolOptions GetZelvoToolOptions();

    TZelvoDropStackFrame *Frame() const { return fFrame.data(); }
    QWidget *GetFrame() const override;
    void SetColor(TColor value) override;
    bool WriteToFiler(TTreeFilerNode &filer) override;
    bool ReadFromFiler(TTreeFilerNode &filer) override;
    bool OpenFrame() override;

private:
    QPointer<TZelvoDropStackFrame> fFrame; // owned through SetFrame
};

void RegisterDropStack();
void UnregisterDropStack();
