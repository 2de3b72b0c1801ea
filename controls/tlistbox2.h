#pragma once

#include <QListWidget>

#include <functional>
#include <vector>

// A plain list whose entries carry a number each (Objects) and are drawn by a hook when one is
// set, with rows of one fixed height (ItemHeight). The entries stay list items, so a screen
// reader reads their texts. Tab reaches its key handlers. Main thread only.
class TListBox2 : public QListWidget
{
    Q_OBJECT

public:
    // Draws entry row into rect; selected tells whether it is the current entry.
    using TDrawEntry
        = std::function<void(QPainter &canvas, int row, const QRect &rect, bool selected)>;

    explicit TListBox2(QWidget *parent = nullptr);

    // Replaces every entry at once (one model reset, cheap for many entries).
    void SetEntries(const QStringList &texts, std::vector<qint64> objects);
    qint64 Objects(int row) const;
    int ItemHeight() const { return fItemHeight; }
    void SetItemHeight(int value);
    void SetDrawEntry(TDrawEntry draw) { fDrawEntry = std::move(draw); }
    const TDrawEntry &DrawEntry() const { return fDrawEntry; }

protected:
    bool event(QEvent *event) override;

private:
    std::vector<qint64> fObjects;
    int fItemHeight = 16;
    TDrawEntry fDrawEntry;
};
