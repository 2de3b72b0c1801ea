/*
 * Lets the user choose at start which stored state to leave out, and carries out the destructive
 * part of that choice. ShowSafeModeOffer decides whether to ask, runs the dialog and puts the
 * answer in the global SafeModes. The buttons only close the dialog; Execute then makes the
 * backup, clears the settings folder if asked, and turns the check boxes into a set of modes. The
 * order matters, since a failed backup has to stop the clearing. The dialog's picture is painted
 * in code at the end.
 */
#include "foundation/ui/tzelvoresetform.h"

#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "foundation/tconfigbackup.h"
#include "foundation/ui/widemessagedlg.h"
#include "foundation/zelvootherinstance.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>

TZelvoResetForm::TZelvoResetForm(QWidget *owner)
    : QDialog(owner,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint
                  | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("ZelvoResetForm"));
    // The English texts set in this constructor are the ones Translate replaces from the language
    // table.
    setWindowTitle(QStringLiteral("Startup"));
    setFixedSize(482, 275);

    const auto checkBox = [this](const char *name, const QRect &place, const char *text) {
        auto *box = new QCheckBox(QString::fromLatin1(text), this);
        box->setObjectName(QString::fromLatin1(name));
        box->setGeometry(place);
        return box;
    };

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(13, 66, 128, 128);
    Image1->setPixmap(SafeModePicture());
    cbClearConfig = checkBox("cbClearConfig", QRect(160, 63, 314, 17), "Clear configuration");
    cbClearConfig->setChecked(true);
    lbInfo = new QLabel(this);
    lbInfo->setObjectName(QStringLiteral("lbInfo"));
    lbInfo->setGeometry(23, 11, 451, 42);
    lbInfo->setWordWrap(true);
    lbInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    cbClearTabs = checkBox("cbClearTabs", QRect(160, 109, 314, 17), "Clear tabs");
    // Matches the rules for "Clear configuration", which starts checked.
    cbClearTabs->setEnabled(false);
    cbResetToolbars = checkBox("cbResetToolbars", QRect(160, 132, 314, 17), "Reset toolbars");
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(298, 234, 85, 25);
    Button1->setDefault(true);
    // Accepting only ends exec(); the backup and the clearing happen afterwards in Execute.
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    Button2 = new QPushButton(QStringLiteral("Cancel"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(389, 234, 85, 25);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject); // Esc rejects as well
    cbClearAll
        = checkBox("cbClearAll", QRect(160, 201, 314, 17), "Clear all (configuration, FTP, etc.)");
    cbResetScreen = checkBox("cbResetScreen", QRect(160, 178, 314, 17), "Reset screen location");
    cbClearSettings = checkBox("cbClearSettings", QRect(160, 86, 314, 17), "Clear settings");
    cbClearSettings->setChecked(true);
    cbCreateBackup
        = checkBox("cbCreateBackup", QRect(8, 238, 284, 17), "Create backup of configuration");
    cbCreateBackup->setChecked(true);

    // Connected after the initial checks are set, so the handler does not run while the dialog is
    // half built. The signal toggled also fires when code changes a box, which keeps the enabling
    // right in that case too.
    for (QCheckBox *box : {cbClearConfig,
                           cbClearTabs,
                           cbResetToolbars,
                           cbClearAll,
                           cbResetScreen,
                           cbClearSettings,
                           cbCreateBackup})
        connect(box, &QCheckBox::toggled, this, &TZelvoResetForm::cbClearConfigClick);
    RegisterTranslatable(this, true);
    // No toggle has reached the handler yet, so the rules are applied once for the starting state.
    cbClearConfigClick();
}

// Takes back the registration made in the constructor, so that a later language change does not
// reach a destroyed dialog.
TZelvoResetForm::~TZelvoResetForm()
{
    UnregisterTranslatable(this);
}

void TZelvoResetForm::Translate()
{
    setWindowTitle(GetLangText(40708));
    cbClearConfig->setText(GetLangText(40710));
    // Uses the remembered id, so a change of language keeps the explanation that
    // SetStartNotFinished chose.
    lbInfo->setText(GetLangText(fInfoTextId));
    cbClearTabs->setText(GetLangText(40711));
    cbResetToolbars->setText(GetLangText(40712));
    Button1->setText(GetLangText(40200));
    Button2->setText(GetLangText(40172));
    cbClearAll->setText(GetLangText(40714));
    cbResetScreen->setText(GetLangText(40715));
    cbClearSettings->setText(GetLangText(40984));
    cbCreateBackup->setText(GetLangText(40985));
}

void TZelvoResetForm::SetStartNotFinished(bool value)
{
    fInfoTextId = value ? 40957 : 40958;
    lbInfo->setText(GetLangText(fInfoTextId));
}

// Changes only what is enabled, never what is checked. With "Clear configuration" checked alone,
// the tabs and screen boxes are off and the rest stay usable. "Clear all" and the backup box are
// never disabled, so the user can always take "Clear all" back.
void TZelvoResetForm::cbClearConfigClick()
{
    const bool config = cbClearConfig->isChecked();
    const bool all = cbClearAll->isChecked();
    cbClearTabs->setEnabled(!config && !all);
    cbResetScreen->setEnabled(!config && !all);
    cbClearSettings->setEnabled(!all);
    cbClearConfig->setEnabled(!all);
    cbResetToolbars->setEnabled(!all);
}

void TZelvoResetForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    cbClearConfigClick();
}

// Reads the checks and ignores whether a box is enabled. An untouched dialog gives smClearConfig
// and smClearSettings. "Clear all" adds no mode of its own: its work is done on the folder, and
// the other boxes still decide the set.
TZelvoSafeModes TZelvoResetForm::ChosenModes() const
{
    TZelvoSafeModes modes;
    if (cbClearConfig->isChecked())
        modes.insert(smClearConfig);
    if (cbClearSettings->isChecked())
        modes.insert(smClearSettings);
    if (cbClearTabs->isChecked())
        modes.insert(smClearTabs);
    if (cbResetToolbars->isChecked())
        modes.insert(smClearToolbar);
    if (cbResetScreen->isChecked())
        modes.insert(smResetScreen);
    return modes;
}

void TZelvoResetForm::ClearSettingsFolder()
{
    WaitForStartingFlag(); // the start's mark, saved meanwhile, must not come back after the clear
    const QString folder = GetSettingsFolder();
    // Resolves links and ".." so that a roundabout path to the home folder is recognised as well.
    // The result is empty when the folder does not exist, which is refused below like the others.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    // A settings folder pointed at the file-system root or the home folder ("DataFolder") would
    // take the user's own files with it.
    if (canonical.isEmpty() || canonical == u"/"
        || canonical == QFileInfo(QDir::homePath()).canonicalFilePath()) {
        WideMessageDlgOK(GetLangText(40714) + QStringLiteral("\n\n") + folder,
                         TMsgDlgType::mtError);
        return;
    }
    // Any answer but Yes leaves the folder untouched, yet Execute still returns the chosen modes.
    if (WideMessageDlg(GetLangText(40714) + QStringLiteral("\n\n") + folder,
                       TMsgDlgType::mtConfirmation,
                       {mbYes, mbNo},
                       0,
                       this)
        != mrYes)
        return;
    QStringList failed;
    // Hidden and system entries have to be asked for, or they would survive the clearing. Leaving
    // out "." and ".." is vital: as directories they would be removed recursively, the parent
    // folder included.
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden
                                                             | QDir::System | QDir::NoDotAndDotDot);
    // Only files directly in the folder are tested for the backup suffix; a subfolder is removed
    // whole, with everything in it.
    for (const QFileInfo &entry : entries) {
        // The backups are the user's way back.
        if (entry.isFile() && !entry.isSymLink()
            && entry.fileName().endsWith(TConfigBackup::BackupSuffix()))
            continue;
        // A link goes, never what it leads to.
        const bool removed = entry.isDir() && !entry.isSymLink()
                                 ? QDir(entry.filePath()).removeRecursively()
                                 : QFile::remove(entry.filePath());
        // One entry that cannot be removed does not stop the rest; the failures are reported
        // together at the end.
        if (!removed)
            failed << entry.filePath();
    }
    if (!failed.isEmpty())
        WideMessageDlgOK(GetLangText(40714) + QStringLiteral("\n\n") + failed.join(u'\n'),
                         TMsgDlgType::mtError);
}

TZelvoSafeModes TZelvoResetForm::Execute()
{
    if (exec() != QDialog::Accepted)
        return {};
    // The backup comes first: made after "Clear all" it would hold nothing of the user's.
    bool backedUp = true;
    // Without the backup box backedUp stays true, so "Clear all" then goes ahead with no new
    // backup.
    if (cbCreateBackup->isChecked()) {
        // A failed backup must not end a start that is meant to repair things.
        try {
            TConfigBackup::BackupConfiguration();
        } catch (const std::exception &error) {
            // Blocks the clearing below. The user sees the error, with an extra text if "Clear
            // all" was checked, and the start goes on with the chosen modes.
            backedUp = false;
            QString message = QString::fromUtf8(error.what());
            if (cbClearAll->isChecked())
                message += QStringLiteral("\n\n") + GetLangText(41965);
            WideMessageDlgOK(message, TMsgDlgType::mtError);
        }
    }
    if (cbClearAll->isChecked() && backedUp)
        ClearSettingsFolder();
    return ChosenModes();
}

void ShowSafeModeOffer(bool startNotFinished)
{
    // Asks the window system for the keys held right now; the state Qt keeps from events could be
    // out of date this early, before the event loop has delivered any.
    ShowSafeModeOffer(startNotFinished, QGuiApplication::queryKeyboardModifiers());
}

void ShowSafeModeOffer(bool startNotFinished, Qt::KeyboardModifiers modifiers)
{
    // Returns before SafeModes is touched, so it keeps the value it had.
    if (!startNotFinished && !(modifiers & Qt::ControlModifier))
        return;
    TZelvoResetForm form;
    // Only the unfinished case needs a call, since the dialog starts out with the other
    // explanation.
    if (startNotFinished)
        form.SetStartNotFinished(true);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // Centres the dialog on the primary screen: at 1920 x 1080 with its origin at 0, 0, the
        // 482 x 275 dialog goes to 719, 402.
        form.move(area.left() + (area.width() - form.width()) / 2,
                  area.top() + (area.height() - form.height()) / 2);
    }
    // Cancel yields an empty set, so nothing is left out of this start.
    SafeModes = form.Execute();
}

QPixmap SafeModePicture()
{
    QPixmap picture(128, 128);
    // A new pixmap has undefined content; the corners and the hole are never painted, so they must
    // be cleared first.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // A life ring: four white and four red segments around a hole.
    const QRectF outer(8, 8, 112, 112);
    const QRectF inner(36, 36, 56, 56);
    for (int i = 0; i < 8; ++i) {
        QPainterPath segment;
        // Angles are in degrees, counter-clockwise from three o'clock. For i = 1 the outer arc
        // runs from 45 to 90, a line joins it to the inner circle, the inner arc runs back from 90
        // to 45, and closing the path adds the last side.
        segment.arcMoveTo(outer, 45.0 * i);
        segment.arcTo(outer, 45.0 * i, 45.0);
        // The negative sweep runs the inner arc backwards; swept forwards, the outline would not
        // enclose a plain segment of the ring.
        segment.arcTo(inner, 45.0 * (i + 1), -45.0);
        segment.closeSubpath();
        // Odd segments are red and even ones near white, so with eight of them the colours
        // alternate all the way round.
        painter.fillPath(segment, i % 2 ? QColor(0xD3, 0x2F, 0x2F) : QColor(0xF5, 0xF5, 0xF5));
    }
    painter.setPen(QPen(QColor(0x60, 0x60, 0x60), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(outer);
    painter.drawEllipse(inner);
    painter.end();
    return picture;
}
