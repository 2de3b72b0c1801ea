#pragma once

#include "foundation/itranslatable.h"

#include <QDialog>
#include <QTreeWidget>

#include <vector>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class TEasyListview;

// One row of the column chooser.
struct TColumnData
{
    QString caption;
    bool visible = true;
    int width = 0;
    // The column's index in the list's header.
    int columnIndex = 0;
};

// Narrowest width a typed width is raised to when the dialog was not filled from a list.
constexpr int ColumnSettingsMinimumWidth = 10;

// The flat list of the column chooser: rows with check boxes (but the first), moved by dragging
// inside the list. A drop never transfers data; it only moves the dragged row.
class TColumnSettingsTree : public QTreeWidget
{
    Q_OBJECT

public:
    explicit TColumnSettingsTree(QWidget *parent = nullptr);

    // The row being dragged, null outside a drag.
    QTreeWidgetItem *FDragNode = nullptr;

signals:
    // A row dropped on another row (places in the current order).
    void RowDropped(int draggedPlace, int targetPlace);

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
};

// The column chooser: which columns of the file list show, in which order and how wide. The
// caller adds one row per column (AddColumn or FillColumnSettings), shows it modally and on OK
// reads Columns back (or ApplyColumnSettings). Main thread only.
class TFormColumnSettings : public QDialog, public ITranslatable
{
    Q_OBJECT

public:
    explicit TFormColumnSettings(QWidget *owner = nullptr);
    ~TFormColumnSettings() override;

    void Translate() override;

    void AddColumn(const TColumnData &column);
    // The rows in their current order.
    std::vector<TColumnData> Columns() const;
    // The place a row dragged from draggedPlace and dropped on targetPlace ends at: a row dragged
    // downwards goes after the target, one dragged upwards before it.
    static int DropPlace(int draggedPlace, int targetPlace);
    // Moves the row at draggedPlace as dropped on the row at targetPlace.
    void DropRow(int draggedPlace, int targetPlace);
    // Stores the width edit's value as the row's width; an empty or overlong value is ignored,
    // one below the minimum width is raised to it.
    void StoreWidth(QTreeWidgetItem *row);

    int MinimumColumnWidth() const { return fMinimumWidth; }
    void SetMinimumColumnWidth(int value) { fMinimumWidth = value; }

    QFrame *Panel1 = nullptr;
    QLabel *Label1 = nullptr;
    TColumnSettingsTree *VSTColumnNames = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *EditPixelWidth = nullptr;
    QLabel *Label3 = nullptr;
    QFrame *Bevel1 = nullptr;
    QPushButton *ButtonOk = nullptr;
    QPushButton *ButtonCancel = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void currentRowChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous);
    void rowChanged(QTreeWidgetItem *row);
    void layoutControls();

    int fMinimumWidth = ColumnSettingsMinimumWidth;
    bool fMovingRow = false;
};

// Fills the chooser with the list's columns that have a caption, in display order, and takes the
// list's narrowest column width as the minimum.
void FillColumnSettings(TFormColumnSettings &form, const TEasyListview &list);
// Gives each row's column the row's place as display position, its width and its visibility; the
// column with index 0 always stays visible.
void ApplyColumnSettings(const TFormColumnSettings &form, TEasyListview &list);
// Fills the chooser, shows it modally and applies it on OK; true when applied.
bool ExecuteColumnSettings(TEasyListview &list, QWidget *owner = nullptr);
