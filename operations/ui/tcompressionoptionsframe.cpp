/*
 * Lets the user pick an archive format, a level, a password and a move flag, and hands them on as
 * one options object. The row of a format in the combo box is also its index in fItems, so the two
 * lists must grow together, as they do in AddItem. LoadFormats fills them and restores the stored
 * choice, the signal handlers write edits into the chosen entry, and Selected brings that entry up
 * to date before it is used. SaveChoices stores the format by name, so the choice survives a
 * changed order of formats; the password and the move flag are not stored.
 */
#include "operations/ui/tcompressionoptionsframe.h"

#include "filesystem/tzelvoarchiveoptions.h"
#include "filesystem/tzelvostorage.h"
#include "filesystem/tzelvostorages.h"
#include "foundation/languages.h"
#include "foundation/ttreefilernode.h"
#include "foundation/ui/widemessagedlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace {

// LoadFormats and SaveChoices share both keys; a changed spelling would leave the choices stored
// so far unread.
const QString kCompressionMethodKey = QStringLiteral("CompressionMethod");
const QString kCompressionLevelKey = QStringLiteral("Compressionlevel");

} // namespace

TCompressionOptionsFrame::TCompressionOptionsFrame(QWidget *parent)
    : TOperationOptionsFrame(parent)
{
    resize(474, 75);
    TntLabel9 = new QLabel(this);
    TntLabel9->setObjectName(QStringLiteral("TntLabel9"));
    cbCompressionMethod = new QComboBox(this);
    cbCompressionMethod->setObjectName(QStringLiteral("cbCompressionMethod"));
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    cbCompressionlevel = new QComboBox(this);
    cbCompressionlevel->setObjectName(QStringLiteral("cbCompressionlevel"));
    // Four blank rows hold the places of the level values 0 to 3 until Translate fills in their
    // texts. They are added before the signals are connected, so no handler runs yet.
    for (int level = 0; level < 4; ++level)
        cbCompressionlevel->addItem(QString());
    cbCompressionlevel->setCurrentIndex(0);
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    edPassword = new QLineEdit(this);
    edPassword->setObjectName(QStringLiteral("edPassword"));
    edPassword->setEchoMode(QLineEdit::Password);
    cbMoveToArchive = new QCheckBox(this);
    cbMoveToArchive->setObjectName(QStringLiteral("cbMoveToArchive"));
    TntLabel9->setBuddy(cbCompressionMethod);
    Label1->setBuddy(cbCompressionlevel);
    Label2->setBuddy(edPassword);

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(3, 3, 3, 3);
    grid->addWidget(TntLabel9, 0, 0);
    grid->addWidget(cbCompressionMethod, 1, 0);
    grid->addWidget(Label1, 0, 1);
    grid->addWidget(cbCompressionlevel, 1, 1);
    grid->addWidget(Label2, 0, 2);
    grid->addWidget(edPassword, 1, 2);
    grid->addWidget(cbMoveToArchive, 2, 0, 1, 3);

    connect(cbCompressionMethod,
            &QComboBox::currentIndexChanged,
            this,
            &TCompressionOptionsFrame::methodChosen);
    connect(cbCompressionlevel, &QComboBox::currentIndexChanged, this, [this](int level) {
        if (TZelvoArchiveOptions *item = GetItem(SelectedIndex()); item && level >= 0)
            item->SetCompressionLevel(TZelvoArchiveCompressionLevel(level));
    });
    connect(edPassword, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (TZelvoArchiveOptions *item = GetItem(SelectedIndex()))
            item->SetPassword(text);
    });
    connect(cbMoveToArchive, &QCheckBox::toggled, this, &TCompressionOptionsFrame::moveToggled);
    UpdateEnabled();
    // Comes last because Translate touches every label and the level rows, which must exist by the
    // time it can be called.
    RegisterTranslatable(this, true);
}

TCompressionOptionsFrame::~TCompressionOptionsFrame()
{
    UnregisterTranslatable(this);
}

void TCompressionOptionsFrame::AddItem(std::unique_ptr<TZelvoArchiveOptions> archiveOptions)
{
    if (!archiveOptions)
        return;
    // The name is read before the move empties the pointer. The options enter fItems before the
    // combo box gets its row, because the first row of an empty combo box becomes current at once
    // and fires methodChosen, which looks up entry 0.
    const QString name = archiveOptions->ArchiveName();
    fItems.push_back(std::move(archiveOptions));
    cbCompressionMethod->addItem(name);
}

TZelvoArchiveOptions *TCompressionOptionsFrame::GetItem(int index) const
{
    // An index outside the list, such as the -1 of an empty combo box, gives null, so callers test
    // the pointer and not the index.
    return index >= 0 && index < int(fItems.size()) ? fItems[size_t(index)].get() : nullptr;
}

int TCompressionOptionsFrame::SelectedIndex() const
{
    return cbCompressionMethod->currentIndex();
}

void TCompressionOptionsFrame::SetSelectedIndex(int index)
{
    cbCompressionMethod->setCurrentIndex(index);
}

TZelvoArchiveOptions *TCompressionOptionsFrame::Selected()
{
    TZelvoArchiveOptions *item = GetItem(SelectedIndex());
    if (!item)
        return nullptr;
    // The handlers write only into the entry chosen at that moment, so after a change of method
    // the new entry can still hold an older level or password. Copying the controls here closes
    // that gap and hands over the move flag.
    item->SetMoveToArchive(cbMoveToArchive->isChecked());
    item->SetPassword(item->ArchiveCapabilities().contains(acPassword) ? edPassword->text()
                                                                       : QString());
    item->SetCompressionLevel(
        TZelvoArchiveCompressionLevel(qMax(0, cbCompressionlevel->currentIndex())));
    return item;
}

void TCompressionOptionsFrame::UpdateEnabled()
{
    const TZelvoArchiveOptions *item = GetItem(SelectedIndex());
    const bool level = item && item->ArchiveCapabilities().contains(acCompressionLevel);
    const bool password = item && item->ArchiveCapabilities().contains(acPassword);
    Label1->setEnabled(level);
    cbCompressionlevel->setEnabled(level);
    Label2->setEnabled(password);
    edPassword->setEnabled(password);
}

void TCompressionOptionsFrame::methodChosen()
{
    const TZelvoArchiveOptions *item = GetItem(SelectedIndex());
    // Clearing fires textChanged, which writes the empty password into the newly chosen entry.
    if (item && !item->ArchiveCapabilities().contains(acPassword))
        edPassword->clear();
    UpdateEnabled();
}

void TCompressionOptionsFrame::moveToggled(bool checked)
{
    // The sources are deleted after packing: said every time the box is checked.
    if (checked)
        WideMessageDlgOK(GetLangText(41345), TMsgDlgType::mtWarning);
}

void TCompressionOptionsFrame::LoadFormats(TZelvoStorages &storages, TTreeFilerNode *configuration)
{
    // The class pointer is the cursor of the enumeration and starts at null. Each class is asked
    // for format 0, 1, 2 and so on until it returns null, so a class with two formats is asked
    // three times.
    const TZelvoStorageClass *storageClass = nullptr;
    while (storages.EnumerateArchiveStorages(storageClass))
        for (int idx = 0;; ++idx) {
            std::unique_ptr<TZelvoArchiveOptions> format = storageClass->GetArchiveOptions(idx);
            if (!format)
                break;
            AddItem(std::move(format));
        }
    const QString method
        = configuration ? configuration->ReadString(kCompressionMethodKey, QString()) : QString();
    int chosen = 0;
    for (int i = 0; i < ItemCount(); ++i)
        if (fItems[size_t(i)]->ArchiveName() == method) {
            chosen = i;
            break;
        }
    SetSelectedIndex(ItemCount() > 0 ? chosen : -1);
    {
        // Clearing is no choice of the user's: no warning.
        const QSignalBlocker quiet(cbMoveToArchive);
        cbMoveToArchive->setChecked(false);
    }
    const int level = configuration ? configuration->ReadInteger(kCompressionLevelKey, 0) : 0;
    // With four rows a stored 3 is taken, while 4 or -1 falls back to 0.
    cbCompressionlevel->setCurrentIndex(level >= 0 && level < cbCompressionlevel->count() ? level
                                                                                          : 0);
    UpdateEnabled();
}

void TCompressionOptionsFrame::SaveChoices(TTreeFilerNode &configuration)
{
    // Without entries the stored method stays as it is; the level is written regardless.
    if (const TZelvoArchiveOptions *item = GetItem(SelectedIndex()))
        configuration.WriteString(kCompressionMethodKey, item->ArchiveName());
    configuration.WriteInteger(kCompressionLevelKey, qMax(0, cbCompressionlevel->currentIndex()));
}

void TCompressionOptionsFrame::Translate()
{
    setToolTip(GetLangText(40251));
    TntLabel9->setText(GetLangText(40252));
    Label1->setText(GetLangText(41307));
    Label2->setText(GetLangText(40568));
    // The order must follow the numeric values of the level type, because the row index is cast
    // straight to it.
    static const int levelTexts[4] = {40225, 41271, 41272, 41273};
    // Setting the texts keeps the chosen level.
    for (int level = 0; level < 4; ++level)
        cbCompressionlevel->setItemText(level, GetLangText(levelTexts[level]));
    cbMoveToArchive->setText(GetLangText(41344));
}
