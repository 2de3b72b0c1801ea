#pragma once

#include "controls/icons/tcolor.h"
#include "options/toptionspages.h"

#include <QHash>
#include <QToolButton>

class QLabel;
class QLineEdit;
class QScrollArea;
class TFastColorBox;
class TOptionPageColor;

// A tool button that keeps the text id of its hint, so a language change can set it again.
class TLSSpeedButton : public QToolButton
{
    Q_OBJECT
public:
    explicit TLSSpeedButton(QWidget *parent = nullptr);
    int HintId() const { return fHintId; }
    void SetHintId(int value);
    void Translate();

private:
    int fHintId = 0;
};

// The rows of the colour page: one per colour of the program's colour table, grouped by
// category, each with a named-colour box, a $RRGGBB text, a screen pick and a default button.
// Every control of a row carries the colour's table index as its "Tag" property.
class TOptionPageColorFrame : public QWidget
{
    Q_OBJECT
public:
    explicit TOptionPageColorFrame(QWidget *parent);

    TOptionPageColor *Page = nullptr;

    // First call only: the named colours, then the rows.
    void Initialize();
    void RecreateColorGUI();
    void LoadFromFiler(TTreeFilerNode &filer, bool isTheme);
    void SaveToFiler(TTreeFilerNode &filer, bool isTheme);
    void Translate();
    // Every row to its default colour.
    void btnLoadClick();
    // The row of the tag to its default colour.
    void DefaultButtonClick(int tag);
    // The row of the tag to a colour the user picks on the screen; nothing when none is picked.
    void SpeedButton1Click(int tag);

    QScrollArea *ScrollBox() const { return fScrollBox; }
    // The row's controls by colour index; null for an index without a row.
    TFastColorBox *ColorBox(int tag) const;
    QLineEdit *ColorEdit(int tag) const;
    TLSSpeedButton *PickButton(int tag) const;
    TLSSpeedButton *DefaultButton(int tag) const;
    QLabel *RowLabel(int tag) const;

private:
    struct TRow
    {
        QLabel *label = nullptr;
        TFastColorBox *box = nullptr;
        QLineEdit *edit = nullptr;
        TLSSpeedButton *pick = nullptr;
        TLSSpeedButton *reset = nullptr;
    };
    enum class TSyncSource { Box, Edit };
    // Keeps the box and the text of a row together, then reports the change.
    void editSync(int tag, TSyncSource source);
    void setRowColor(int tag, TColor color);
    void changed();

    QScrollArea *fScrollBox = nullptr;
    QWidget *fRowsHost = nullptr;
    QHash<int, TRow> fRows;
    bool fInitialized = false;
};

// The colours of the program's colour table, on the "Visual" tab; its Options button unfolds
// the rows, Reset returns every colour to its default.
class TOptionPageColor : public TOptionsPagesItem
{
    Q_OBJECT
public:
    explicit TOptionPageColor(TOptionsPagesMain *owner);

    TOptionPageColorFrame *Frame() const { return fFrame; }
    int GetButtons() override { return 5; }
    void CreateControls() override;
    void ButtonClicked(int button) override;
    void LoadFromFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption) override;
    void SaveToFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption) override;
    void RefreshTexts() override;

private:
    TOptionPageColorFrame *fFrame = nullptr;
};
