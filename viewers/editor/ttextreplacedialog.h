#pragma once

#include "viewers/editor/ttextsearchdialog.h"

// The search dialog with a replacement text and its history below the search text. OK also puts
// the typed replacement at the top of its history. Main thread only.
class TTextReplaceDialog : public TTextSearchDialog
{
    Q_OBJECT

public:
    explicit TTextReplaceDialog(QWidget *owner);
    ~TTextReplaceDialog() override;

    QString ReplaceText() const;
    void SetReplaceText(const QString &value);
    QString ReplaceTextHistory() const;
    void SetReplaceTextHistory(const QString &value);

    void Translate() override;
    void accept() override;

    QLabel *Label2 = nullptr;
    QComboBox *cbReplaceText = nullptr;
};
