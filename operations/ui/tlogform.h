#pragma once

#include "foundation/itranslatable.h"

#include <QDialog>
#include <QStringList>

class QPlainTextEdit;
class QPushButton;
class TAeroPanel;

// The log of one operation: its errors, skipped, overwritten and renamed items, one per line,
// in a read-only box that scrolls and never wraps. One form per ShowLogDialog call, alive only
// for its modal loop. Main thread only. Components carry object names ("Heading", "Memo1",
// "Button1") that tests find them by.
class TLogForm : public QDialog, public ITranslatable
{
    Q_OBJECT

public:
    // Registers for translation (translating at once).
    explicit TLogForm(QWidget *parent = nullptr);
    // Unregisters.
    ~TLogForm() override;

    void Translate() override;

    // The caption, the heading (after two blanks, with the "Log" picture) and the lines.
    void Prepare(const QString &caption, const QString &heading, const QStringList &lines);

    TAeroPanel *Heading() const { return fHeading; }
    QPlainTextEdit *Memo() const { return Memo1; }

private:
    TAeroPanel *fHeading;
    QPlainTextEdit *Memo1;
    QPushButton *Button1;
};

// Shows the lines modally under caption and heading, centred on the active window (the engine's
// log hook).
void ShowLogDialog(const QString &caption, const QString &heading, const QStringList &lines);
