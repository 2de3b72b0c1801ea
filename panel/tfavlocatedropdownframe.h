#pragma once

#include "panel/tzelvofavs.h"

#include <QListWidget>
#include <QPointer>
#include <QWidget>

#include <functional>

class TFavLocateDropDownFrame;

// The user's choice in a result list: the entry (or null) and what to do: 0 open the entry, 1 go
// back up to the search edit, 2 cancel.
using TFavLocateDropDownFrameOnAction
    = std::function<void(QObject *sender, TZelvoFavItem *item, int kind)>;

// The list of a result frame: one row of 40 pixels per entry, painted by its frame; each row's
// text is the entry's path, its data (Qt::UserRole) the entry, which the list does not own.
class TFavLocateDropDownListBox : public QListWidget
{
    Q_OBJECT

public:
    explicit TFavLocateDropDownListBox(TFavLocateDropDownFrame *frame);

    TFavLocateDropDownFrame *Frame() const { return fFrame; }
    static TZelvoFavItem *ItemOf(const QListWidgetItem *row);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    TFavLocateDropDownFrame *fFrame;
};

// The drop-down list of quick-locate results under a search edit. Its owner sets OnAction, the
// width and the rows (SetItems), then shows it through the drop-down host. A press on a row opens
// it; a press on the row's remove button (its lower right corner) marks the entry removed after
// 100 ms and opens nothing. Main thread only.
class TFavLocateDropDownFrame : public QWidget
{
    Q_OBJECT

public:
    static constexpr int RowHeight = 40;
    static constexpr int RemoveDelayMs = 100;

    // The frame is 70 % as high as the owner's window.
    explicit TFavLocateDropDownFrame(QWidget *owner);

    TFavLocateDropDownFrameOnAction OnAction() const { return fOnAction; }
    void SetOnAction(TFavLocateDropDownFrameOnAction value) { fOnAction = std::move(value); }
    TFavLocateDropDownListBox *lbItems() const { return fItems; }

    // Fills the rows in the list's order and selects the first.
    void SetItems(const TZelvoFavItemList &items);
    // Score breakdowns instead of percentages (the index's UseRankingDebug by default).
    void SetRankingDebug(bool value) { fRankingDebug = value; }

    // The relevance text of a row: "%.1f%%" of ln(rating) x 100 / ln(top rating), or 100 when the
    // top rating's logarithm is not above 1e-9.
    static QString RelevanceText(int rating, int topRating);
    // Paints one row as the list shows it.
    void DrawItem(QPainter &painter, const QRect &rect, int row, bool selected) const;

private:
    friend class TFavLocateDropDownListBox;

    void act(TZelvoFavItem *item, int kind);
    bool pressRemove(const QPoint &pos);
    void removeLater(TZelvoFavItem *item);

    TFavLocateDropDownFrameOnAction fOnAction;
    TFavLocateDropDownListBox *fItems;
    TZelvoFavItem *fPressedRemove = nullptr; // drawn in the pressed-remove state until it goes
    bool fRankingDebug = false;
};
