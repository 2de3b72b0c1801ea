#pragma once

#include <QLineEdit>
#include <QPointer>

// A plain edit field with a cue shown while it is empty (InitialText, the placeholder) and a
// control that takes the focus when the mouse wheel turns over the edit (a list beside it).
// Tab reaches its key handlers. Main thread only.
class TFloatGridEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit TFloatGridEdit(QWidget *parent = nullptr);

    QString InitialText() const { return placeholderText(); }
    void SetInitialText(const QString &value) { setPlaceholderText(value); }
    QWidget *FocusControl() const { return fFocusControl; }
    void SetFocusControl(QWidget *value) { fFocusControl = value; }

protected:
    bool event(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    QPointer<QWidget> fFocusControl;
};
