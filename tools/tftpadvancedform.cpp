/*
 * Builds a fixed-size dialog that edits one FTP site's advanced settings. The constructor creates
 * the controls, registers the dialog for translation and sets which controls are enabled. A caller
 * passes a configuration to Fill, shows the dialog and calls Apply once it is accepted, because
 * the accept button itself writes nothing back. Drop-down indexes are cast straight to and from
 * the stored enumerations, so the order of the list texts is part of the data format. The trusted
 * certificate lives in fTrustedCertificate rather than in its edit field, which also shows a
 * message when there is none.
 */
#include "tools/tftpadvancedform.h"

#include "archives/ftp/tzelvoftpconfig.h"
#include "foundation/dpiscaling.h"
#include "foundation/languages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Texts of our own: the transfer types "Automatic" and "ASCII" (the third is 40575), and the
// trusted certificate's row.
constexpr int kTransferAuto = 42602;
constexpr int kTransferAscii = 42603;
constexpr int kTransferBinary = 40575;
constexpr int kTrustedCertificate = 42605;
constexpr int kForgetCertificate = 42606;
constexpr int kNoCertificate = 42607;

QFrame *bevel(QWidget *parent, const QString &name)
{
    auto *line = new QFrame(parent);
    line->setObjectName(name);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// Refills a drop-down list and keeps its selection.
void refill(QComboBox *box, const QStringList &texts)
{
    const int index = box->currentIndex();
    // Blocked signals keep the clear and refill from running UpdateEnabling through
    // currentIndexChanged while the list is briefly empty.
    const QSignalBlocker block(box);
    box->clear();
    box->addItems(texts);
    // An index of -1, meaning nothing was selected, becomes the first entry. The new texts must
    // match the old ones in number and order, since index 2 stays 2 whatever it now says.
    box->setCurrentIndex(index < 0 ? 0 : index);
}

// Blanks around the number are accepted. Text that is empty, not decimal or too large for an int
// gives the fallback: " 21 " yields 21, "21a" yields the fallback.
int portValue(const QString &text, int fallback)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    return ok ? value : fallback;
}

} // namespace

TFTPAdvancedForm::TFTPAdvancedForm(QWidget *owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("FTPAdvancedForm"));
    setWindowTitle(QStringLiteral("FTP Advanced options"));
    // No border icons: neither help nor maximise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    createControls();
    setFixedSize(ScaleForDpi(ClientWidth), ScaleForDpi(ClientHeight));
    fEdtInitialFolder->clear();
    fCbInitialFolder->setChecked(false);
    RegisterTranslatable(this, true);
    // Called directly because setting a box or list to the value it already has emits no signal,
    // so the connections alone would not bring the enabled states into line.
    UpdateEnabling();
}

TFTPAdvancedForm::~TFTPAdvancedForm()
{
    // Leaves the translation register while the controls still exist; QWidget deletes them after
    // this body, and Translate uses them.
    UnregisterTranslatable(this);
}

// Fill and Apply cast between position and TZelvoFTPTextEncoding, so "ANSI 1252" at position 6 is
// stored as 6. Inserting or moving a text would change the meaning of saved sites.
QStringList TFTPAdvancedForm::EncodingTexts()
{
    return {QStringLiteral("Autodetect"),
            QStringLiteral("ASCII"),
            QStringLiteral("UTF8 (UNICODE)"),
            QStringLiteral("8Bit"),
            QStringLiteral("ANSI 1250 (Central and East European Latin)"),
            QStringLiteral("ANSI 1251 (Cyrillic)"),
            QStringLiteral("ANSI 1252 (West European Latin)"),
            QStringLiteral("ANSI 1253 (Greek)"),
            QStringLiteral("ANSI 1254 (Turkish)"),
            QStringLiteral("ANSI 1255 (Hebrew)"),
            QStringLiteral("ANSI 1256 (Arabic)"),
            QStringLiteral("ANSI 1257 (Baltic)"),
            QStringLiteral("ANSI 1258 (Vietnamese)"),
            QStringLiteral("ANSI 874 (Thai)")};
}

// Position 0 must remain the choice without TLS, since UpdateEnabling enables the secure data box
// for positions above 0.
QStringList TFTPAdvancedForm::TLSTexts()
{
    return {QStringLiteral("No TLS Support (not recommended)"),
            QStringLiteral("Explicit TLS (when available)"),
            QStringLiteral("Require explicit TLS (recommended)"),
            QStringLiteral("Implicit TLS (select port 990)")};
}

// Nine texts, at positions 0 to 8. Position 0 must stand for no proxy, as UpdateEnabling, Fill and
// Apply all rely on it, and Fill compares a stored type with the length of this list.
QStringList TFTPAdvancedForm::ProxyTypeTexts()
{
    return {QStringLiteral("No Proxy"),
            QStringLiteral("UserSite (Send command USER user@hostname, USER after login)"),
            QStringLiteral("Site (Send command SITE with logon)"),
            QStringLiteral("Open (Send command OPEN)"),
            QStringLiteral("UserPass (USER user@firewalluser@hostname, PASS pass@firewallpass)"),
            QStringLiteral("Transparent (First proxy USER and PASS command, then target host, "
                           "username and password)"),
            QStringLiteral("UserHostFireWallID (USER hostuserId@hostname firewallUsername)"),
            QStringLiteral("NovellBorder (Novell BorderManager Proxy)"),
            QStringLiteral("HttpProxyWithFtp (HTTP Proxy with FTP support)")};
}

// Widgets are children of the dialog, which deletes them; the layouts just position them. Texts
// left empty here are filled in by Translate.
void TFTPAdvancedForm::createControls()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(ScaleForDpi(10), ScaleForDpi(10), ScaleForDpi(10), ScaleForDpi(10));
    auto *columns = new QHBoxLayout;
    outer->addLayout(columns, 1);

    // Left: the connection's own settings.
    auto *left = new QGridLayout;
    columns->addLayout(left, 1);
    fCbInitialFolder = new QCheckBox(this);
    fCbInitialFolder->setObjectName(QStringLiteral("cbInitialFolder"));
    fEdtInitialFolder = new QLineEdit(this);
    fEdtInitialFolder->setObjectName(QStringLiteral("edtInitialFolder"));
    fTntLabel6 = new QLabel(this);
    fTntLabel6->setObjectName(QStringLiteral("TntLabel6"));
    fEdtAccount = new QLineEdit(this);
    fEdtAccount->setObjectName(QStringLiteral("edtAccount"));
    fLabel1 = new QLabel(this);
    fLabel1->setObjectName(QStringLiteral("Label1"));
    fCbTransferType = new QComboBox(this);
    fCbTransferType->setObjectName(QStringLiteral("cbTransferType"));
    // Three empty entries reserve positions 0 to 2, so the list has a valid index for refill to
    // keep when Translate supplies the texts.
    fCbTransferType->addItems({QString(), QString(), QString()});
    fLabel3 = new QLabel(this);
    fLabel3->setObjectName(QStringLiteral("Label3"));
    fCbEncoding = new QComboBox(this);
    fCbEncoding->setObjectName(QStringLiteral("cbEncoding"));
    fCbEncoding->addItems(EncodingTexts());
    fCbUseListAllOption = new QCheckBox(QStringLiteral("Use \"-al\""), this);
    fCbUseListAllOption->setObjectName(QStringLiteral("cbUseListAllOption"));
    // The counter advances after the last widget of a line, so a label and its field share a row.
    // After the final increment it names an empty row, which takes the stretch and keeps the
    // controls at the top.
    int row = 0;
    left->addWidget(fCbInitialFolder, row++, 0, 1, 2);
    left->addWidget(fEdtInitialFolder, row++, 0, 1, 2);
    left->addWidget(bevel(this, QStringLiteral("Bevel1")), row++, 0, 1, 2);
    left->addWidget(fTntLabel6, row, 0);
    left->addWidget(fEdtAccount, row++, 1);
    left->addWidget(fLabel1, row, 0);
    left->addWidget(fCbTransferType, row++, 1);
    left->addWidget(fLabel3, row, 0);
    left->addWidget(fCbEncoding, row++, 1);
    left->addWidget(fCbUseListAllOption, row++, 0, 1, 2);
    left->setRowStretch(row, 1);
    // Without these two settings the longest encoding text would set the width the box asks for
    // and crowd the fixed-size dialog; it now asks for 18 characters and an icon.
    fCbEncoding->setMinimumContentsLength(18);
    fCbEncoding->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);

    auto *separator = new QFrame(this);
    separator->setObjectName(QStringLiteral("Bevel2"));
    separator->setFrameShape(QFrame::VLine);
    separator->setFrameShadow(QFrame::Sunken);
    columns->addWidget(separator);

    // Right: security and proxy.
    auto *right = new QGridLayout;
    columns->addLayout(right, 1);
    fLabel2 = new QLabel(QStringLiteral("Use SSL/TLS"), this);
    fLabel2->setObjectName(QStringLiteral("Label2"));
    fCbUseTLS = new QComboBox(this);
    fCbUseTLS->setObjectName(QStringLiteral("cbUseTLS"));
    fCbUseTLS->addItems(TLSTexts());
    fCbEncryptDatastream = new QCheckBox(QStringLiteral("Secure data streams (recommended)"), this);
    fCbEncryptDatastream->setObjectName(QStringLiteral("cbEncryptDatastream"));
    fLabel6 = new QLabel(this);
    fLabel6->setObjectName(QStringLiteral("Label6"));
    fCbProxyType = new QComboBox(this);
    fCbProxyType->setObjectName(QStringLiteral("cbProxyType"));
    fCbProxyType->addItems(ProxyTypeTexts());
    fCbProxyType->setMinimumContentsLength(18);
    fCbProxyType->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    const auto edit = [this](const QString &name) {
        auto *line = new QLineEdit(this);
        line->setObjectName(name);
        return line;
    };
    const auto label = [this](const QString &name) {
        auto *text = new QLabel(this);
        text->setObjectName(name);
        return text;
    };
    fLabel4 = label(QStringLiteral("Label4"));
    fEdProxyHost = edit(QStringLiteral("edProxyHost"));
    fLabel5 = label(QStringLiteral("Label5"));
    fEdProxyPort = edit(QStringLiteral("edProxyPort"));
    fLabel8 = label(QStringLiteral("Label8"));
    fEdProxyUser = edit(QStringLiteral("edProxyUser"));
    fLabel9 = label(QStringLiteral("Label9"));
    fEdProxyPassword = edit(QStringLiteral("edProxyPassword"));
    fEdProxyPassword->setEchoMode(QLineEdit::Password);
    row = 0;
    right->addWidget(fLabel2, row++, 0, 1, 2);
    right->addWidget(fCbUseTLS, row++, 0, 1, 2);
    right->addWidget(fCbEncryptDatastream, row++, 0, 1, 2);
    right->addWidget(bevel(this, QStringLiteral("Bevel3")), row++, 0, 1, 2);
    right->addWidget(fLabel6, row++, 0, 1, 2);
    right->addWidget(fCbProxyType, row++, 0, 1, 2);
    for (const auto &[text, line] : {std::pair{fLabel4, fEdProxyHost},
                                     std::pair{fLabel5, fEdProxyPort},
                                     std::pair{fLabel8, fEdProxyUser},
                                     std::pair{fLabel9, fEdProxyPassword}}) {
        right->addWidget(text, row, 0);
        right->addWidget(line, row++, 1);
    }
    right->setRowStretch(row, 1);

    // The certificate trusted for the site, and forgetting it.
    auto *certificate = new QHBoxLayout;
    fLbCertificate = label(QStringLiteral("lbCertificate"));
    fEdtCertificate = edit(QStringLiteral("edtCertificate"));
    fEdtCertificate->setReadOnly(true);
    fBtnForgetCertificate = new QPushButton(this);
    fBtnForgetCertificate->setObjectName(QStringLiteral("btnForgetCertificate"));
    // In a QDialog a focused auto-default button takes over the Enter key. Turning that off here
    // and on Button2 keeps Enter for Button1.
    fBtnForgetCertificate->setAutoDefault(false);
    certificate->addWidget(fLbCertificate);
    certificate->addWidget(fEdtCertificate, 1);
    certificate->addWidget(fBtnForgetCertificate);
    outer->addLayout(certificate);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    fButton1 = new QPushButton(this);
    fButton1->setObjectName(QStringLiteral("Button1"));
    fButton1->setDefault(true);
    fButton2 = new QPushButton(this);
    fButton2->setObjectName(QStringLiteral("Button2"));
    fButton2->setAutoDefault(false);
    buttons->addWidget(fButton1);
    buttons->addWidget(fButton2);
    outer->addLayout(buttons);

    connect(fButton1, &QPushButton::clicked, this, &QDialog::accept);
    connect(fButton2, &QPushButton::clicked, this, &QDialog::reject);
    connect(fCbInitialFolder, &QCheckBox::toggled, this, [this] { UpdateEnabling(); });
    connect(fCbUseTLS, &QComboBox::currentIndexChanged, this, [this] { UpdateEnabling(); });
    connect(fCbProxyType, &QComboBox::currentIndexChanged, this, [this] { UpdateEnabling(); });
    // Clears the dialog's copy alone. The site's configuration keeps its certificate until Apply
    // runs, so rejecting the dialog undoes the click.
    connect(fBtnForgetCertificate, &QPushButton::clicked, this, [this] {
        fTrustedCertificate.clear();
        showCertificate();
    });
}

QLabel *TFTPAdvancedForm::ProxyLabel(int index) const
{
    const QLabel *labels[] = {fLabel4, fLabel5, fLabel8, fLabel9};
    // An index outside 0 to 3 gives nullptr, so callers must test the result. The label still
    // belongs to the dialog.
    return index >= 0 && index < 4 ? const_cast<QLabel *>(labels[index]) : nullptr;
}

void TFTPAdvancedForm::Translate()
{
    fTntLabel6->setText(GetLangText(40570));
    refill(fCbTransferType,
           {GetLangText(kTransferAuto), GetLangText(kTransferAscii), GetLangText(kTransferBinary)});
    fCbInitialFolder->setText(GetLangText(40588));
    fLabel1->setText(GetLangText(40660));
    fLabel3->setText(GetLangText(41198));
    fLabel4->setText(GetLangText(40566));
    fLabel5->setText(GetLangText(40569));
    fLabel6->setText(QStringLiteral("Proxy settings"));
    fLabel8->setText(GetLangText(40567));
    fLabel9->setText(GetLangText(40568));
    refill(fCbEncoding, EncodingTexts());
    refill(fCbProxyType, ProxyTypeTexts());
    fLbCertificate->setText(GetLangText(kTrustedCertificate));
    fBtnForgetCertificate->setText(GetLangText(kForgetCertificate));
    fButton1->setText(GetLangText(15006));
    fButton2->setText(GetLangText(15007));
    showCertificate();
}

void TFTPAdvancedForm::showCertificate()
{
    // An empty fTrustedCertificate shows a message in the field. Code that wants the value must
    // read the member, or it would take the message for a certificate.
    fEdtCertificate->setText(fTrustedCertificate.isEmpty() ? GetLangText(kNoCertificate)
                                                           : fTrustedCertificate);
    fBtnForgetCertificate->setEnabled(!fTrustedCertificate.isEmpty());
}

void TFTPAdvancedForm::UpdateEnabling()
{
    const bool proxy = fCbProxyType->currentIndex() > 0;
    // The casts give the braces a single element type; fields and labels mixed would not form a
    // list the loop can deduce.
    for (QWidget *widget : {static_cast<QWidget *>(fEdProxyHost),
                            static_cast<QWidget *>(fEdProxyPort),
                            static_cast<QWidget *>(fEdProxyUser),
                            static_cast<QWidget *>(fEdProxyPassword),
                            static_cast<QWidget *>(fLabel4),
                            static_cast<QWidget *>(fLabel5),
                            static_cast<QWidget *>(fLabel8),
                            static_cast<QWidget *>(fLabel9)})
        widget->setEnabled(proxy);
    // A disabled box keeps its tick and Apply still stores it, so switching TLS off and on again
    // does not lose the choice.
    fCbEncryptDatastream->setEnabled(fCbUseTLS->currentIndex() > 0);
    fEdtInitialFolder->setEnabled(fCbInitialFolder->isChecked());
}

void TFTPAdvancedForm::Fill(const TZelvoFTPConfig &config)
{
    setWindowTitle(GetLangText(40304) + config.Host);
    fEdtAccount->setText(config.Account);
    // For this list and the next two, an ordinal without an entry leaves the box empty, and Apply
    // then stores 0.
    fCbTransferType->setCurrentIndex(int(config.TransferType));
    fCbEncoding->setCurrentIndex(int(config.Encoding));
    fCbUseTLS->setCurrentIndex(int(config.UseTLS));
    fCbEncryptDatastream->setChecked(config.EncryptDataStream);
    fCbUseListAllOption->setChecked(config.ListAllFeature);
    // A stored type beyond the list (a custom proxy) shows as none rather than as nothing.
    const int proxy = int(config.ProxyType);
    // With nine entries, a stored 8 selects the last one, while 9 fails the test and selects 0.
    fCbProxyType->setCurrentIndex(proxy < fCbProxyType->count() ? proxy : 0);
    fEdProxyHost->setText(config.ProxyHost);
    fEdProxyPort->setText(QString::number(config.ProxyPort));
    fEdProxyUser->setText(config.ProxyUserName);
    fEdProxyPassword->setText(config.ProxyPassword);
    fEdtInitialFolder->setText(config.InitialFolder);
    fCbInitialFolder->setChecked(config.UseInitialFolder);
    fTrustedCertificate = config.TrustedCertificate;
    showCertificate();
    UpdateEnabling();
}

// Overwrites the fields that the dialog shows and leaves the others alone, so pass the
// configuration that Fill received, not an empty one. Disabled fields are stored as well: a proxy
// host survives while no proxy is chosen.
void TFTPAdvancedForm::Apply(TZelvoFTPConfig &config) const
{
    config.Account = fEdtAccount->text();
    config.ListAllFeature = fCbUseListAllOption->isChecked();
    config.InitialFolder = fEdtInitialFolder->text();
    config.UseInitialFolder = fCbInitialFolder->isChecked();
    // currentIndex is -1 when nothing is selected; std::max turns that into ordinal 0 before the
    // cast.
    config.TransferType = TZelvoFTPTransferType(std::max(0, fCbTransferType->currentIndex()));
    config.Encoding = TZelvoFTPTextEncoding(std::max(0, fCbEncoding->currentIndex()));
    config.UseTLS = TZelvoUseTLS(std::max(0, fCbUseTLS->currentIndex()));
    config.EncryptDataStream = fCbEncryptDatastream->isChecked();
    // A custom proxy type the list cannot show is kept while "No Proxy" stays chosen.
    const int proxy = std::max(0, fCbProxyType->currentIndex());
    // A custom type appears in the list as 0. If 0 is still chosen and the stored type is
    // fpcmCustomProxy or higher, the test fails and the type stays; choosing position 3 makes the
    // first half true and replaces it.
    if (proxy != 0 || config.ProxyType < fpcmCustomProxy)
        config.ProxyType = TZelvoFTPProxyType(proxy);
    config.ProxyHost = fEdProxyHost->text();
    // A port that cannot be read as a number is stored as 0.
    config.ProxyPort = portValue(fEdProxyPort->text(), 0);
    config.ProxyUserName = fEdProxyUser->text();
    config.ProxyPassword = fEdProxyPassword->text();
    config.TrustedCertificate = fTrustedCertificate;
}
