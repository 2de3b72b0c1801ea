/*
 * Shows one FTP site in two sections that take turns: an editor for its settings and a running log
 * of its connection. SetConfig takes a private copy of a site and fills the editor; edits go
 * through Save, which writes the site's file and disconnects the site if it is open, so that the
 * next use connects with the new values. SetConnectedMode swaps the sections and runs the timer
 * with which PumpLog fetches lines from the storage open at fStoragePath. While fUpdating is set,
 * Save returns at once, so code that fills the controls must set it. The buttons reach the panel
 * through fTool and do nothing there without one.
 */
#include "tools/tzelvoftptoolframe.h"

#include "archives/ftp/tzelvoftpconfig.h"
#include "archives/ftp/tzelvoftpfolder.h"
#include "archives/ftp/tzelvoftpsite.h"
#include "controls/icons/tzelvoiconlibrary.h"
#include "controls/taerobutton.h"
#include "controls/tzelvorollup.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvostorage.h"
#include "filesystem/tzelvostoragefolder.h"
#include "filesystem/tzelvostorages.h"
#include "foundation/dpiscaling.h"
#include "foundation/languages.h"
#include "panel/tzelvopanel.h"
#include "tools/tftpadvancedform.h"
#include "tools/tzelvoftptool.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

namespace {

// Texts of our own where the form's ids carry the site log's formats (40653, 40656) or another
// meaning (40009).
constexpr int kConnectText = 42600;
constexpr int kLogBarText = 42601;
constexpr int kCommentPlaceholderText = 42604;

// Lengths before DPI scaling; layoutSections passes them through ScaleForDpi.
constexpr int kSpacerHeight = 3;
constexpr int kBarHeight = 24;
constexpr int kButtonWidth = 90;
constexpr int kCloseButtonWidth = 20;
constexpr int kEditsHeight = 84;
constexpr int kLogHeight = 120;
// Space the roll-up leaves under the lowest child when it opens a section.
constexpr int kOpenSpace = 3;

// The characters a site's file name may not hold.
const QString kRefusedNameChars = QStringLiteral("/\\:*?<>|\"");

// Drops the refused characters and the control characters below 0x20 and closes the gaps:
// "ftp.example.com:21/pub" becomes "ftp.example.com21pub". The result can be empty or blank, which
// NewClick refuses.
QString siteName(const QString &typed)
{
    QString name;
    name.reserve(typed.size());
    for (const QChar c : typed) {
        if (!kRefusedNameChars.contains(c) && c.unicode() >= 0x20)
            name += c;
    }
    return name;
}

// An empty icon name selects the close-window image. Without an icon library the button is still
// made, just with no image.
TAeroButton *barButton(QWidget *bar, const QString &name, const QString &icon)
{
    auto *button = new TAeroButton(bar);
    button->setObjectName(name);
    button->SetUseParent(true);
    if (TZelvoIconLibrary *icons = GlobalIconLibrary(); icons && icons->SmallImageList()) {
        button->SetImages(icons->SmallImageList());
        button->SetImageIndex(icon.isEmpty() ? icons->CloseWindowImageIndex()
                                             : icons->GetImageListIndex(icon));
    }
    return button;
}

TZelvoRollUp *rollUp(QWidget *section, const QString &name)
{
    auto *bar = new TZelvoRollUp(section);
    bar->setObjectName(name);
    bar->SetAeroStyle(asGlass);
    bar->SetAeroDirection(adTopBottom);
    bar->SetAlignment(taLeftJustify);
    if (TZelvoIconLibrary *icons = GlobalIconLibrary(); icons && icons->SmallImageList()) {
        bar->SetImages(icons->SmallImageList());
        bar->SetOpenImageIndex(icons->OpenImageIndex());
        bar->SetCloseImageIndex(icons->CloseImageIndex());
        // Slot 1: the FTP icon after the open/close image.
        bar->SetImages(icons->SmallImageList(), 1);
        bar->SetImageIndex(icons->GetImageListIndex(QStringLiteral("FTP")), 1);
    }
    bar->SetImageLeft(4);
    return bar;
}

} // namespace

const QString TZelvoFTPToolFrame::AnonymousUser = QStringLiteral("anonymous");
const QString TZelvoFTPToolFrame::AnonymousPlaceholder = QStringLiteral("user@example.com");
const QString TZelvoFTPToolFrame::TLSNotAvailableLine = QStringLiteral("TLS not available...");

TZelvoFTPToolFrame::TZelvoFTPToolFrame(QWidget *owner)
    : QWidget(owner)
{
    setObjectName(QStringLiteral("ZelvoFTPToolFrame"));
    setFont(QApplication::font());
    // The controls must exist before the lines below: the height is read from fPanel4, and
    // Translate writes to the labels and bars.
    createControls();
    resize(ScaleForDpi(500), ScaleForDpi(kSpacerHeight) + fPanel4->height());
    RegisterTranslatable(this, true);
}

TZelvoFTPToolFrame::~TZelvoFTPToolFrame()
{
    // The child widgets are deleted later, by the base class destructor. The timer and the filters
    // are cut off here so that nothing calls back into this class while its members go.
    UnregisterTranslatable(this);
    fTimer1->stop();
    fPanel4->removeEventFilter(this);
    fPanel1->removeEventFilter(this);
}

void TZelvoFTPToolFrame::createControls()
{
    fSpacer = new QWidget(this);
    fSpacer->setObjectName(QStringLiteral("Spacer"));
    createSettingsView();
    createLogView();
    fTimer1 = new QTimer(this);
    fTimer1->setObjectName(QStringLiteral("Timer1"));
    fTimer1->setInterval(LogPumpInterval);
    connect(fTimer1, &QTimer::timeout, this, [this] { PumpLog(); });
    layoutSections();
    // The settings bar starts open, the log bar closed (until the tool's state says otherwise).
    fZelvoRollUp1->SetDefaultIsOpen(true);
    fZelvoRollUp1->Loaded();
    fZelvoRollUp3->SetDefaultIsOpen(false);
    fZelvoRollUp3->Loaded();
    fPanel1->hide();
    // Installed last, so the resizing done during setup does not run fitHeight.
    fPanel4->installEventFilter(this);
    fPanel1->installEventFilter(this);
}

void TZelvoFTPToolFrame::createSettingsView()
{
    fPanel4 = new QWidget(this);
    fPanel4->setObjectName(QStringLiteral("Panel4"));
    fZelvoRollUp1 = rollUp(fPanel4, QStringLiteral("ZelvoRollUp1"));
    fCloseButton = barButton(fZelvoRollUp1, QStringLiteral("CloseButton"), QString());
    fBtnConnect = barButton(fZelvoRollUp1, QStringLiteral("btnConnect"), QStringLiteral("Connect"));
    fBtnNew = barButton(fZelvoRollUp1, QStringLiteral("btnNew"), QStringLiteral("FTPNew"));
    fBtnAdvanced
        = barButton(fZelvoRollUp1, QStringLiteral("btnAdvanced"), QStringLiteral("Settings"));
    fBtnAdvanced->SetCaption(QStringLiteral("More..."));
    connect(fBtnConnect, &TAeroButton::OnClick, this, [this] { ConnectClick(); });
    connect(fCloseButton, &TAeroButton::OnClick, this, [this] { CloseClick(); });
    connect(fBtnNew, &TAeroButton::OnClick, this, [this] { NewClick(); });
    connect(fBtnAdvanced, &TAeroButton::OnClick, this, [this] { AdvancedClick(); });

    fPanel5 = new QWidget(fPanel4);
    fPanel5->setObjectName(QStringLiteral("Panel5"));
    auto *grid = new QGridLayout(fPanel5);
    grid->setContentsMargins(ScaleForDpi(4), ScaleForDpi(4), ScaleForDpi(5), ScaleForDpi(2));
    grid->setVerticalSpacing(ScaleForDpi(3));
    const auto label = [this](const QString &name) {
        auto *text = new QLabel(fPanel5);
        text->setObjectName(name);
        return text;
    };
    const auto edit = [this](const QString &name) {
        auto *line = new QLineEdit(fPanel5);
        line->setObjectName(name);
        return line;
    };
    fTntLabel1 = label(QStringLiteral("TntLabel1"));
    fEdtHost = edit(QStringLiteral("edtHost"));
    fTntLabel5 = label(QStringLiteral("TntLabel5"));
    fEdtPort = edit(QStringLiteral("edtPort"));
    fEdtPort->setMaximumWidth(ScaleForDpi(60));
    fTntLabel3 = label(QStringLiteral("TntLabel3"));
    fEdtUser = edit(QStringLiteral("edtUser"));
    fTntLabel4 = label(QStringLiteral("TntLabel4"));
    fEdtPassword = edit(QStringLiteral("edtPassword"));
    fEdtPassword->setEchoMode(QLineEdit::Password);
    fCbAnonymous = new QCheckBox(fPanel5);
    fCbAnonymous->setObjectName(QStringLiteral("cbAnonymous"));
    fCbPassive = new QCheckBox(fPanel5);
    fCbPassive->setObjectName(QStringLiteral("cbPassive"));
    fCbUseIPv6 = new QCheckBox(QStringLiteral("Use IPv6"), fPanel5);
    fCbUseIPv6->setObjectName(QStringLiteral("cbUseIPv6"));
    fLabel2 = label(QStringLiteral("Label2"));
    fMmComment = new QPlainTextEdit(fPanel5);
    fMmComment->setObjectName(QStringLiteral("mmComment"));
    // Tab moves on to the next control instead of typing a tab character into the comment.
    fMmComment->setTabChangesFocus(true);
    grid->addWidget(fTntLabel1, 0, 0);
    grid->addWidget(fEdtHost, 0, 1);
    grid->addWidget(fTntLabel5, 0, 2);
    grid->addWidget(fEdtPort, 0, 3);
    grid->addWidget(fTntLabel3, 1, 0);
    grid->addWidget(fEdtUser, 1, 1);
    grid->addWidget(fTntLabel4, 1, 2);
    grid->addWidget(fEdtPassword, 1, 3);
    auto *boxes = new QHBoxLayout;
    boxes->addWidget(fCbAnonymous);
    boxes->addWidget(fCbPassive);
    boxes->addWidget(fCbUseIPv6);
    boxes->addStretch(1);
    grid->addLayout(boxes, 2, 0, 1, 4);
    grid->addWidget(fLabel2, 0, 4);
    // The comment takes the rest of the frame's width.
    grid->addWidget(fMmComment, 1, 4, 2, 1);
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(3, 1);
    grid->setColumnStretch(4, 3);

    // Every edit is saved at once (typed text only; filling the controls sets fUpdating).
    for (QLineEdit *line : {fEdtHost, fEdtPort})
        connect(line, &QLineEdit::textEdited, this, [this] { Save(); });
    // These two have their own handler because the typed values must also be remembered for the
    // time the anonymous box covers them.
    for (QLineEdit *line : {fEdtUser, fEdtPassword})
        connect(line, &QLineEdit::textEdited, this, [this] { userOrPasswordEdited(); });
    // Unlike textEdited above, textChanged also fires when code sets the text. Whoever fills the
    // comment has to set fUpdating first, or the fill is saved as if it were typed.
    connect(fMmComment, &QPlainTextEdit::textChanged, this, [this] { Save(); });
    // clicked: the user's click or key, not a value set while filling.
    for (QCheckBox *box : {fCbPassive, fCbUseIPv6})
        connect(box, &QCheckBox::clicked, this, [this] { Save(); });
    connect(fCbAnonymous, &QCheckBox::clicked, this, [this] { anonymousClicked(); });
}

void TZelvoFTPToolFrame::createLogView()
{
    fPanel1 = new QWidget(this);
    fPanel1->setObjectName(QStringLiteral("Panel1"));
    fZelvoRollUp3 = rollUp(fPanel1, QStringLiteral("ZelvoRollUp3"));
    fCloseButton2 = barButton(fZelvoRollUp3, QStringLiteral("CloseButton2"), QString());
    fBtnDisconnect
        = barButton(fZelvoRollUp3, QStringLiteral("btnDisconnect"), QStringLiteral("Disconnect"));
    // Connect and Disconnect share one handler, which tells them apart by the folder the panel is
    // in.
    connect(fBtnDisconnect, &TAeroButton::OnClick, this, [this] { ConnectClick(); });
    connect(fCloseButton2, &TAeroButton::OnClick, this, [this] { CloseClick(); });
    fMmLog = new QPlainTextEdit(fPanel1);
    fMmLog->setObjectName(QStringLiteral("mmLog"));
    fMmLog->setReadOnly(true);
    fMmLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    fMmLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Lines are shown as they come, never as markup.
    fMmLog->setUndoRedoEnabled(false);
}

void TZelvoFTPToolFrame::layoutSections()
{
    const int w = width();
    const int bar = ScaleForDpi(kBarHeight);
    fSpacer->setGeometry(0, 0, w, ScaleForDpi(kSpacerHeight));
    // Both sections get the same place under the spacer, since only one of them is visible at a
    // time.
    const int top = ScaleForDpi(kSpacerHeight);
    for (QWidget *section : {fPanel4, fPanel1}) {
        // Heights are the roll-ups'; a section never measured yet opens to fit.
        const int height = section->height() > bar ? section->height() : bar;
        section->setGeometry(0, top, w, height);
    }
    for (TZelvoRollUp *header : {fZelvoRollUp1, fZelvoRollUp3})
        header->setGeometry(0, 0, w, bar);
    const int buttonTop = 1;
    const int buttonHeight = bar - 2;
    // Buttons are placed from the right edge leftwards with gaps of 2. At scale 1 and a width of
    // 500 the close button starts at 478, Connect at 386, New at 294 and More at 202. The log bar
    // below starts again from the right edge.
    int right = w - 2;
    const auto place = [&](TAeroButton *button, int buttonWidth) {
        right -= buttonWidth;
        button->setGeometry(right, buttonTop, buttonWidth, buttonHeight);
        right -= 2;
    };
    place(fCloseButton, ScaleForDpi(kCloseButtonWidth));
    place(fBtnConnect, ScaleForDpi(kButtonWidth));
    place(fBtnNew, ScaleForDpi(kButtonWidth));
    place(fBtnAdvanced, ScaleForDpi(kButtonWidth));
    right = w - 2;
    place(fCloseButton2, ScaleForDpi(kCloseButtonWidth));
    place(fBtnDisconnect, ScaleForDpi(kButtonWidth));
    fPanel5->setGeometry(0, bar, w, ScaleForDpi(kEditsHeight));
    fMmLog->setGeometry(0, bar, w, ScaleForDpi(kLogHeight));
}

void TZelvoFTPToolFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutSections();
}

bool TZelvoFTPToolFrame::eventFilter(QObject *watched, QEvent *event)
{
    // A roll-up opened or closed its section: the frame follows, and the panel re-docks it.
    if ((watched == fPanel4 || watched == fPanel1) && event->type() == QEvent::Resize)
        fitHeight();
    return QWidget::eventFilter(watched, event);
}

void TZelvoFTPToolFrame::fitHeight()
{
    const QWidget *shown = fConnectedMode ? fPanel1 : fPanel4;
    const int height = ScaleForDpi(kSpacerHeight) + shown->height();
    // The frame is as high as the spacer plus the visible section, so at scale 1 a closed bar
    // gives 3 + 24 = 27. Resizing the frame runs layoutSections, which keeps the section's height,
    // so the chain of resize events ends here.
    if (height == this->height())
        return;
    resize(width(), height);
    // The parent's layout has to be told to measure again, or it would keep the old height.
    if (QWidget *parent = parentWidget(); parent && parent->layout())
        parent->layout()->invalidate();
}

void TZelvoFTPToolFrame::Translate()
{
    fTntLabel1->setText(GetLangText(40566));
    fTntLabel3->setText(GetLangText(40567));
    fTntLabel4->setText(GetLangText(40568));
    fTntLabel5->setText(GetLangText(40569));
    fBtnNew->SetCaption(GetLangText(40247));
    fCbAnonymous->setText(GetLangText(40301));
    fCbPassive->setText(GetLangText(40573));
    fBtnConnect->SetCaption(GetLangText(kConnectText));
    fBtnDisconnect->SetCaption(GetLangText(40044));
    fLabel2->setText(GetLangText(40235));
    // Without a site the log bar and the comment hold general texts in the current language. With
    // one they hold the site's own text, which a change of language must not overwrite.
    if (!fConfig) {
        fZelvoRollUp3->SetCaption(GetLangText(kLogBarText));
        const QScopedValueRollback updating(fUpdating, true);
        fMmComment->setPlainText(GetLangText(kCommentPlaceholderText));
    }
}

void TZelvoFTPToolFrame::SetConfig(const TZelvoFTPConfig *value)
{
    // The old copy is freed before value is read, so value must not be the frame's own copy. With
    // null the controls keep their last content, but Save ignores them because there is no site to
    // write to.
    fConfig.reset();
    if (value) {
        std::unique_ptr<TZelvoFile> copy = value->Clone();
        // Ownership passes only if the clone really is a site. Otherwise copy still owns it and
        // frees it at the end of the block.
        fConfig.reset(dynamic_cast<TZelvoFTPConfig *>(copy.get()));
        if (fConfig)
            copy.release();
    }
    if (fConfig)
        showConfig();
}

void TZelvoFTPToolFrame::showConfig()
{
    const QScopedValueRollback updating(fUpdating, true);
    // Reads the file again, so the edits show what is stored now and not what the passed item
    // held.
    fConfig->LoadConfig();
    // A site just made by "New..." opens the settings bar.
    if (TakeFTPShowSettingsRequest())
        fZelvoRollUp1->SetIsOpen(true);
    setBarCaptions();
    fEdtHost->setText(fConfig->Host);
    // The remembered name and password and the anonymous box must be set before
    // showAnonymousState, which picks from them what the two edits show.
    fTypedUser = fConfig->Username;
    fTypedPassword = fConfig->Password;
    fEdtPort->setText(QString::number(fConfig->Port));
    fCbPassive->setChecked(fConfig->Passive);
    fCbAnonymous->setChecked(fConfig->Anonymous);
    fCbUseIPv6->setChecked(fConfig->UseIPv6);
    fMmComment->setPlainText(fConfig->Comment.join(u'\n'));
    showAnonymousState();
}

void TZelvoFTPToolFrame::setBarCaptions()
{
    // Setting both captions anew removes a "Not secure" mark from the log bar.
    // SetConnectedMode(true) puts it back while fIsUnsecure is set.
    const QString caption = GetLangText(40304) + u' ' + (fConfig ? fConfig->Host : QString());
    fZelvoRollUp1->SetCaption(caption);
    fZelvoRollUp3->SetCaption(caption);
}

void TZelvoFTPToolFrame::setUnsecureCaption()
{
    fZelvoRollUp3->SetCaption(GetLangText(40304) + u' ' + (fConfig ? fConfig->Host : QString())
                              + QStringLiteral(" - (Not secure)"));
    fZelvoRollUp3->FullRepaint();
}

void TZelvoFTPToolFrame::showAnonymousState()
{
    // Fills only the edits and leaves fTypedUser and fTypedPassword alone. With "bob" typed,
    // ticking the box shows "anonymous" and clearing it shows "bob" again.
    const bool anonymous = fCbAnonymous->isChecked();
    if (anonymous) {
        fEdtUser->setText(AnonymousUser);
        // The placeholder is an address, not a secret: shown as it is.
        fEdtPassword->setEchoMode(QLineEdit::Normal);
        fEdtPassword->setText(AnonymousPlaceholder);
    } else {
        // Masking is switched on before the real password goes in, so it is not shown in plain
        // text even briefly.
        fEdtPassword->setEchoMode(QLineEdit::Password);
        fEdtUser->setText(fTypedUser);
        fEdtPassword->setText(fTypedPassword);
    }
    fEdtUser->setEnabled(!anonymous);
    fEdtPassword->setEnabled(!anonymous);
}

void TZelvoFTPToolFrame::anonymousClicked()
{
    if (fUpdating)
        return;
    {
        // The inner block ends the guard before Save is called; with fUpdating still set, Save
        // would return without writing.
        const QScopedValueRollback updating(fUpdating, true);
        showAnonymousState();
    }
    Save();
}

void TZelvoFTPToolFrame::userOrPasswordEdited()
{
    if (fUpdating)
        return;
    // While the box is ticked the edits hold the anonymous pair, which must not replace the
    // remembered name and password.
    if (!fCbAnonymous->isChecked()) {
        fTypedUser = fEdtUser->text();
        fTypedPassword = fEdtPassword->text();
    }
    Save();
}

void TZelvoFTPToolFrame::Save()
{
    if (fUpdating || !fConfig)
        return;
    const QScopedValueRollback updating(fUpdating, true);
    TZelvoFTPConfig &config = *fConfig;
    // A listing may have trusted a certificate since this copy was read: the file's wins.
    {
        const std::unique_ptr<TZelvoFTPConfig> onDisk
            = TZelvoFTPConfig::CreateUnchecked(config.GetFileSystemPath());
        onDisk->LoadConfig();
        // Has to happen before config.Host takes the edited text: the file is compared with the
        // host this copy had so far.
        if (onDisk->Host.compare(config.Host, Qt::CaseInsensitive) == 0)
            config.TrustedCertificate = onDisk->TrustedCertificate;
    }
    const QString host = fEdtHost->text();
    // A certificate trusted for one host means nothing for another.
    if (host.compare(config.Host, Qt::CaseInsensitive) != 0)
        config.TrustedCertificate.clear();
    config.Host = host;
    config.Anonymous = fCbAnonymous->isChecked();
    config.UseIPv6 = fCbUseIPv6->isChecked();
    if (config.Anonymous) {
        // The real name and password are stored, not the anonymous pair, so they come back when
        // the box is cleared after a later load.
        config.Username = fTypedUser;
        config.Password = fTypedPassword;
    } else {
        config.Username = fEdtUser->text();
        config.Password = fEdtPassword->text();
    }
    const QString comment = fMmComment->toPlainText();
    // Splitting an empty text would give a list with one empty line, hence the separate case for
    // no comment.
    config.Comment = comment.isEmpty() ? QStringList() : comment.split(u'\n');
    bool ok = false;
    // Text that is no whole number falls back to 21, the standard FTP port: " 2121 " gives 2121,
    // while "" and "21a" both give 21.
    const int port = fEdtPort->text().trimmed().toInt(&ok, 10);
    config.Port = ok ? port : 21;
    config.Passive = fCbPassive->isChecked();
    // A message at every keystroke would stop the typing: the failure goes to the log.
    if (!config.SaveConfig())
        qWarning("FTP tool: %s", qUtf8Printable(config.ErrorText()));
    // Only disconnects. This runs at every keystroke, so no attempt is made to free the storage
    // here.
    disconnectOpenSite(false);
}

void TZelvoFTPToolFrame::disconnectOpenSite(bool tryFree)
{
    if (!fConfig)
        return;
    // The site may be open by its unified path ("FTP:/name") or as a ".ftp" file opened in a
    // disk folder. Storages are freed on the main thread only, so a pointer found here stays
    // valid for this call.
    TZelvoStorages &storages = GlobalFolders().Storages();
    QStringList paths{fConfig->GetZelvoPath(), fConfig->GetFileSystemPath()};
    // The recorded path may belong to a site visited earlier. It counts only if the storage open
    // there comes from the same site file as the one being edited.
    if (!fStoragePath.isEmpty() && !paths.contains(fStoragePath)) {
        if (auto *site = dynamic_cast<TZelvoFTPSite *>(storages.FindOpenStorage(fStoragePath));
            site && QFileInfo(site->SiteFilePath()) == QFileInfo(fConfig->GetFileSystemPath()))
            paths.append(fStoragePath);
    }
    for (const QString &path : std::as_const(paths)) {
        if (path.isEmpty() || !storages.FindOpenStorage(path))
            continue;
        // A flush counts as done only when the storage can no longer be found. If it is still
        // open, control falls through to the disconnect below.
        if (tryFree && storages.Flush(path) && !storages.FindOpenStorage(path))
            continue;
        // In use (or kept): its connection goes, so the next use connects anew.
        if (auto *site = dynamic_cast<TZelvoFTPSite *>(storages.FindOpenStorage(path)))
            site->Disconnect();
    }
}

void TZelvoFTPToolFrame::SetConnectedMode(bool value)
{
    // Must be set before fitHeight runs at the end, which uses it to choose the section to
    // measure.
    fConnectedMode = value;
    fBtnNew->setEnabled(!value);
    if (value) {
        fPanel4->hide();
        fPanel1->show();
        fTimer1->start();
        if (fIsUnsecure)
            setUnsecureCaption();
    } else {
        fPanel4->show();
        fTimer1->stop();
        fPanel1->hide();
        // The log is emptied on leaving the connected view. A further call with true, as when
        // moving between folders of a site, keeps its lines.
        fMmLog->clear();
    }
    fitHeight();
}

void TZelvoFTPToolFrame::PumpLog()
{
    if (fStoragePath.isEmpty())
        return;
    // Looked up, never made; not marked as used, so the idle flush still closes the site.
    auto *site
        = dynamic_cast<TZelvoFTPSite *>(GlobalFolders().Storages().FindOpenStorage(fStoragePath));
    if (!site)
        return;
    QStringList lines;
    site->ExtractLogEntries(lines);
    if (lines.isEmpty())
        return;
    QTextDocument *document = fMmLog->document();
    // An empty document still has one block, which would count as a line.
    const int count = document->isEmpty() ? 0 : document->blockCount();
    // Tested before the new lines are added, so the log may exceed the limit until a later batch
    // arrives. Removing half the limit at once keeps trimming rare: with a limit of 1000, a log of
    // 1001 lines shrinks to 501.
    if (count > MaxLogLines) {
        QTextCursor cursor(document);
        cursor.movePosition(QTextCursor::Start);
        cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, MaxLogLines / 2);
        cursor.removeSelectedText();
    }
    fMmLog->appendPlainText(lines.join(u'\n'));
    // Matches a whole line, not a part of one. The flag outlasts this call so that
    // SetConnectedMode can restore the mark after the captions are rebuilt.
    if (lines.contains(TLSNotAvailableLine)) {
        fIsUnsecure = true;
        setUnsecureCaption();
    }
    // Jumps to the newest line after each batch, even if the user had scrolled up.
    fMmLog->moveCursor(QTextCursor::End);
    fMmLog->ensureCursorVisible();
}

bool TZelvoFTPToolFrame::LogBarOpen() const
{
    return fZelvoRollUp3->IsOpen();
}

void TZelvoFTPToolFrame::SetLogBarOpen(bool value)
{
    fZelvoRollUp3->SetIsOpen(value);
}

void TZelvoFTPToolFrame::SetBarColor(TColor color)
{
    fZelvoRollUp1->SetColor(color);
    fZelvoRollUp3->SetColor(color);
}

void TZelvoFTPToolFrame::ConnectClick()
{
    TZelvoPanel *panel = fTool ? fTool->Panel() : nullptr;
    if (!panel)
        return;
    // In the sites folder this means connect: the focused item is opened as if the user had opened
    // it in the list.
    if (IsFTPSitesFolder(panel->Folder())) {
        if (TZelvoFile *focused = panel->FocusedFile())
            panel->OpenExecute(focused);
        return;
    }
    // Back to the sites folder with the site focused.
    std::unique_ptr<TZelvoFile> focus;
    // At the top of a site the folder item may be the site itself. Deeper inside, the storage
    // supplies its root item instead. If neither applies, focus stays null and the sites folder
    // opens without a chosen item.
    TZelvoFile *folderItem = panel->FolderItem();
    if (dynamic_cast<TZelvoFTPConfig *>(folderItem)) {
        focus = folderItem->Clone();
    } else if (auto *folder = dynamic_cast<TZelvoStorageFolder *>(panel->Folder())) {
        TZelvoStorage *storage = nullptr;
        if (folder->GetAndLockStorage(storage)) {
            // The lock covers only the making of the root item and is released before the panel is
            // told to leave the folder.
            const TZelvoStorageLock hold(storage);
            focus = storage->CreateRootFolderItem();
        }
    }
    panel->OpenFolderItem(fTool->SitesFolderItem(), focus.get());
}

void TZelvoFTPToolFrame::CloseClick()
{
    // Closes by leaving: inside the FTP view the toggle takes the panel to a local folder, and the
    // tool's FolderChanged then closes the frame.
    if (TZelvoPanel *panel = fTool ? fTool->Panel() : nullptr)
        ToggleFTPFolder(panel);
}

void TZelvoFTPToolFrame::NewClick()
{
    QString typed;
    if (!FTPInputQuery(GetLangText(40305), GetLangText(40306), typed, QChar()))
        return;
    // Only the file name is stripped; the host keeps the text as typed. For "ftp.example.com:21"
    // the file is named after "ftp.example.com21".
    const QString name = siteName(typed);
    const QString path = name.isEmpty() ? QString() : TZelvoFTPConfig::SiteFilePath(name);
    // Nothing left of the name, or a site of that name already: saving would write ".ftp" or
    // reset that site's settings.
    if (name.trimmed().isEmpty() || name == u"." || name == u".." || QFileInfo::exists(path)) {
        ShowFTPMessage(QStringLiteral("Name \"%1\" is not a valid FTP file name").arg(typed));
        return;
    }
    {
        // The site shown so far keeps its file.
        const QScopedValueRollback updating(fUpdating, true);
        fEdtHost->setText(typed);
        fEdtUser->clear();
        fEdtPort->clear();
        fEdtPassword->clear();
        fCbAnonymous->setChecked(true);
        fCbUseIPv6->setChecked(false);
        fCbPassive->setChecked(false);
        fMmComment->clear();
    }
    std::unique_ptr<TZelvoFTPConfig> site = TZelvoFTPConfig::CreateUnchecked(path);
    // Of the input only the host goes into the new site. The other settings are the item's own
    // initial values, not the controls emptied above.
    site->Host = typed;
    if (!site->SaveConfig()) {
        ShowFTPMessage(site->ErrorText());
        return;
    }
    const std::unique_ptr<TZelvoFile> sitesFolder = CreateFTPFolderItem();
    site->SetParentFolder(sitesFolder.get());
    TZelvoPanel *panel = fTool ? fTool->Panel() : nullptr;
    if (panel && IsFTPSitesFolder(panel->Folder())) {
        // Focusing it shows it here.
        std::unique_ptr<TZelvoFile> other = site->Clone();
        panel->AddFile(std::move(site), true, false);
        // Other views of the sites folder learn of it too.
        GlobalContainers()->Update(other.release(), utAdded, hlNone, -1, true);
    } else {
        // With no sites folder in the panel there is no focus change to bring the site up, so it
        // is shown directly.
        SetConfig(site.get());
    }
}

TFTPAdvancedForm *TZelvoFTPToolFrame::AdvancedForm() const
{
    return fAdvancedForm.data();
}

// Returns whether the form was accepted, which stays true even if saving then failed. False also
// stands for no site to edit.
bool TZelvoFTPToolFrame::AdvancedClick()
{
    if (!fConfig)
        return false;
    auto *form = new TFTPAdvancedForm(this);
    fAdvancedForm = form;
    form->Fill(*fConfig);
    Q_EMIT AdvancedFormShown(form);
    const bool accepted = form->exec() == QDialog::Accepted;
    // exec runs its own event loop, during which SetConfig can drop the site, so fConfig is tested
    // again.
    if (accepted && fConfig) {
        form->Apply(*fConfig);
        const QString comment = fMmComment->toPlainText();
        fConfig->Comment = comment.isEmpty() ? QStringList() : comment.split(u'\n');
        // A message is fine here, as there is no typing to interrupt, and after a failure the open
        // site is left as it is. On success the storage is freed if possible, so the next use
        // opens it afresh; one still in use is disconnected.
        if (!fConfig->SaveConfig())
            ShowFTPMessage(fConfig->ErrorText());
        else
            disconnectOpenSite(true);
    }
    delete form;
    return accepted;
}
