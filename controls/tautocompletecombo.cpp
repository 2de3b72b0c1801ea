#include "controls/tautocompletecombo.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>

// ---- TComboItems

int TComboItems::Add(const QString &text, qint64 object)
{
    fItems.push_back({text, object});
    return Count() - 1;
}

void TComboItems::Insert(int index, const QString &text, qint64 object)
{
    fItems.insert(fItems.begin() + std::clamp(index, 0, Count()), Entry{text, object});
}

int TComboItems::IndexOf(const QString &text) const
{
    for (int i = 0; i < Count(); ++i) {
        if (fItems[size_t(i)].text.compare(text, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// ---- the drop-down

// The popup list: rows drawn by the combo, a scroll bar when they do not all fit. A click or
// Enter accepts the row under the cursor or the current row; Escape or a click outside closes.
class TAutoCompleteList : public QWidget
{
public:
    explicit TAutoCompleteList(TAutoCompleteCombo *combo)
        : QWidget(combo, Qt::Popup)
        , fCombo(combo)
        , fBar(new QScrollBar(Qt::Vertical, this))
    {
        setAttribute(Qt::WA_DeleteOnClose);
        setMouseTracking(true);
        fCurrent = combo->ItemIndex();
        connect(fBar, &QScrollBar::valueChanged, this, [this] { update(); });
    }

    void place()
    {
        const int rowHeight = fCombo->rowHeight();
        const int count = fCombo->Items().Count();
        const int shown = std::clamp(count, 1, fCombo->DropDownCount());
        int width = fCombo->width();
        if (fCombo->AutoAdjustWidth()) {
            for (int i = 0; i < count; ++i)
                width = std::max(width,
                                 fontMetrics().horizontalAdvance(fCombo->Items().Strings(i)) + 24);
        }
        resize(width, shown * rowHeight + 2);
        fBar->setRange(0, std::max(0, count - shown));
        fBar->setPageStep(shown);
        fBar->setVisible(count > shown);
        fBar->setGeometry(
            width - 1 - fBar->sizeHint().width(), 1, fBar->sizeHint().width(), height() - 2);
        if (fCurrent >= 0)
            fBar->setValue(std::clamp(fCurrent - shown / 2, 0, fBar->maximum()));
        QPoint at = fCombo->mapToGlobal(QPoint(0, fCombo->height()));
        if (const QScreen *screen = fCombo->screen()) {
            const QRect room = screen->availableGeometry();
            if (at.y() + height() > room.bottom())
                at.setY(fCombo->mapToGlobal(QPoint(0, 0)).y() - height());
        }
        move(at);
    }

    int rowAt(const QPoint &point) const
    {
        if (point.y() < 1 || point.x() < 0 || point.x() >= rowsWidth())
            return -1;
        const int row = (point.y() - 1) / fCombo->rowHeight() + fBar->value();
        return row < fCombo->Items().Count() ? row : -1;
    }

    QRect rowRect(int index) const
    {
        const int h = fCombo->rowHeight();
        return QRect(1, 1 + (index - fBar->value()) * h, rowsWidth() - 1, h);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter canvas(this);
        canvas.fillRect(rect(), palette().base());
        canvas.setPen(palette().color(QPalette::Dark));
        canvas.drawRect(rect().adjusted(0, 0, -1, -1));
        canvas.setClipRect(QRect(1, 1, rowsWidth() - 1, height() - 2));
        const int count = fCombo->Items().Count();
        for (int i = fBar->value(); i < count; ++i) {
            const QRect row = rowRect(i);
            if (row.top() >= height())
                break;
            fCombo->paintRow(
                canvas, i, row, i == fCurrent ? TListItemState(odSelected | odFocused) : 0);
        }
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        const int row = rowAt(event->position().toPoint());
        if (row >= 0 && row != fCurrent) {
            fCurrent = row;
            update();
        }
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (!rect().contains(event->position().toPoint())) {
            close();
            return;
        }
        const int row = rowAt(event->position().toPoint());
        if (row >= 0)
            accept(row);
    }

    void wheelEvent(QWheelEvent *event) override
    {
        fBar->setValue(fBar->value() - event->angleDelta().y() / 40);
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        const int count = fCombo->Items().Count();
        switch (event->key()) {
        case Qt::Key_Escape:
            close();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (fCurrent >= 0)
                accept(fCurrent);
            else
                close();
            return;
        case Qt::Key_Down:
            moveCurrent(std::min(fCurrent + 1, count - 1));
            return;
        case Qt::Key_Up:
            moveCurrent(std::max(fCurrent - 1, 0));
            return;
        case Qt::Key_PageDown:
            moveCurrent(std::min(fCurrent + fBar->pageStep(), count - 1));
            return;
        case Qt::Key_PageUp:
            moveCurrent(std::max(fCurrent - fBar->pageStep(), 0));
            return;
        default:
            QWidget::keyPressEvent(event);
        }
    }

private:
    int rowsWidth() const { return fBar->isVisible() ? fBar->x() : width() - 1; }

    void moveCurrent(int row)
    {
        if (row < 0)
            return;
        fCurrent = row;
        if (row < fBar->value())
            fBar->setValue(row);
        else if (row >= fBar->value() + fBar->pageStep())
            fBar->setValue(row - fBar->pageStep() + 1);
        update();
    }

    void accept(int row)
    {
        QPointer<TAutoCompleteCombo> combo(fCombo);
        close();
        if (combo)
            combo->AcceptListItem(row);
    }

    TAutoCompleteCombo *fCombo;
    QScrollBar *fBar;
    int fCurrent = -1;
};

// ---- TAutoCompleteCombo

TAutoCompleteCombo::TAutoCompleteCombo(QWidget *parent)
    : QWidget(parent)
    , fEdit(new QLineEdit(this))
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    fEdit->setFrame(false);
    connect(fEdit, &QLineEdit::textEdited, this, [this](const QString &text) { fText = text; });
    SetListType(ltEditor);
    resize(sizeHint());
}

TAutoCompleteCombo::~TAutoCompleteCombo()
{
    delete fList;
}

void TAutoCompleteCombo::SetItemIndex(int value)
{
    fItemIndex = value;
    if (fListType == ltFixed)
        SetText(value >= 0 && value < fItems.Count() ? fItems.Strings(value) : QString());
    update();
}

QString TAutoCompleteCombo::Text() const
{
    return fText;
}

void TAutoCompleteCombo::SetText(const QString &value)
{
    fText = value;
    if (fEdit->text() != value)
        fEdit->setText(value);
    update();
}

void TAutoCompleteCombo::SetListType(TAutoCompleteListType value)
{
    fListType = value;
    fEdit->setVisible(value != ltFixed);
    setFocusProxy(value != ltFixed ? fEdit : nullptr);
    update();
}

int TAutoCompleteCombo::rowHeight() const
{
    return fontMetrics().height() + 4;
}

QSize TAutoCompleteCombo::sizeHint() const
{
    return QSize(150, std::max(22, rowHeight() + 4));
}

QRect TAutoCompleteCombo::buttonRect() const
{
    const int w = std::min(width() / 2, 17);
    return QRect(width() - w - 1, 1, w, height() - 2);
}

void TAutoCompleteCombo::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fEdit->setGeometry(3, 2, buttonRect().left() - 4, height() - 4);
}

void TAutoCompleteCombo::DropDown()
{
    if (DroppedDown())
        return;
    delete fList; // a closed list waiting for its deletion
    fList = new TAutoCompleteList(this);
    fList->setFont(font());
    fList->place();
    fList->show();
    fList->setFocus();
}

void TAutoCompleteCombo::CloseUp()
{
    if (fList)
        fList->close();
}

bool TAutoCompleteCombo::DroppedDown() const
{
    return fList && fList->isVisible();
}

QWidget *TAutoCompleteCombo::DropDownList() const
{
    return fList;
}

void TAutoCompleteCombo::AcceptListItem(int index)
{
    if (index < 0 || index >= fItems.Count())
        return;
    fItemIndex = index;
    SetText(fItems.Strings(index));
    update();
    Change();
}

void TAutoCompleteCombo::Change()
{
    Q_EMIT OnChange(this);
}

void TAutoCompleteCombo::DrawListItem(QPainter &canvas,
                                      int index,
                                      const QString &text,
                                      const QRect &rect,
                                      TListItemState state,
                                      bool &defaultDraw)
{
    Q_UNUSED(canvas);
    Q_UNUSED(index);
    Q_UNUSED(text);
    Q_UNUSED(rect);
    Q_UNUSED(state);
    defaultDraw = true;
}

void TAutoCompleteCombo::paintRow(QPainter &canvas,
                                  int index,
                                  const QRect &rect,
                                  TListItemState state)
{
    const bool selected = state & odSelected;
    canvas.save();
    canvas.setBrush(palette().color(selected ? QPalette::Highlight : QPalette::Base));
    canvas.setPen(palette().color(selected ? QPalette::HighlightedText : QPalette::Text));
    const QString text = index >= 0 && index < fItems.Count() ? fItems.Strings(index) : fText;
    bool defaultDraw = true;
    DrawListItem(canvas, index, text, rect, state, defaultDraw);
    if (defaultDraw) {
        canvas.fillRect(rect, canvas.brush());
        canvas.drawText(rect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    canvas.restore();
}

void TAutoCompleteCombo::paintEvent(QPaintEvent *)
{
    QPainter canvas(this);
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.lineWidth = 1;
    canvas.fillRect(rect(), palette().base());
    style()->drawPrimitive(QStyle::PE_FrameLineEdit, &frame, &canvas, this);
    if (fListType == ltFixed) {
        // The chosen entry as the list draws it, highlighted while the combo has the focus.
        const QRect row = QRect(2, 2, buttonRect().left() - 3, height() - 4);
        canvas.setClipRect(row);
        paintRow(canvas, fItemIndex, row, hasFocus() ? TListItemState(odSelected | odFocused) : 0);
        canvas.setClipping(false);
    }
    QStyleOptionComboBox arrow;
    arrow.initFrom(this);
    arrow.rect = buttonRect();
    style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, &canvas, this);
}

void TAutoCompleteCombo::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        if (DroppedDown())
            CloseUp();
        else
            DropDown();
        return;
    }
    QWidget::mousePressEvent(event);
}

void TAutoCompleteCombo::keyPressEvent(QKeyEvent *event)
{
    const bool alt = event->modifiers() & Qt::AltModifier;
    if (event->key() == Qt::Key_F4 || (alt && event->key() == Qt::Key_Down)
        || (fListType == ltFixed && event->key() == Qt::Key_Space)) {
        DropDown();
        return;
    }
    QWidget::keyPressEvent(event);
}
