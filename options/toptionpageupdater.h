#pragma once

#include "options/toptionspages.h"

class QLabel;
class QPlainTextEdit;
class QRadioButton;
class TOptionPageUpdater;

// The three release channels of the update check, one row each, and below them the program's
// change list. The radio buttons sit on different rows; the click handler keeps one chosen.
class TFrame2 : public QWidget
{
    Q_OBJECT
public:
    explicit TFrame2(QWidget *parent);

    // 0 the latest major version, 1 the latest version, 2 beta versions, -1 none chosen.
    int GetUserType() const;
    // Any other value leaves no row chosen.
    void SetUserType(int value);
    // A click on a row or on a control of a row chooses that row; anywhere else nothing.
    void OnUpdateClick(QObject *sender);
    void Translate();
    // The change list's text: "Changes.txt" of the program's data folder, UTF-8 or else
    // Windows-1252; "Cannot load Changes.txt" when it cannot be read.
    static QString LoadChanges(const QString &fileName);

    TOptionPageUpdater *fPage = nullptr;
    TAeroPanel *Panel2 = nullptr;
    TAeroPanel *AeroPanel1 = nullptr;
    TAeroPanel *AeroPanel2 = nullptr;
    TAeroPanel *AeroPanel3 = nullptr;
    QRadioButton *RadioButton2 = nullptr;
    QRadioButton *RadioButton3 = nullptr;
    QRadioButton *RadioButton4 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct TRowTexts
    {
        QLabel *title;
        QLabel *description;
        int titleId;
        int descriptionId;
    };
    TAeroPanel *addRow(const QString &name,
                       TColor color,
                       int height,
                       const QString &picture,
                       int titleId,
                       int descriptionId,
                       QRadioButton *&radio);
    void watch(QWidget *control);

    QList<TRowTexts> fTexts;
    bool fUpdating = false;
};

// The update channel, alone on the "Update" tab; no header and no search text.
class TOptionPageUpdater : public TOptionsPagesCustomItem
{
    Q_OBJECT
public:
    explicit TOptionPageUpdater(TOptionsPagesMain *owner);

    TFrame2 *Frame() const { return fFrame; }
    void CreateControls() override;
    void LoadFromFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption) override;
    void SaveToFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption) override;
    void RefreshTexts() override;

private:
    TFrame2 *fFrame = nullptr;
};
