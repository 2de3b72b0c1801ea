#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// The viewers' find box: a window of its own over the viewer, like the desktop's find box, with
// no options. Find Next (also Return) asks for the text; Escape or Cancel closes only the box.
// Main thread only.
class TViewerFindBox : public QDialog
{
    Q_OBJECT

public:
    explicit TViewerFindBox(QWidget *parent);

    // Shows the box raised and active, its text selected.
    void Open();
    // While a search runs Find Next waits for its answer.
    void SetSearching(bool searching);
    // A line under the text (empty: none), such as why nothing was found.
    void SetMessage(const QString &message);
    QString Message() const;

signals:
    void FindNext(const QString &text);

private:
    QLineEdit *fFindText = nullptr;
    QPushButton *fFindButton = nullptr;
    QLabel *fMessage = nullptr;
};
