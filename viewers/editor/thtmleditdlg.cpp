#include "viewers/editor/thtmleditdlg.h"

#include "filesystem/tzelvofile.h"
#include "foundation/contenthelpers.h"
#include "foundation/languages.h"
#include "foundation/ui/widemessagedlg.h"
#include "viewers/editor/tcommandsdatamodule.h"
#include "viewers/editor/teditortabsheet.h"
#include "viewers/editor/ttextsearchsettings.h"
#include "viewers/itemfetch.h"
#include "viewers/tzelvowebviewer.h"
#include "viewers/zelvohtmldesignmodule.h"

#include <Qsci/qscilexerhtml.h>
#include <Qsci/qsciscintilla.h>

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>
#include <QInputDialog>
#include <QLabel>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

constexpr int kHtmlTextNotInEncoding = 42693;
const QColor kHtmlCommentColor(51, 153, 255);

QFont htmlSourceFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QScreen *screen = QGuiApplication::primaryScreen();
    const qreal dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    font.setPointSizeF(13.0 * 72.0 / (dpi > 0 ? dpi : 96.0));
    return font;
}

QsciLexerHTML *createHtmlLexer(QObject *parent)
{
    auto *lexer = new QsciLexerHTML(parent);
    const QFont fixed = htmlSourceFont();
    lexer->setDefaultFont(fixed);
    for (int style = 0; style < 128; ++style) {
        if (lexer->description(style).isEmpty())
            continue;
        QFont font = fixed;
        font.setBold(lexer->font(style).bold());
        font.setItalic(lexer->font(style).italic());
        lexer->setFont(font, style);
    }
    for (const int style : {QsciLexerHTML::HTMLComment,
                            QsciLexerHTML::SGMLComment,
                            QsciLexerHTML::OtherInTag,
                            QsciLexerHTML::Entity,
                            QsciLexerHTML::XMLTagEnd,
                            QsciLexerHTML::XMLStart,
                            QsciLexerHTML::XMLEnd})
        lexer->setColor(kHtmlCommentColor, style);
    for (const int style : {QsciLexerHTML::Tag,
                            QsciLexerHTML::UnknownTag,
                            QsciLexerHTML::Attribute,
                            QsciLexerHTML::UnknownAttribute})
        lexer->setColor(QColor(Qt::darkBlue), style);
    return lexer;
}

// The browser's name of the encoding the file was read with.
QString htmlBrowserEncoding(const TEditorTextFormat &format)
{
    switch (format.Encoding) {
    case TEditorTextFormat::TEncoding::Ansi:
        return QStringLiteral("windows-1252");
    case TEditorTextFormat::TEncoding::Utf16LE:
        return QStringLiteral("utf-16le");
    case TEditorTextFormat::TEncoding::Utf16BE:
        return QStringLiteral("utf-16be");
    case TEditorTextFormat::TEncoding::Utf8:
        break;
    }
    return QStringLiteral("utf-8");
}

// Trimmed of the characters up to U+0020 at both ends.
QStringView htmlTrimmedText(QStringView text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && text[begin].unicode() <= 0x20)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 0x20)
        --end;
    return text.sliced(begin, end - begin);
}

TZelvoCreateHtmlDesign htmlDesignCreator()
{
    return reinterpret_cast<TZelvoCreateHtmlDesign>(
        TZelvoWebViewer::EngineSymbol(kZelvoCreateHtmlDesignSymbol));
}

} // namespace

bool THTMLEditDlg::DesignAvailable()
{
    return htmlDesignCreator() != nullptr;
}

THTMLEditDlg::THTMLEditDlg(QWidget *owner)
    : QWidget(owner)
{
    setWindowTitle(QStringLiteral("HTML Editor"));
    resize(1246, 706);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setTabPosition(QTabWidget::South);
    layout->addWidget(PageControl1);

    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    auto *designLayout = new QVBoxLayout(TabSheet1);
    designLayout->setContentsMargins(0, 0, 0, 0);
    designLayout->setSpacing(0);
    tlb_Edit = new QToolBar(TabSheet1);
    tlb_Edit->setObjectName(QStringLiteral("tlb_Edit"));
    tlb_Edit->setIconSize(QSize(16, 16));
    designLayout->addWidget(tlb_Edit);
    createToolbar();

    TZelvoHtmlDesignEvents events;
    QPointer<THTMLEditDlg> self(this);
    events.Loaded = [self](bool ok) {
        if (self)
            self->designLoaded(ok);
    };
    events.Changed = [self] {
        if (self)
            self->designChanged();
    };
    events.States = [self](const QStringList &on) {
        if (self)
            self->designStates(on);
    };
    if (const TZelvoCreateHtmlDesign create = htmlDesignCreator())
        fDesign = create(TabSheet1, events);
    if (fDesign) {
        wbBrowser = fDesign->Widget();
        wbBrowser->setObjectName(QStringLiteral("wbBrowser"));
        designLayout->addWidget(wbBrowser, 1);
    } else {
        designLayout->addWidget(
            new QLabel(QStringLiteral("The design view is not available."), TabSheet1), 1);
    }
    PageControl1->addTab(TabSheet1, QStringLiteral("HTML"));

    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    auto *sourceLayout = new QVBoxLayout(TabSheet2);
    sourceLayout->setContentsMargins(0, 0, 0, 0);
    SynEditor = new QsciScintilla(TabSheet2);
    SynEditor->setObjectName(QStringLiteral("SynEditor"));
    SynEditor->setUtf8(true);
    SynEditor->setEolMode(QsciScintilla::EolUnix);
    SynEditor->setMarginLineNumbers(0, true);
    SynEditor->setLexer(createHtmlLexer(SynEditor));
    SynEditor->setMarginWidth(0, QStringLiteral("00000"));
    sourceLayout->addWidget(SynEditor);
    PageControl1->addTab(TabSheet2, QStringLiteral("Code"));

    ColorDialog = new QColorDialog(this);
    ColorDialog->setObjectName(QStringLiteral("ColorDialog"));
    ColorDialog->setOption(QColorDialog::DontUseNativeDialog);

    connect(PageControl1, &QTabWidget::currentChanged, this, &THTMLEditDlg::tabChanged);
    connect(SynEditor, &QsciScintilla::textChanged, this, &THTMLEditDlg::sourceChanged);
    connect(SynEditor, &QsciScintilla::modificationChanged, this, &THTMLEditDlg::refreshState);
    connect(SynEditor, &QsciScintilla::cursorPositionChanged, this, &THTMLEditDlg::refreshState);
    fSearchFromCaret = false;
    refreshState();
}

THTMLEditDlg::~THTMLEditDlg()
{
    fDestroying = true;
}

QAction *THTMLEditDlg::addButton(const char *name,
                                 const QString &hint,
                                 const char *iconName,
                                 const QString &text,
                                 bool checkable)
{
    auto *action = new QAction(this);
    action->setObjectName(QLatin1String(name));
    action->setToolTip(hint);
    const QIcon icon = QIcon::fromTheme(QLatin1String(iconName));
    if (icon.isNull())
        action->setText(text);
    else {
        action->setIcon(icon);
        action->setText(hint);
    }
    action->setCheckable(checkable);
    tlb_Edit->addAction(action);
    return action;
}

void THTMLEditDlg::createToolbar()
{
    btnIndentRight = addButton("btnIndentRight",
                               QStringLiteral("Indent"),
                               "format-indent-more",
                               QStringLiteral("→"),
                               false);
    btnIndentLeft = addButton("btnIndentLeft",
                              QStringLiteral("Outdent"),
                              "format-indent-less",
                              QStringLiteral("←"),
                              false);
    tlb_Edit->addSeparator();
    btnBulletedList = addButton("btnBulletedList",
                                QStringLiteral("Bulleted List"),
                                "format-list-unordered",
                                QStringLiteral("•"),
                                true);
    btnNumberedList = addButton("btnNumberedList",
                                QStringLiteral("Numbered List"),
                                "format-list-ordered",
                                QStringLiteral("1."),
                                true);
    tlb_Edit->addSeparator();
    btnAlignLeft = addButton("btnAlignLeft",
                             QStringLiteral("Left Justify"),
                             "format-justify-left",
                             QStringLiteral("L"),
                             true);
    btnAlignCenter = addButton("btnAlignCenter",
                               QStringLiteral("Center"),
                               "format-justify-center",
                               QStringLiteral("C"),
                               true);
    btnAlignRight = addButton("btnAlignRight",
                              QStringLiteral("Right Justify"),
                              "format-justify-right",
                              QStringLiteral("R"),
                              true);
    // The document says which alignment holds; the group only keeps one pressed.
    auto *alignment = new QActionGroup(this);
    alignment->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (QAction *action : {btnAlignLeft, btnAlignCenter, btnAlignRight})
        alignment->addAction(action);
    tlb_Edit->addSeparator();
    btnBold = addButton(
        "btnBold", QStringLiteral("Bold"), "format-text-bold", QStringLiteral("B"), true);
    btnItalic = addButton(
        "btnItalic", QStringLiteral("Italic"), "format-text-italic", QStringLiteral("I"), true);
    btnUnderline = addButton("btnUnderline",
                             QStringLiteral("Underscore"),
                             "format-text-underline",
                             QStringLiteral("U"),
                             true);
    tlb_Edit->addSeparator();
    btnBGColor = addButton("btnBGColor",
                           QStringLiteral("Select Background Color"),
                           "format-fill-color",
                           QStringLiteral("Bg"),
                           false);
    btnFGColor = addButton("btnFGColor",
                           QStringLiteral("Select Foreground Color"),
                           "format-text-color",
                           QStringLiteral("Fg"),
                           false);
    tlb_Edit->addSeparator();
    btnCut = addButton("btnCut", QStringLiteral("Cut"), "edit-cut", QStringLiteral("Cut"), false);
    btnCopy
        = addButton("btnCopy", QStringLiteral("Copy"), "edit-copy", QStringLiteral("Copy"), false);
    btnPaste = addButton(
        "btnPaste", QStringLiteral("Paste"), "edit-paste", QStringLiteral("Paste"), false);
    tlb_Edit->addSeparator();
    btnFind
        = addButton("btnFind", QStringLiteral("Find"), "edit-find", QStringLiteral("Find"), false);
    tlb_Edit->addSeparator();
    btnUndo
        = addButton("btnUndo", QStringLiteral("Undo"), "edit-undo", QStringLiteral("Undo"), false);
    btnRedo
        = addButton("btnRedo", QStringLiteral("Redo"), "edit-redo", QStringLiteral("Redo"), false);
    tlb_Edit->addSeparator();
    btnInsertLink = addButton("btnInsertLink",
                              QStringLiteral("Insert Hyperlink"),
                              "insert-link",
                              QStringLiteral("Link"),
                              false);
    tlb_Edit->addSeparator();
    btnInsertImage = addButton("btnInsertImage",
                               QStringLiteral("Insert Image"),
                               "insert-image",
                               QStringLiteral("Image"),
                               false);

    const auto command = [this](QAction *button, const char *name) {
        connect(button, &QAction::triggered, this, [this, button, name] {
            designCommand(QLatin1String(name));
            // The document's answer sets the pressed state.
            if (button->isCheckable())
                button->setChecked(!button->isChecked());
        });
    };
    command(btnIndentRight, "indent");
    command(btnIndentLeft, "outdent");
    command(btnBulletedList, "insertUnorderedList");
    command(btnNumberedList, "insertOrderedList");
    command(btnAlignLeft, "justifyLeft");
    command(btnAlignCenter, "justifyCenter");
    command(btnAlignRight, "justifyRight");
    command(btnBold, "bold");
    command(btnItalic, "italic");
    command(btnUnderline, "underline");
    connect(btnBGColor, &QAction::triggered, this, [this] {
        chooseColor(QStringLiteral("backColor"));
    });
    connect(btnFGColor, &QAction::triggered, this, [this] {
        chooseColor(QStringLiteral("foreColor"));
    });
    connect(btnCut, &QAction::triggered, this, [this] {
        if (DesignReady())
            fDesign->TriggerAction(TZelvoHtmlDesign::TAction::Cut);
    });
    connect(btnCopy, &QAction::triggered, this, [this] {
        if (fDesign)
            fDesign->TriggerAction(TZelvoHtmlDesign::TAction::Copy);
    });
    connect(btnPaste, &QAction::triggered, this, [this] {
        if (DesignReady())
            fDesign->TriggerAction(TZelvoHtmlDesign::TAction::Paste);
    });
    connect(btnUndo, &QAction::triggered, this, [this] {
        if (DesignReady())
            fDesign->TriggerAction(TZelvoHtmlDesign::TAction::Undo);
    });
    connect(btnRedo, &QAction::triggered, this, [this] {
        if (DesignReady())
            fDesign->TriggerAction(TZelvoHtmlDesign::TAction::Redo);
    });
    connect(btnFind, &QAction::triggered, this, &THTMLEditDlg::ExecFind);
    connect(btnInsertLink, &QAction::triggered, this, &THTMLEditDlg::insertLink);
    connect(btnInsertImage, &QAction::triggered, this, &THTMLEditDlg::insertImage);
}

bool THTMLEditDlg::DesignReady() const
{
    return fDesign && fDesign->IsLoaded();
}

bool THTMLEditDlg::designShown() const
{
    return PageControl1->currentIndex() == 0;
}

void THTMLEditDlg::designCommand(const QString &command, const QString &value)
{
    if (!DesignReady() || fReadOnly)
        return;
    fDesign->ExecCommand(command, value);
}

void THTMLEditDlg::chooseColor(const QString &command)
{
    if (!DesignReady() || fReadOnly)
        return;
    QPointer<THTMLEditDlg> self(this);
    if (ColorDialog->exec() != QDialog::Accepted || !self)
        return;
    designCommand(command, ColorDialog->selectedColor().name(QColor::HexRgb));
}

void THTMLEditDlg::insertLink()
{
    if (!DesignReady() || fReadOnly)
        return;
    QPointer<THTMLEditDlg> self(this);
    bool ok = false;
    const QString address = QInputDialog::getText(this,
                                                  QStringLiteral("Insert Hyperlink"),
                                                  QStringLiteral("Address:"),
                                                  QLineEdit::Normal,
                                                  QStringLiteral("https://"),
                                                  &ok)
                                .trimmed();
    if (!self || !ok || address.isEmpty())
        return;
    designCommand(QStringLiteral("createLink"), address);
}

void THTMLEditDlg::insertImage()
{
    if (!DesignReady() || fReadOnly)
        return;
    QPointer<THTMLEditDlg> self(this);
    QString fileName;
    if (!CommandsDataModule()->ExecuteOpenDialog(fileName) || !self || fileName.isEmpty())
        return;
    // A picture below the page's folder is linked relatively, so the two can move together.
    const QDir folder = QFileInfo(fFileName).absoluteDir();
    const QString relative = folder.relativeFilePath(QFileInfo(fileName).absoluteFilePath());
    QString address;
    if (!fFileName.isEmpty() && !relative.startsWith(QStringLiteral("../"))
        && !QDir::isAbsolutePath(relative))
        address = QString::fromUtf8(QUrl(relative).toEncoded());
    else
        address = QUrl::fromLocalFile(QFileInfo(fileName).absoluteFilePath())
                      .toString(QUrl::FullyEncoded);
    designCommand(QStringLiteral("insertImage"), address);
}

void THTMLEditDlg::designLoaded(bool ok)
{
    Q_UNUSED(ok)
    refreshState();
}

void THTMLEditDlg::designChanged()
{
    if (fReadOnly)
        return;
    fChanged = eeHTMLChanged;
    fChangesAnswered = false;
    refreshState();
}

void THTMLEditDlg::designStates(const QStringList &on)
{
    const std::pair<QAction *, const char *> buttons[] = {{btnBold, "Bold"},
                                                          {btnUnderline, "Underline"},
                                                          {btnItalic, "Italic"},
                                                          {btnAlignLeft, "JustifyLeft"},
                                                          {btnAlignRight, "JustifyRight"},
                                                          {btnAlignCenter, "JustifyCenter"},
                                                          {btnBulletedList, "insertunorderedlist"},
                                                          {btnNumberedList, "insertorderedlist"}};
    for (const auto &[button, name] : buttons)
        button->setChecked(on.contains(QLatin1String(name)));
}

void THTMLEditDlg::sourceChanged()
{
    if (!fSettingSource) {
        fChanged = eeTextChanged;
        fChangesAnswered = false;
    }
    refreshState();
}

void THTMLEditDlg::refreshState()
{
    const bool designEnabled = DesignReady() && !fReadOnly;
    tlb_Edit->setEnabled(designEnabled);
    // Copy and Find only read.
    for (QAction *action : tlb_Edit->actions())
        action->setEnabled(designEnabled || action == btnCopy || action == btnFind);
    if (fDestroying)
        return;
    emit EditorStateChanged();
}

void THTMLEditDlg::tabChanged(int index)
{
    const int left = fShownTab;
    fShownTab = index;
    if (left == 0 && index != 0 && fChanged == eeHTMLChanged)
        UpdateSynEdit();
    else if (left == 1 && index != 1 && fChanged == eeTextChanged)
        UpdateHTML();
    if (index == 0 && wbBrowser)
        wbBrowser->setFocus(Qt::OtherFocusReason);
    else if (index == 1)
        SynEditor->setFocus(Qt::OtherFocusReason);
    refreshState();
}

void THTMLEditDlg::setSourceText(const QString &text)
{
    fSettingSource = true;
    const bool readOnly = SynEditor->isReadOnly();
    SynEditor->setReadOnly(false);
    // One step of the source's undo.
    const QByteArray bytes = text.toUtf8();
    SynEditor->SendScintilla(QsciScintillaBase::SCI_TARGETWHOLEDOCUMENT);
    SynEditor->SendScintilla(
        QsciScintillaBase::SCI_REPLACETARGET, uintptr_t(bytes.size()), bytes.constData());
    SynEditor->setReadOnly(readOnly);
    fSettingSource = false;
}

void THTMLEditDlg::UpdateHTML()
{
    fChanged = eeNone;
    if (fDesign)
        fDesign->SetHtml(SynEditor->text());
    refreshState();
}

bool THTMLEditDlg::UpdateSynEdit()
{
    if (!DesignReady()) {
        // No document shown: nothing of it can be carried over.
        fChanged = eeNone;
        return true;
    }
    struct TReadBack
    {
        bool Done = false;
        QString Html;
        QPointer<QEventLoop> Loop;
    };
    const auto state = std::make_shared<TReadBack>();
    QPointer<THTMLEditDlg> self(this);
    fDesign->ReadHtml([state](const QString &html) {
        state->Done = true;
        state->Html = html;
        if (state->Loop)
            state->Loop->quit();
    });
    if (!state->Done) {
        QEventLoop loop;
        state->Loop = &loop;
        QTimer::singleShot(kReadBackTimeoutMs, &loop, &QEventLoop::quit);
        // The user's input waits: an edit now would land in a document already being read.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!self)
        return false;
    if (!state->Done || state->Html.isEmpty()) {
        WideMessageDlg(QStringLiteral("The design view did not give back its document; "
                                      "nothing was written."),
                       TMsgDlgType::mtError,
                       {mbOK},
                       0,
                       window());
        return false;
    }
    const QString source = SynEditor->text();
    const QStringView html = htmlTrimmedText(state->Html);
    if (html != htmlTrimmedText(source)) {
        QString text = html.toString();
        // The file keeps its final line break.
        if (source.endsWith(u'\n'))
            text += u'\n';
        setSourceText(text);
        SynEditor->setModified(true);
    }
    fChanged = eeNone;
    refreshState();
    return true;
}

void THTMLEditDlg::OpenLocalFile(const QString &fileName)
{
    fChanged = eeNone;
    if (!fDesign)
        return;
    fDesign->SetDefaultEncoding(htmlBrowserEncoding(fFormat));
    // Before the document: a read-only one is never editable, not even for a moment.
    fDesign->SetEditable(!fReadOnly);
    fDesign->Load(fileName.isEmpty() ? QUrl(QStringLiteral("about:blank"))
                                     : QUrl::fromLocalFile(QFileInfo(fileName).absoluteFilePath()));
}

void THTMLEditDlg::Activate()
{
    ActivateEditorPage(this, fKind);
}

void THTMLEditDlg::FreeEditor()
{
    delete this;
}

void THTMLEditDlg::Close()
{
    if (fIsDownloaded && fItem)
        CommandsDataModule()->AddMRUEntry(fItem->GetZelvoPath());
    else if (!fFileName.isEmpty())
        CommandsDataModule()->AddMRUEntry(fFileName);
    close();
}

void THTMLEditDlg::ExecClose()
{
    close();
}

QPoint THTMLEditDlg::GetCaretPos()
{
    int line = 0, index = 0;
    SynEditor->getCursorPosition(&line, &index);
    return {index + 1, line + 1};
}

QString THTMLEditDlg::GetEditorState()
{
    return fReadOnly ? GetLangText(40228) : QString();
}

QString THTMLEditDlg::GetFileTitle()
{
    return QFileInfo(fFileName).fileName();
}

bool THTMLEditDlg::GetModified()
{
    return SynEditor->isModified() || fChanged == eeHTMLChanged;
}

bool THTMLEditDlg::OpenFile(std::unique_ptr<TZelvoFile> item,
                            bool readOnly,
                            bool isDownloaded,
                            bool verboseError)
{
    fItem = std::move(item);
    fIsDownloaded = isDownloaded;
    QString path;
    if (fItem)
        path = isDownloaded ? fItem->LocalFileName() : fItem->GetFileSystemPath();
    fViewerFile = readOnly;
    const auto refuse = [&](const QString &reason) {
        if (verboseError)
            WideMessageDlg(QStringLiteral("Error while reading file %1").arg(path)
                               + (reason.isEmpty() ? QString() : QStringLiteral("\n\n") + reason),
                           TMsgDlgType::mtError,
                           {mbOK},
                           0,
                           window());
        return false;
    };
    QFile file(path);
    if (path.isEmpty() || !CanOpenFile(path, false) || !file.open(QIODevice::ReadOnly))
        return refuse(QString());
    if (file.size() > TEditorForm::kMaxFileSize)
        return refuse(
            QStringLiteral("The file is larger than %1 MB, more than the editor can hold.")
                .arg(TEditorForm::kMaxFileSize / (1024 * 1024)));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return refuse(file.errorString());

    fFileName = path;
    fReadOnly = readOnly || !CanOpenFile(path, true);
    fSettingSource = true;
    SynEditor->setReadOnly(false);
    SynEditor->setText(DecodeEditorText(bytes, fFormat));
    SynEditor->setReadOnly(fReadOnly);
    SynEditor->setCursorPosition(0, 0);
    SynEditor->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    SynEditor->setModified(false);
    fSettingSource = false;
    fSearchFromCaret = false;
    OpenLocalFile(path);
    UpdateCaption();
    refreshState();
    return true;
}

void THTMLEditDlg::ExecCopy()
{
    if (!designShown())
        SynEditor->copy();
    else if (fDesign)
        fDesign->TriggerAction(TZelvoHtmlDesign::TAction::Copy);
}

void THTMLEditDlg::ExecCut()
{
    if (!designShown())
        SynEditor->cut();
    else if (DesignReady() && !fReadOnly)
        fDesign->TriggerAction(TZelvoHtmlDesign::TAction::Cut);
}

void THTMLEditDlg::ExecDelete()
{
    if (!designShown())
        SynEditor->removeSelectedText();
    else
        designCommand(QStringLiteral("delete"));
}

void THTMLEditDlg::ExecPaste()
{
    if (!designShown())
        SynEditor->paste();
    else if (DesignReady() && !fReadOnly)
        fDesign->TriggerAction(TZelvoHtmlDesign::TAction::Paste);
}

void THTMLEditDlg::ExecRedo()
{
    if (!designShown())
        SynEditor->redo();
    else if (DesignReady() && !fReadOnly)
        fDesign->TriggerAction(TZelvoHtmlDesign::TAction::Redo);
}

void THTMLEditDlg::ExecSelectAll()
{
    if (!designShown())
        SynEditor->selectAll(true);
    else if (fDesign)
        fDesign->TriggerAction(TZelvoHtmlDesign::TAction::SelectAll);
}

void THTMLEditDlg::ExecUndo()
{
    if (!designShown())
        SynEditor->undo();
    else if (DesignReady() && !fReadOnly)
        fDesign->TriggerAction(TZelvoHtmlDesign::TAction::Undo);
}

bool THTMLEditDlg::ExecSave()
{
    if (fReadOnly)
        return false;
    if (!fFileName.isEmpty() || fIsDownloaded)
        return doSave();
    return doSaveAs();
}

bool THTMLEditDlg::ExecSaveAs()
{
    if (fReadOnly)
        return false;
    return doSaveAs();
}

bool THTMLEditDlg::doSave()
{
    if (fChanged == eeHTMLChanged && !UpdateSynEdit())
        return false;
    const QString text = SynEditor->text();
    QByteArray bytes;
    if (!EncodeEditorText(text, fFormat, bytes)) {
        // Never a '?' for a character the file's encoding lacks: UTF-8 holds every one.
        const int answer = WideMessageDlg(
            FormatLangText(GetLangText(kHtmlTextNotInEncoding), {QFileInfo(fFileName).fileName()}),
            TMsgDlgType::mtConfirmation,
            {mbYes, mbCancel},
            0,
            window());
        if (answer != mrYes)
            return false;
        TEditorTextFormat utf8 = fFormat;
        utf8.Encoding = TEditorTextFormat::TEncoding::Utf8;
        utf8.ByteOrderMark = false;
        EncodeEditorText(text, utf8, bytes);
        fFormat = utf8;
        if (fDesign)
            fDesign->SetDefaultEncoding(htmlBrowserEncoding(fFormat));
    }
    QString error;
    if (!SaveEditorFile(fFileName, bytes, error)) {
        WideMessageDlg(
            fFileName + QStringLiteral("\n\n") + error, TMsgDlgType::mtError, {mbOK}, 0, window());
        return false;
    }
    // Until the local copy is back in its place the page stays modified.
    if (fIsDownloaded && fItem && !UploadEditorCopy(fItem.get(), window()))
        return false;
    SynEditor->setModified(false);
    refreshState();
    return true;
}

bool THTMLEditDlg::doSaveAs()
{
    QString newName = fFileName;
    if (!CommandsDataModule()->GetSaveFileName(newName, nullptr))
        return false;
    if (newName != fFileName)
        fFileName = newName;
    UpdateCaption();
    return doSave();
}

bool THTMLEditDlg::DoAskSaveChanges()
{
    if (!GetModified() || fChangesAnswered)
        return true;
    Activate();
    // The question names what a Yes would write: the design's edits are in the source first.
    if (fChanged == eeHTMLChanged && !UpdateSynEdit())
        return false;
    return AskSaveEditorPage(this, GetFileTitle(), fChangesAnswered, [this] { return ExecSave(); });
}

void THTMLEditDlg::UpdateCaption()
{
    ShowEditorPageTitle(this, fKind, GetFileTitle());
}

void THTMLEditDlg::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    QMetaObject::invokeMethod(this, &THTMLEditDlg::UpdateCaption, Qt::QueuedConnection);
    if (designShown() && wbBrowser)
        wbBrowser->setFocus(Qt::OtherFocusReason);
}

void THTMLEditDlg::closeEvent(QCloseEvent *event)
{
    if (!fDestroying && !DoAskSaveChanges()) {
        event->ignore();
        return;
    }
    if (fKind == ekInTabsheet) {
        TEditorTabSheet::PostClosePage(this);
        event->ignore();
        return;
    }
    event->accept();
    deleteLater();
}

bool THTMLEditDlg::CanReplace()
{
    return !designShown() && !fReadOnly;
}

void THTMLEditDlg::ExecFind()
{
    showSearchDialog(false);
}

void THTMLEditDlg::ExecFindNext()
{
    if (SharedSearchSettings().SearchText.isEmpty()) {
        showSearchDialog(false);
        return;
    }
    if (designShown()) {
        findInDesign(false);
        return;
    }
    searchSource(false, false);
    fSearchFromCaret = true;
}

void THTMLEditDlg::ExecFindPrev()
{
    if (designShown())
        findInDesign(true);
    else
        searchSource(false, true);
}

void THTMLEditDlg::ExecReplace()
{
    if (CanReplace())
        showSearchDialog(true);
}

void THTMLEditDlg::showSearchDialog(bool replace)
{
    TTextSearchSettings &settings = SharedSearchSettings();
    QPointer<THTMLEditDlg> self(this);
    if (!ExecuteTextSearchDialog(this, settings, replace, !designShown()) || !self)
        return;
    if (designShown()) {
        if (!settings.SearchText.isEmpty())
            findInDesign(settings.SearchBackwards);
        return;
    }
    fSearchFromCaret = settings.SearchFromCursor;
    if (!settings.SearchText.isEmpty()) {
        searchSource(replace, settings.SearchBackwards);
        fSearchFromCaret = true;
    }
}

void THTMLEditDlg::searchSource(bool replace, bool backwards)
{
    if (replace && SynEditor->isReadOnly())
        return;
    // Every match in the scope is replaced without a question.
    SearchEditorText(SynEditor, SharedSearchSettings(), replace, backwards, fSearchFromCaret, {});
    refreshState();
}

void THTMLEditDlg::findInDesign(bool backwards)
{
    const TTextSearchSettings &settings = SharedSearchSettings();
    if (!fDesign || settings.SearchText.isEmpty()) {
        QApplication::beep();
        return;
    }
    fDesign->FindText(settings.SearchText, settings.SearchCaseSensitive, backwards, [](bool found) {
        if (!found)
            QApplication::beep();
    });
}
