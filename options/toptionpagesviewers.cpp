/*
 * Edits two tables: external programs by file extension, and the extensions each viewer plug-in
 * handles. Typed text is stored in the grid key by key, but is checked only when the edit ends;
 * then it is normalised and kept, or refused and the old text put back. Accepted changes go
 * through report(), which tells the page, unless the tables are being filled by the program. On a
 * normal save the page writes both tables into the settings tree and hands the viewer lines to the
 * running program as well.
 */
#include "options/toptionpagesviewers.h"

#include "filesystem/tzelvodiskfile.h"
#include "foundation/languages.h"
#include "foundation/ttreefilernode.h"
#include "grid/tfloatgrid.h"
#include "operations/zelvooperationhooks.h"
#include "options/toptionpagecontrols.h"
#include "panel/tzelvopanel.h"
#include "panel/tzelvopanels.h"
#include "platform/rawfiles.h"
#include "viewers/tpluginlist.h"
#include "viewers/tzelvoviewers.h"

#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QSet>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <functional>

using namespace OptionPageControls;

namespace {

// Under this node a child's name is the extension list and its value the program; under the next
// one the name is the plug-in and the value its extensions.
const QString kExternalViewersNode = QStringLiteral("ExternalViewers");
const QString kPluginsNode = QStringLiteral("Plugins");

// A data grid that tells its frame what the published events do not: a key typed into a cell
// (the grid checks the text at every key, the frame only when the edit ends), the text a cell
// held before the edit under way, and the focus leaving it.
class TViewersGrid : public TFloatGrid
{
public:
    using TFloatGrid::TFloatGrid;

    // Called after a key's text has been stored, when Typing() is false again.
    std::function<void()> OnTyped;
    // Called after the grid's own exit handling, so an edit that this handling ends has been
    // checked by then.
    std::function<void()> OnExit;

    // True while the editor's text is being stored, key by key.
    bool Typing() const { return fTyping; }
    // What the cell held before the edit under way; its text when no edit of it is under way.
    QString TextBefore(int ACol, int ARow) const
    {
        // The cell itself is no help during an edit, as it already holds the typed text.
        return fStart == TGridCoord{ACol, ARow} ? fStartText : Cells(ACol, ARow);
    }
    // The coordinates -1, -1 match no cell, so TextBefore falls back to the cell's present text
    // and the next key starts a new edit.
    void EditDone() { fStart = {-1, -1}; }

protected:
    void SetEditText(int ACol, int ARow, const QString &value) override
    {
        // Only the first key in a cell saves its text. If ".txt" is extended to ".txt;" and then
        // ".txt;.", the saved text stays ".txt".
        if (fStart != TGridCoord{ACol, ARow}) {
            fStart = {ACol, ARow};
            fStartText = Cells(ACol, ARow);
        }
        {
            fTyping = true;
            // The inner block ends before OnTyped is called, and the guard resets the flag even if
            // the base call throws. A flag left set would make the validators skip the checks from
            // then on.
            const auto done = qScopeGuard([this] { fTyping = false; });
            TFloatGrid::SetEditText(ACol, ARow, value);
        }
        if (OnTyped)
            OnTyped();
    }
    void DoExit() override
    {
        TFloatGrid::DoExit();
        if (OnExit)
            OnExit();
    }

private:
    bool fTyping = false;
    TGridCoord fStart{-1, -1};
    QString fStartText;
};

TViewersGrid *asViewersGrid(TFloatGrid *grid)
{
    // Valid only for grids made by newGrid, as both tables of the frame are.
    return static_cast<TViewersGrid *>(grid);
}

// Two text columns under one header row; no fixed column.
TViewersGrid *newGrid(QWidget *parent, const QString &name, const QStringList &formats)
{
    auto *grid = new TViewersGrid(parent);
    grid->setObjectName(name);
    grid->SetColCount(2);
    grid->SetFixedCols(0);
    grid->SetFixedRows(1);
    grid->SetFormatType(ftColumn);
    grid->SetFormats(formats);
    // Just the header row; the data rows come with SetViewerLines and FillPlugins.
    grid->SetRowCount(1);
    grid->SetOptions(grid->Options() | goColSizing);
    return grid;
}

// Empties a row's cells: a grid shrunk to its placeholder row keeps the texts it holds and would
// show them again when it grows.
void clearRow(TFloatGrid *grid, int row)
{
    for (int c = 0; c < grid->ColCount(); ++c)
        grid->SetCells(c, row, QString());
}

QStringList entriesOf(const QString &list)
{
    // Dropping empty parts means that an empty list gives no entries instead of one empty one.
    return list.split(u';', Qt::SkipEmptyParts);
}

} // namespace

// ---- TOptionPagesViewersFrame

TOptionPagesViewersFrame::TOptionPagesViewersFrame(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("OptionPagesViewersFrame"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Label1 = BoldLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));

    TViewersGrid *viewers = newGrid(
        this, QStringLiteral("ValueListEditor1"), {QStringLiteral("$"), QStringLiteral("$p")});
    // Only the viewers' table lets rows be added and deleted; the plug-ins' rows come from the
    // plug-in list.
    viewers->SetMayAddDelRows(true);
    viewers->setMinimumHeight(S(150));
    viewers->OnTyped = [this] {
        ValueListEditor1SetEditText();
    };
    viewers->OnExit = [this] {
        ValueListEditor1Exit();
    };
    viewers->SetOnValidateEditText([this](TFloatGrid *, int ACol, int ARow, QString &Value) {
        ValueListEditor1Validate(ACol, ARow, Value);
    });
    viewers->SetOnButtonClick(
        [this](TFloatGrid *, int ACol, int ARow) { ValueListEditor1EditButtonClick(ACol, ARow); });
    viewers->SetOnModify(
        [this](TFloatGrid *grid, int ARow, int, TGridModifyOption option, bool &DefaultAction) {
            modifyRows(grid, ARow, option, DefaultAction);
        });
    // Filling the table changes its size too; report() ignores that because fFilling is set then.
    viewers->SetOnSizeChanged([this](TFloatGrid *, int, int) { report(); });
    // Delete and Cut empty cells before any check is asked: a cleared cell is reported here.
    viewers->SetOnChanged([this](TFloatGrid *grid) {
        if (grid->ChangedState() == csClear)
            report();
    });
    ValueListEditor1 = viewers;

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setFixedHeight(S(64));

    Label2 = BoldLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    TViewersGrid *plugins = newGrid(
        this, QStringLiteral("ValueListEditor2"), {QStringLiteral("r$"), QStringLiteral("$")});
    plugins->setMinimumHeight(S(90));
    plugins->SetOnValidateEditText([this](TFloatGrid *, int ACol, int ARow, QString &Value) {
        ValueListEditor2Validate(ACol, ARow, Value);
    });
    plugins->SetOnChanged([this](TFloatGrid *grid) {
        if (grid->ChangedState() == csClear)
            report();
    });
    ValueListEditor2 = plugins;

    Button1 = new QPushButton(this);
    Button1->setObjectName(QStringLiteral("Button1"));
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });

    layout->addWidget(Label1);
    layout->addWidget(ValueListEditor1, 3);
    layout->addWidget(Memo1);
    layout->addWidget(Label2);
    layout->addWidget(ValueListEditor2, 2);
    layout->addWidget(Button1, 0, Qt::AlignLeft);
    setMinimumWidth(S(420));
    // Last, because it writes to the labels, grids, memo and button made above.
    Translate();
}

void TOptionPagesViewersFrame::Translate()
{
    Label1->setText(GetLangText(41207));
    ValueListEditor1->SetColumnHeaders({GetLangText(40922), GetLangText(40923)});
    Memo1->setPlainText(GetLangText(41210));
    Label2->setText(GetLangText(41208));
    ValueListEditor2->SetColumnHeaders({GetLangText(41209), GetLangText(40922)});
    Button1->setText(GetLangText(41211));
}

void TOptionPagesViewersFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The names are short, the programs' paths long.
    for (TFloatGrid *grid : {ValueListEditor1, ValueListEditor2}) {
        const int first = S(grid == ValueListEditor1 ? 120 : 140);
        grid->SetColWidths(0, first);
        // The grids span the frame; the viewports are laid out only after this, so the frame's
        // width less room for a scroll bar.
        grid->SetColWidths(1, std::max(S(120), width() - first - S(24)));
    }
}

void TOptionPagesViewersFrame::SetViewerLines(const QStringList &lines)
{
    // Keeps the size and cell events of the refill from being reported as the user's changes; the
    // guard clears the flag on each way out.
    fFilling = true;
    const auto done = qScopeGuard([this] { fFilling = false; });
    TFloatGrid *grid = ValueListEditor1;
    const int fixed = grid->FixedRows();
    // An empty table still has a row to type into.
    const int rows = std::max<int>(int(lines.size()), 1);
    grid->SetRowCount(fixed + rows);
    for (int i = 0; i < rows; ++i) {
        const QString line = i < lines.size() ? lines.at(i) : QString();
        // Split at the first equals sign, so one inside the program part survives: ".txt=/opt/a=b"
        // gives ".txt" and "/opt/a=b". A line without one goes whole into the first column.
        const qsizetype equals = line.indexOf(u'=');
        grid->SetCells(0, fixed + i, equals < 0 ? line : line.left(equals));
        grid->SetCells(1, fixed + i, equals < 0 ? QString() : line.mid(equals + 1));
    }
    // The old rows are gone, so an edit begun in them must be neither compared with the new text
    // nor reported on exit.
    asViewersGrid(grid)->EditDone();
    fEdited = false;
}

QStringList TOptionPagesViewersFrame::ViewerLines() const
{
    QStringList lines;
    const TFloatGrid *grid = ValueListEditor1;
    for (int r = grid->FixedRows(); r < grid->RowCount(); ++r) {
        const QString extensions = NormalizeExtensions(grid->Cells(0, r));
        const QString program = grid->Cells(1, r).trimmed();
        // Half-filled rows and the blank row of an empty table are left out. A row with "txt;
        // *.md" and "/usr/bin/less" becomes ".txt;.md=/usr/bin/less".
        if (!extensions.isEmpty() && !program.isEmpty())
            lines.append(extensions + u'=' + program);
    }
    return lines;
}

void TOptionPagesViewersFrame::FillPlugins()
{
    fFilling = true;
    const auto done = qScopeGuard([this] { fFilling = false; });
    TFloatGrid *grid = ValueListEditor2;
    const TPluginList &list = GlobalPluginList();
    const int fixed = grid->FixedRows();
    grid->SetRowCount(fixed + list.Count());
    // With no plug-ins, texts left in the placeholder row would be taken for a plug-in; PluginRows
    // skips a row whose name is empty.
    if (list.Count() == 0)
        clearRow(grid, fixed);
    for (int i = 0; i < list.Count(); ++i) {
        const TPlugin *plugin = list.GetPlugin(i);
        grid->SetCells(0, fixed + i, plugin->Name);
        grid->SetCells(1, fixed + i, plugin->Extensions);
    }
    asViewersGrid(grid)->EditDone();
}

QList<QPair<QString, QString>> TOptionPagesViewersFrame::PluginRows() const
{
    QList<QPair<QString, QString>> rows;
    const TFloatGrid *grid = ValueListEditor2;
    for (int r = grid->FixedRows(); r < grid->RowCount(); ++r) {
        const QString name = grid->Cells(0, r);
        // Unlike a viewer, a plug-in without extensions is kept: an empty list is a setting of its
        // own.
        if (!name.isEmpty())
            rows.append({name, NormalizeExtensions(grid->Cells(1, r))});
    }
    return rows;
}

void TOptionPagesViewersFrame::Button1Click()
{
    const QString folder = TPluginList::PluginFolder();
    // Plug-ins are code the program runs: nobody else may put any there.
    const int error = Platform::MakeFolders(Platform::PathBytes(folder), nullptr, 0700);
    if (error != 0) {
        MessageDlgViaHook(QStringLiteral("Cannot create the folder %1: %2")
                              .arg(folder, QString::fromLocal8Bit(std::strerror(error))),
                          TMsgDlgType::mtError,
                          {mbOK},
                          0);
        return;
    }
    // Without an active panel the folder has been made but there is nowhere to show it.
    TZelvoPanel *panel = GlobalPanels()->ActivePanel();
    if (!panel)
        return;
    // The item belongs to this function and is freed when it returns.
    const std::unique_ptr<TZelvoDiskFile> item = DiskFileFromPath(folder);
    panel->SetFolderItem(item.get());
}

void TOptionPagesViewersFrame::ValueListEditor1EditButtonClick(int ACol, int ARow)
{
    TFloatGrid *grid = ValueListEditor1;
    // Only the program column of a data row has something to choose; the header is left out.
    if (ACol != 1 || ARow < grid->FixedRows() || ARow >= grid->RowCount())
        return;
    const QString current = grid->Cells(1, ARow).trimmed();
    // An empty cell starts the choice in a usual folder for programs, a filled one at its present
    // program.
    const QString start = current.isEmpty() ? QStringLiteral("/usr/bin/") : current;
    // Only a file the user may run comes back.
    const QString program = GlobalViewers().ChooseProgram(
        window(), QStringLiteral("Open viewer"), GetLangText(40917), start);
    // An empty answer changes nothing. The row is checked again because the table may have become
    // shorter while the dialog was open.
    if (program.isEmpty() || ARow >= grid->RowCount())
        return;
    // Written straight into the cell, without ValueListEditor1Validate, so the change is reported
    // here.
    grid->SetCells(1, ARow, program);
    grid->InvalidateGrid();
    report();
}

void TOptionPagesViewersFrame::ValueListEditor1SetEditText()
{
    // Only noted, not reported: the text is unfinished and still has to pass the check.
    if (!fFilling)
        fEdited = true;
}

void TOptionPagesViewersFrame::ValueListEditor1Exit()
{
    // Catches typed text that no check has reported by the time the focus leaves; report() and
    // SetViewerLines clear the flag.
    if (!fEdited)
        return;
    fEdited = false;
    report();
}

void TOptionPagesViewersFrame::ValueListEditor1Validate(int ACol, int ARow, QString &Value)
{
    TViewersGrid *grid = asViewersGrid(ValueListEditor1);
    // The grid also asks at every key. Checking then would refuse an extension or path that is
    // only half typed.
    if (fFilling || grid->Typing())
        return;
    // Must be read before EditDone, which forgets the text the edit began with.
    const QString before = grid->TextBefore(ACol, ARow);
    grid->EditDone();
    // Unchanged (also a cell just put back) is nothing to check.
    if (Value == before)
        return;
    if (ACol == 0) {
        const QString list = NormalizeExtensions(Value);
        const QString program = grid->Cells(1, ARow).trimmed();
        // A program without extensions could never be chosen and ViewerLines would drop it.
        // Emptying the list is accepted once the program is empty too.
        if (list.isEmpty() && !program.isEmpty()) {
            refuse(grid,
                   ACol,
                   ARow,
                   Value,
                   before,
                   QStringLiteral("Type the extensions that %1 opens.").arg(program));
            return;
        }
        // Holds the extensions of the other rows in lower case, so letter case does not matter:
        // with ".txt;.md" in one row, "TXT" in another becomes ".TXT" and is refused. The edited
        // row is skipped because it already holds the typed text.
        QSet<QString> seen;
        for (int r = grid->FixedRows(); r < grid->RowCount(); ++r) {
            if (r == ARow)
                continue;
            for (const QString &entry : entriesOf(NormalizeExtensions(grid->Cells(0, r))))
                seen.insert(entry.toLower());
        }
        for (const QString &entry : entriesOf(list)) {
            // A saved line is split at its first equals sign, so an extension holding one would be
            // cut there. A lone dot is what remains of "." or "*." and names no extension.
            if (entry.contains(u'=') || entry == u".") {
                refuse(grid,
                       ACol,
                       ARow,
                       Value,
                       before,
                       QStringLiteral("%1 is not an extension.").arg(entry));
                return;
            }
            if (seen.contains(entry.toLower())) {
                refuse(grid,
                       ACol,
                       ARow,
                       Value,
                       before,
                       QStringLiteral("The extension %1 already has a viewer.").arg(entry));
                return;
            }
            // Also catches an entry given twice in the same cell, such as ".c;.C".
            seen.insert(entry.toLower());
        }
        Value = list;
    } else {
        const QString typed = Value.trimmed();
        // An empty program is accepted: the user may fill it in later, and until then ViewerLines
        // leaves the row out.
        if (!typed.isEmpty()) {
            const QString program = ResolveProgram(typed);
            if (program.isEmpty()) {
                refuse(grid,
                       ACol,
                       ARow,
                       Value,
                       before,
                       QStringLiteral("%1 is not a program: give the full path of a file you may "
                                      "run, or the name of a program on the PATH.")
                           .arg(typed));
                return;
            }
            // The full path is kept rather than the typed name, so the viewer does not depend on a
            // later search of the PATH.
            Value = program;
        } else {
            Value.clear();
        }
    }
    // The grid stores a text cell as typed: the checked form is put in here.
    if (grid->Cells(ACol, ARow) != Value)
        grid->SetCells(ACol, ARow, Value);
    // Reached only by changed text that passed the checks; refused text returns earlier and is not
    // reported.
    report();
}

void TOptionPagesViewersFrame::ValueListEditor2Validate(int ACol, int ARow, QString &Value)
{
    TViewersGrid *grid = asViewersGrid(ValueListEditor2);
    if (fFilling || grid->Typing())
        return;
    const QString before = grid->TextBefore(ACol, ARow);
    grid->EditDone();
    if (Value == before)
        return;
    // Only brought into the common form. Nothing is refused, so two plug-ins may name the same
    // extension and a list may be empty.
    Value = NormalizeExtensions(Value);
    if (grid->Cells(ACol, ARow) != Value)
        grid->SetCells(ACol, ARow, Value);
    // Reported like the first grid's edits: closing the dialog after only this keeps it.
    report();
}

QString TOptionPagesViewersFrame::NormalizeExtensions(const QString &text)
{
    // The entries keep their order and letter case. For example " txt ; *.MD ;; .c" becomes
    // ".txt;.MD;.c". Running it on its own result changes nothing, so rows may be normalised again
    // when they are saved.
    QStringList entries;
    for (QString entry : text.split(u';')) {
        entry = entry.trimmed();
        // Only the star goes, the dot after it stays: "*.txt" becomes ".txt".
        if (entry.startsWith(QLatin1String("*.")))
            entry.remove(0, 1);
        if (entry.isEmpty())
            continue;
        if (!entry.startsWith(u'.'))
            entry.prepend(u'.');
        entries.append(entry);
    }
    return entries.join(u';');
}

QString TOptionPagesViewersFrame::ResolveProgram(const QString &text)
{
    // An empty result means that the text names no program the user can run.
    const QString name = text.trimmed();
    if (name.isEmpty())
        return {};
    // A bare name such as "less" is looked up on the PATH; a text with a slash is taken as a path.
    if (!name.contains(u'/'))
        return QStandardPaths::findExecutable(name);
    const QFileInfo info(name);
    // A relative path such as "bin/less" is refused, since its meaning would depend on the current
    // folder. Folders and files without the right to run are refused too.
    return info.isAbsolute() && info.isFile() && info.isExecutable() ? info.absoluteFilePath()
                                                                     : QString();
}

void TOptionPagesViewersFrame::report()
{
    // The single place where changes leave the frame, so this one test silences the events of a
    // refill.
    if (fFilling)
        return;
    // Cleared so that leaving the grid afterwards does not report the same change again.
    fEdited = false;
    if (Page)
        Page->ChangedOnClose();
}

void TOptionPagesViewersFrame::refuse(TFloatGrid *grid,
                                      int ACol,
                                      int ARow,
                                      QString &Value,
                                      const QString &before,
                                      const QString &message)
{
    // Both are needed: Value is what the grid goes on with, and the cell already holds the refused
    // text from the typing.
    Value = before;
    grid->SetCells(ACol, ARow, before);
    // Told once the grid has finished the edit: a message box now would take the focus from a
    // grid in the middle of ending it.
    QTimer::singleShot(
        0, this, [message] { MessageDlgViaHook(message, TMsgDlgType::mtError, {mbOK}, 0); });
}

void TOptionPagesViewersFrame::modifyRows(TFloatGrid *grid,
                                          int ARow,
                                          int option,
                                          bool &DefaultAction)
{
    const int fixed = grid->FixedRows();
    if (option == gmoInsertRow) {
        // The insertion is done here, so the grid must not add a row of its own. Options other
        // than the two handled keep the default.
        DefaultAction = false;
        const int at
            = grid->RowCount() > fixed ? std::clamp(ARow + 1, fixed, grid->RowCount()) : fixed;
        // The new row goes below the current one. With one header row and three rows in all, row 1
        // gives 2, and row 2 gives 3, which appends. With only the header left, it becomes the
        // first data row.
        grid->InsertRow(at);
        report();
    } else if (option == gmoDeleteRow) {
        DefaultAction = false;
        // The default action is already off here, so asking to delete the header does nothing at
        // all.
        if (ARow < fixed || ARow >= grid->RowCount())
            return;
        // Also the last row: an empty table is what the user asked for.
        clearRow(grid, ARow);
        grid->RemoveRow(ARow);
        report();
    }
}

// ---- TOptionPagesViewers

TOptionPagesViewers::TOptionPagesViewers(TOptionsPagesMain *owner)
    : TOptionsPagesItem(owner)
{
    setObjectName(QStringLiteral("ViewersPage"));
    SetTab(QStringLiteral("Tools"));
    SetOrder(40);
    SetImageName(QStringLiteral("Find"));
    SetCaptionText(GetLangText(41269));
    SetInfoText(GetLangText(41270));
}

TOptionPagesViewers::~TOptionPagesViewers()
{
    // The grids may lose the focus while the widgets below go: nothing to report to by then.
    if (fFrame)
        fFrame->Page = nullptr;
}

void TOptionPagesViewers::CreateControls()
{
    TOptionsPagesItem::CreateControls();
    fFrame = new TOptionPagesViewersFrame(ControlPanel());
    fFrame->hide();
    ControlLayout()->addWidget(fFrame);
    fFrame->Page = this;
    // Only the viewers are filled here; the plug-ins' table waits for LoadFromFiler.
    fFrame->SetViewerLines(GlobalViewers().ExternalViewers());
}

void TOptionPagesViewers::ButtonClicked(int button)
{
    if (button == 1 && fFrame)
        fFrame->setVisible(OptionsState());
}

void TOptionPagesViewers::RefreshTexts()
{
    TOptionsPagesItem::RefreshTexts();
    SetCaptionText(GetLangText(41269));
    SetInfoText(GetLangText(41270));
    if (fFrame)
        fFrame->Translate();
}

void TOptionPagesViewers::LoadFromFiler(TTreeFilerNode &, TOptionsPagesStoreOption storeOption)
{
    // Themes and layouts hold no viewers, so loading and saving act on soNormal alone.
    if (storeOption != soNormal || !fFrame)
        return;
    // Taken from the running program's lists and not from the tree passed in, so the tables show
    // what is in effect.
    fFrame->SetViewerLines(GlobalViewers().ExternalViewers());
    fFrame->FillPlugins();
}

void TOptionPagesViewers::SaveToFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption)
{
    if (storeOption != soNormal || !fFrame)
        return;
    // Collected once and used for both the tree and the running program, so the two cannot differ.
    const QStringList lines = fFrame->ViewerLines();
    TTreeFilerNode *viewers = filer.GetNodeByName(kExternalViewersNode);
    // The old children go first; otherwise rows the user deleted would stay in the settings.
    viewers->RemoveChilds();
    for (const QString &line : lines) {
        // ViewerLines puts an equals sign into each line, so the split finds one.
        const qsizetype equals = line.indexOf(u'=');
        viewers->AddChild(line.left(equals))->SetAsString(line.mid(equals + 1));
    }
    GlobalViewers().SetExternalViewers(lines);
    TTreeFilerNode *plugins = filer.GetNodeByName(kPluginsNode);
    // The node is rebuilt from the table alone, so FillPlugins must have run before a save or the
    // stored extensions are lost.
    plugins->RemoveChilds();
    for (const auto &[name, extensions] : fFrame->PluginRows())
        plugins->AddChild(name)->SetAsString(extensions);
}
