#pragma once

#include "foundation/itranslatable.h"
#include "operations/tzelvooperationconfig.h"
#include "operations/ui/toperationoptionsframe.h"
#include "specialops/advancedrename.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QTimer;
class TSearchReplacePair;

// The rows of the batch rename's preview: one per pair, the old relative path as the display
// text.
class TAdvancedRenameModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit TAdvancedRenameModel(std::vector<std::unique_ptr<TSearchReplacePair>> &pairs,
                                  QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    TSearchReplacePair *Pair(int row) const;
    void BeginReset() { beginResetModel(); }
    void EndReset() { endResetModel(); }
    void Refresh();

private:
    std::vector<std::unique_ptr<TSearchReplacePair>> &fPairs;
};

// Paints a preview row: the old relative path on the left, then on the right the new one after
// the arrow (black), the text "no match" (blue, with the reason when a rule keeps the name) or
// "excluded" (red).
class TAdvancedRenameDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter,
               const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // What the right half of the row says (the new path, or the reason it keeps its name).
    static QString RightText(const TSearchReplacePair &pair);
};

// The options frame of the batch rename inside the operation dialog: the search and replacement
// texts, prefix, suffix, the choices, and the live preview. Edits start Timer1; the preview is
// computed at the first tick after a full interval without a change. Main thread only.
class TAdvancedRenameFrame : public TOperationOptionsFrame, public ITranslatable
{
    Q_OBJECT

public:
    explicit TAdvancedRenameFrame(const TZelvoOperationDialogConfig &config,
                                  QWidget *parent = nullptr);
    ~TAdvancedRenameFrame() override;

    // Lists the dialog's selection (expanded through its filter when subfolders are included).
    void Execute();
    // The preview of every row.
    void Analyse();
    // Analyses once more, then hands over the pairs that will be renamed; the others are freed.
    std::vector<std::unique_ptr<TSearchReplacePair>> TakePairs();

    void OnDialogOptionChanged(TZelvoOperationDialogConfig &config) override;
    void Translate() override;

    TAdvancedRenameOptions Options() const;
    const std::vector<std::unique_ptr<TSearchReplacePair>> &Pairs() const { return fPairs; }
    QTimer *Timer() const { return Timer1; }
    bool SearchCompiles() const { return fSearchCompiles; }

    static QString RegularExpressionsPage();
    static QString ReplaceHelpPage();

public Q_SLOTS:
    void Timer1Timer();

Q_SIGNALS:
    // After each preview.
    void Analysed();

private:
    void cbSearchChange();
    void cbIncludeFilesClick();

    TZelvoOperationDialogConfig fConfig;
    std::vector<std::unique_ptr<TSearchReplacePair>> fPairs;
    TAdvancedRenameModel *fModel = nullptr;
    bool fSearchCompiles = false;
    bool fTimerTag = false; // a tick passed since the last change

    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *Label5 = nullptr;
    QLabel *Label6 = nullptr;
    QComboBox *cbSearch = nullptr;
    QLineEdit *edReplace = nullptr;
    QLineEdit *edPrefix = nullptr;
    QLineEdit *edSuffix = nullptr;
    QCheckBox *cbIgnoreCase = nullptr;
    QCheckBox *cbRegularExpression = nullptr;
    QCheckBox *cbReplaceAll = nullptr;
    QCheckBox *cbMatchFileName = nullptr;
    QCheckBox *cbMatchExtension = nullptr;
    QCheckBox *cbIncludeFiles = nullptr;
    QCheckBox *cbIncludeFolders = nullptr;
    QWidget *Panel4 = nullptr;
    QListView *cbItems = nullptr;
    QTimer *Timer1 = nullptr;
};
