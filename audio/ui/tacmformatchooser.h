#pragma once

#include <QDialog>
#include <QStringList>

class QListWidget;

// The format chooser of the compressed-WAVE encoder: one line per format, the first selected.
class TAcmFormatChooserDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TAcmFormatChooserDialog(const QStringList &lines, QWidget *parent = nullptr);
    // The line chosen; -1 when the user cancelled.
    int Chosen() const;

    QListWidget *List() const { return fList; }

private:
    QListWidget *fList;
};

// Shows the chooser modally; the index chosen or -1. Main thread.
int ChooseAcmFormat(const QStringList &lines);
// Lets the compressed-WAVE encoder ask the user through ChooseAcmFormat, and gives the
// conversion operation its options frame.
void RegisterAudioDialogs();
void UnregisterAudioDialogs();
