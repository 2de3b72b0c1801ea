#pragma once

#include "foundation/itranslatable.h"
#include "operations/tzelvooperationconfig.h"
#include "operations/ui/toperationoptionsframe.h"
#include "specialops/sync/tzelvosyncoperation2.h"

#include <QAbstractListModel>
#include <QIcon>
#include <QStyledItemDelegate>

#include <vector>

class QCheckBox;
class QComboBox;
class QHeaderView;
class QLabel;
class QListView;
class QStandardItemModel;
class TIndicator;
class TSyncEngineFrame;

// The lines of the frame's list: the offered rows, or one notice line without row.
class TSyncRowsModel : public QAbstractListModel
{
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;
    void SetRows(std::vector<TZelvoSyncItem *> rows, const QString &emptyText);
    TZelvoSyncItem *Row(int line) const;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Repaints the line of row, when shown.
    void RowChanged(const TZelvoSyncItem *row);
    const std::vector<TZelvoSyncItem *> &Rows() const { return fRows; }

private:
    std::vector<TZelvoSyncItem *> fRows;
    QString fEmptyText;
};

// Paints a line: the source column (icon and name, or the missing-side text), the action mark,
// the destination column, the size, and the check box at the right end; a line without row or a
// notice row is its text across the line. A click on the check box toggles it.
class TSyncRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit TSyncRowDelegate(TSyncEngineFrame *frame);
    void paint(QPainter *painter,
               const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event,
                     QAbstractItemModel *model,
                     const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    // The check box of a line.
    static QRect CheckRect(const QRect &line);

private:
    TSyncEngineFrame *fFrame;
};

// The synchronisation's page in the operation dialog: compares the two folders in the background
// (OK disabled meanwhile), then lists the rows with their actions under the chosen mode; the
// sizes of one-sided folders follow from a second job. The user unchecks rows, changes the mode,
// and double-clicks a pair of files to compare them. Main thread only.
class TSyncEngineFrame : public TOperationOptionsFrame, public ITranslatable
{
    Q_OBJECT

public:
    // config is the dialog's carrier (not owned, lives as long as the dialog).
    TSyncEngineFrame(const TZelvoOperationDialogConfig &config,
                     const TSyncFrameValues &values,
                     QWidget *parent = nullptr);
    ~TSyncEngineFrame() override;

    void Execute();
    void UpdateItems();
    void UpdateInfo();
    void Translate() override;
    void OnDialogOptionChanged(TZelvoOperationDialogConfig &config) override;

    // On confirmation: the choices, and the engine (the frame no longer owns it).
    TSyncFrameValues Values() const;
    std::unique_ptr<TZelvoSyncEngine> TakeEngine();

    bool Finished() const { return fFinished; }
    bool SizeCalculationDone() const { return fSizeCalculationDone; }
    TZelvoSyncEngine *Engine() const { return fEngine; }
    TSyncRowsModel *Model() const { return fModel; }
    // The tooltip over the list at pos (viewport coordinates).
    QString HintAt(const QPoint &pos) const;
    // The totals the frame sends: folders, files, bytes.
    QString TotalsText() const;
    QString SectionText(int section) const { return fSectionText[section]; }
    // The right edge of a header section, in list coordinates.
    int SectionRight(int section) const;

    QListView *cbItems = nullptr;
    QWidget *Panel1 = nullptr;
    QLabel *Label1 = nullptr;
    QComboBox *cbSyncMode = nullptr;
    QCheckBox *cbMatching = nullptr;
    TIndicator *Indicator1 = nullptr;
    QHeaderView *HeaderControl1 = nullptr;
    QCheckBox *cbSkipEmptyFolders = nullptr;
    QCheckBox *cbUseFastCopy = nullptr;
    QCheckBox *cbSelectAll = nullptr;

    QIcon DeleteIcoSmall;
    QIcon ToLeftIcoSmall;
    QIcon ToRightIcoSmall;

    // A line's check box was clicked (the model's setData).
    void cbItemsClickCheck(int line);
    void cbItemsDblClick(const QModelIndex &index);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void comparisonDone();
    void expansionArrived(TZelvoSyncItem *copy);
    void expansionDone(TMirelWorkerThread *sender);
    void sendTotals();
    void cbSelectAllClick();
    void FrameResize();
    void updateSectionTexts();
    void notify(int code, const QString &text = QString());

    const TZelvoOperationDialogConfig *fConfig;
    TZelvoSyncEngine *fEngine;
    bool fFinished = false;
    bool fSizeCalculationDone = false;
    bool fRegistered = false;
    QString fSectionText[2];
    TSyncRowsModel *fModel = nullptr;
    QStandardItemModel *fHeaderModel = nullptr;
    int fMode = 0;
};
