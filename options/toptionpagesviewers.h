#pragma once

#include "options/toptionspages.h"

#include <QList>
#include <QPair>
#include <QStringList>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QResizeEvent;
class TFloatGrid;
class TOptionPagesViewers;

// The viewers page's controls: the external viewers (extensions and a program per row, rows
// added and deleted by the user, a "..." button on every program cell) and the extension lists
// of the loaded lister plug-ins (names fixed, lists editable), and a button that opens the
// plug-in folder in the active panel.
//
// Cells are checked when an edit ends, never key by key: an extension list must be new and not
// empty, a program must be one the user may run. A refused edit puts the cell back as it was
// before and says why.
class TOptionPagesViewersFrame : public QWidget
{
    Q_OBJECT
public:
    explicit TOptionPagesViewersFrame(QWidget *parent);

    void Translate();

    // The first grid from the lines ("extensions=program") of the viewer registry; an empty list
    // gives one blank row to type into.
    void SetViewerLines(const QStringList &lines);
    // The rows that have both extensions and a program, as the registry's lines.
    QStringList ViewerLines() const;
    // The second grid from the loaded plug-ins, in the list's order.
    void FillPlugins();
    // Each plug-in row: its name and its extension list.
    QList<QPair<QString, QString>> PluginRows() const;

    // Creates the plug-in folder (0700) when missing and shows it in the active panel.
    void Button1Click();
    // The program chooser for a program cell; a chosen program is the row's new program.
    void ValueListEditor1EditButtonClick(int ACol, int ARow);
    // The user typed into the first grid.
    void ValueListEditor1SetEditText();
    // The first grid lost the focus: a typed change is reported.
    void ValueListEditor1Exit();
    // The check of an edited cell of the first grid (OnValidateEditText).
    void ValueListEditor1Validate(int ACol, int ARow, QString &Value);
    // The check of an edited extension list of the second grid.
    void ValueListEditor2Validate(int ACol, int ARow, QString &Value);

    // Extension list text as stored: entries trimmed, each with its leading dot, joined by ";".
    static QString NormalizeExtensions(const QString &text);
    // The program a typed text names: an absolute path of a file the user may run, or a name
    // found on PATH (then its full path); empty when neither.
    static QString ResolveProgram(const QString &text);

    TOptionPagesViewers *Page = nullptr;
    QLabel *Label1 = nullptr;
    TFloatGrid *ValueListEditor1 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QLabel *Label2 = nullptr;
    TFloatGrid *ValueListEditor2 = nullptr;
    QPushButton *Button1 = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void report();
    // Puts the cell back to before and tells why once the edit is over.
    void refuse(TFloatGrid *grid,
                int ACol,
                int ARow,
                QString &Value,
                const QString &before,
                const QString &message);
    void modifyRows(TFloatGrid *grid, int ARow, int option, bool &DefaultAction);

    // The first grid was typed into since it last lost the focus.
    bool fEdited = false;
    // The grids are being filled by code: no change is the user's.
    bool fFilling = false;
};

// The viewers page on the "Tools" tab. The grids are filled from the running viewer registry and
// plug-in list, not from the tree; saving writes "ExternalViewers" and "Plugins" afresh and hands
// the viewers to the registry at once. Themes and layouts carry neither. No Reset: there are no
// defaults, and clearing would delete the user's associations.
class TOptionPagesViewers : public TOptionsPagesItem
{
    Q_OBJECT
public:
    explicit TOptionPagesViewers(TOptionsPagesMain *owner);
    ~TOptionPagesViewers() override;

    int GetButtons() override { return 1; }
    void ButtonClicked(int button) override;
    void CreateControls() override;
    void RefreshTexts() override;
    void LoadFromFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption) override;
    void SaveToFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption) override;

    TOptionPagesViewersFrame *Frame() const { return fFrame; }

private:
    TOptionPagesViewersFrame *fFrame = nullptr;
};
