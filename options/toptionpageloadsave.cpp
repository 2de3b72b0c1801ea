/*
 * Lists the configuration archives of the settings folder, and writes or restores one through
 * TConfigBackup. Row 0 of the list stands for choosing a file in a dialog; the other rows carry
 * their archive's path as user data. Loading goes from btnLoadClick to restore, which on success
 * applies the configuration and reloads the option pages; saving goes from the dialog straight to
 * the archive. Both turn exceptions into text with failureOf, report through MessageDlgViaHook and
 * rebuild the list with Initialize. The check boxes choose the groups to include and are
 * themselves kept in the settings by the page's load and save methods.
 */
#include "options/toptionpageloadsave.h"

#include "controls/taerobutton.h"
#include "foundation/contenthelpers.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "foundation/ttreefilernode.h"
#include "foundation/tzelvosettings.h"
#include "operations/zelvooperationhooks.h"
#include "options/toptionpagecontrols.h"
#include "options/toptionspagesmain.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QScopeGuard>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <new>

using namespace OptionPageControls;

namespace {

// Unscaled sizes: S() is applied where they are used, so sums such as kListTop + 53 are scaled as
// a whole.
constexpr int kRowHeight = 22;
constexpr int kListTop = 8;
constexpr int kListWidth = 200;
// The virtual-folders box: the id the table gives it names the toolbar's name prompt already.
constexpr int kVirtualFoldersText = 40875;

const char *const kNode = "LoadSaveConfig";

TLoadSaveOptionsFrame::TFileDialog &fileDialogSeam()
{
    // One function shared by all frames, empty until SetFileDialog fills it; fileDialog asks it
    // first and opens a real dialog only while it is empty.
    static TLoadSaveOptionsFrame::TFileDialog dialog;
    return dialog;
}

QString archiveFilter()
{
    return GetLangText(40878) + QStringLiteral(" (*.config.zip)");
}

// Runs work and gives back the message of what it threw (what failed, and why), or an empty text:
// no failure of a backup ends the program.
template<class Work>
QString failureOf(Work &&work, const QString &what)
{
    // The order of the handlers matters: std::bad_alloc is itself a std::exception and would never
    // be reached after it. A backup error brings its complete message, while the other two need
    // the text in what to say which action failed.
    try {
        work();
    } catch (const EConfigBackupError &error) {
        return error.message();
    } catch (const std::bad_alloc &) {
        return what + QStringLiteral(": not enough memory");
    } catch (const std::exception &error) {
        return what + QStringLiteral(": ") + QString::fromLocal8Bit(error.what());
    }
    return {};
}

// Each row drawn by the frame.
class TArchiveDelegate : public QStyledItemDelegate
{
public:
    explicit TArchiveDelegate(TLoadSaveOptionsFrame *frame)
        : QStyledItemDelegate(frame)
        , fFrame(frame)
    {}

    void paint(QPainter *painter,
               const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        painter->save();
        fFrame->lbFilesDrawItem(
            *painter, index.row(), option.rect, option.state & QStyle::State_Selected);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The same height for each row, which setUniformItemSizes relies on; only the width comes
        // from the base class.
        return {QStyledItemDelegate::sizeHint(option, index).width(), S(kRowHeight)};
    }

private:
    TLoadSaveOptionsFrame *fFrame;
};

} // namespace

// ---- TLoadSaveOptionsFrame

void TLoadSaveOptionsFrame::SetFileDialog(TFileDialog dialog)
{
    fileDialogSeam() = std::move(dialog);
}

TLoadSaveOptionsFrame::TLoadSaveOptionsFrame(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("LoadSaveOptionsFrame"));
    lbFiles = new QListWidget(this);
    lbFiles->setObjectName(QStringLiteral("lbFiles"));
    lbFiles->setItemDelegate(new TArchiveDelegate(this));
    lbFiles->setUniformItemSizes(true);
    lbFiles->setGeometry(0, S(kListTop), S(kListWidth), S(200));
    connect(lbFiles, &QListWidget::itemClicked, this, [this] { lbFilesClick(); });

    const int left = S(kListWidth + 15);
    // Buttons and labels share a row: a button is 45 high and the next row starts 53 further down,
    // which leaves a gap of 8.
    const auto button = [this, left](const char *name, int top) {
        auto *result = new TAeroButton(this);
        result->setObjectName(QLatin1String(name));
        result->SetAeroStyle(asGlass);
        result->setGeometry(left, S(top), S(170), S(45));
        return result;
    };
    btnLoad = button("btnLoad", kListTop);
    btnSave = button("btnSave", kListTop + 53);
    connect(btnLoad, &TAeroButton::OnClick, this, [this] { btnLoadClick(); });
    connect(btnSave, &TAeroButton::OnClick, this, [this] { btnSaveClick(); });
    const auto label = [this, left](const char *name, int top) {
        auto *result = new QLabel(this);
        result->setObjectName(QLatin1String(name));
        result->setWordWrap(true);
        result->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        result->setGeometry(left + S(180), S(top), S(180), S(45));
        return result;
    };
    Label1 = label("Label1", kListTop);
    Label2 = label("Label2", kListTop + 53);

    const auto box = [this, left](const char *name, int top) {
        auto *result = new QCheckBox(this);
        result->setObjectName(QLatin1String(name));
        result->setGeometry(left, S(top), S(360), S(20));
        // clicked, not toggled, so setting the boxes in LoadFromFiler does not report a change for
        // each one.
        connect(result, &QCheckBox::clicked, this, [this] { cbConfigClick(); });
        return result;
    };
    cbSettings = box("cbSettings", kListTop + 112);
    cbConfig = box("cbConfig", kListTop + 134);
    cbToolbars = box("cbToolbars", kListTop + 156);
    cbFTPfiles = box("cbFTPfiles", kListTop + 178);
    cbVirtualFolders = box("cbVirtualFolders", kListTop + 200);
    // Every new archive holds the program settings.
    cbSettings->setChecked(true);
    cbSettings->setEnabled(false);

    // The last box ends at 8 + 200 + 20 = 228 and the frame at 238, both before scaling.
    setFixedSize(left + S(370), S(kListTop + 230));
    // The list is still empty here, so the text of row 0 has to wait for a later Translate.
    Translate();
}

void TLoadSaveOptionsFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    FrameResize();
}

void TLoadSaveOptionsFrame::FrameResize()
{
    const int top = lbFiles->geometry().top();
    // Keeps the same margin below the list as above it: unscaled, 238 - 2 * 8 gives a height of
    // 222. A frame lower than both margins gives 0, not a negative height.
    lbFiles->setGeometry(lbFiles->x(), top, lbFiles->width(), std::max(0, height() - 2 * top));
}

QStringList TLoadSaveOptionsFrame::ListArchives(const QString &folder)
{
    QStringList entries;
    ListFolderFiles(folder, QStringLiteral("*"), faAnyFile, entries, true, true);
    QStringList archives;
    for (const QString &path : std::as_const(entries)) {
        // The suffix is matched in any case, and a folder whose name ends in it is left out.
        if (path.endsWith(TConfigBackup::BackupSuffix(), Qt::CaseInsensitive)
            && QFileInfo(path).isFile())
            archives << path;
    }
    // Sorted by the whole path without regard to case, so capital letters do not form a block of
    // their own.
    std::sort(archives.begin(), archives.end(), [](const QString &a, const QString &b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    return archives;
}

QString TLoadSaveOptionsFrame::ShownName(const QString &path)
{
    QString name = QFileInfo(path).fileName();
    name.remove(TConfigBackup::BackupSuffix(), Qt::CaseInsensitive);
    return name;
}

// Rebuilds the list from the folder, so it is called again whenever a save or a restore may have
// added an archive. The former selection is lost: row 0 becomes current, and the next Load opens
// the file dialog unless the user picks a row.
void TLoadSaveOptionsFrame::Initialize()
{
    // Without an icon library or its large images the buttons are left as they are.
    if (TZelvoIconLibrary *icons = GlobalIconLibrary(); icons && icons->LargeImageList()) {
        btnLoad->SetImages(icons->LargeImageList());
        btnLoad->SetImageIndex(icons->GetImageListIndex(QStringLiteral("Folder")));
        btnSave->SetImages(icons->LargeImageList());
        btnSave->SetImageIndex(icons->GetImageListIndex(QStringLiteral("Save")));
    }
    lbFiles->clear();
    // The item needs no text to be drawn, because lbFilesDrawItem fetches the caption of row 0
    // itself.
    lbFiles->addItem(QString());
    const QStringList archives = ListArchives(GetSettingsFolder());
    for (const QString &path : archives) {
        auto *item = new QListWidgetItem(ShownName(path), lbFiles);
        // The path is the row's identity for Archives, the drawing and the restore; the item's
        // text is only the shortened name.
        item->setData(Qt::UserRole, path);
        item->setToolTip(path);
    }
    lbFiles->setCurrentRow(0);
}

QStringList TLoadSaveOptionsFrame::Archives() const
{
    QStringList paths;
    // Starts at 1 because row 0 is the file chooser and carries no path.
    for (int i = 1; i < lbFiles->count(); ++i)
        paths << lbFiles->item(i)->data(Qt::UserRole).toString();
    return paths;
}

void TLoadSaveOptionsFrame::Translate()
{
    btnLoad->SetCaption(GetLangText(40869));
    btnSave->SetCaption(GetLangText(40870));
    Label1->setText(GetLangText(40871));
    Label2->setText(GetLangText(40899));
    cbSettings->setText(GetLangText(40872));
    cbConfig->setText(GetLangText(40900));
    cbToolbars->setText(GetLangText(40873));
    cbFTPfiles->setText(GetLangText(40874));
    cbVirtualFolders->setText(GetLangText(kVirtualFoldersText));
    if (lbFiles->count() > 0)
        lbFiles->item(0)->setText(GetLangText(40881));
    // The caption of row 0 is looked up while painting, so a new language shows only after a
    // repaint.
    lbFiles->viewport()->update();
}

void TLoadSaveOptionsFrame::lbFilesDrawItem(QPainter &painter,
                                            int index,
                                            const QRect &rect,
                                            bool selected) const
{
    const QPalette &colors = lbFiles->palette();
    painter.fillRect(rect, colors.brush(selected ? QPalette::Highlight : QPalette::Base));
    const bool chooser = index == 0;
    const QPixmap icon
        = NamedIconPixmap(chooser ? QStringLiteral("Folder") : QStringLiteral("Settings"), ic16);
    if (!icon.isNull())
        painter.drawPixmap(
            rect.left() + S(2), rect.top() + (rect.height() - S(16)) / 2, S(16), S(16), icon);
    // Rows after the first take their name from the stored path, so the index must belong to an
    // existing item.
    const QString text = chooser ? GetLangText(40881)
                                 : ShownName(lbFiles->item(index)->data(Qt::UserRole).toString());
    painter.setPen(colors.color(selected ? QPalette::HighlightedText : QPalette::Text));
    const QFontMetrics metrics(painter.font());
    // Centred by the height of a small letter, as the text's body reads.
    const int letter = metrics.boundingRect(u's').height();
    // In a row 22 high with an "s" of 6, the baseline lies 14 below the top, which leaves 8 above
    // and 8 below the letter.
    const int baseline = rect.top() + (rect.height() + letter) / 2;
    // The text starts at 20 and is cut to the row's width less 22, so 2 stay free at the right.
    // Cutting in the middle keeps both the start and the end of a long name readable.
    painter.drawText(rect.left() + S(20),
                     baseline,
                     metrics.elidedText(text, Qt::ElideMiddle, rect.width() - S(22)));
}

TIncludeRec TLoadSaveOptionsFrame::Include() const
{
    TIncludeRec include;
    include.Settings = cbSettings->isChecked();
    include.Config = cbConfig->isChecked();
    include.Toolbars = cbToolbars->isChecked();
    include.FTPfiles = cbFTPfiles->isChecked();
    include.VirtualFolders = cbVirtualFolders->isChecked();
    return include;
}

void TLoadSaveOptionsFrame::applyBoxRule()
{
    // The settings group always goes in: the other groups mean little without it.
    cbSettings->setEnabled(false);
    cbSettings->setChecked(true);
}

void TLoadSaveOptionsFrame::cbConfigClick()
{
    applyBoxRule();
    // LoadFromFiler ends in this method as well, and filling the boxes from the settings must not
    // count as the user's edit.
    if (Page && !Page->IsLoading())
        Page->Changed();
}

void TLoadSaveOptionsFrame::lbFilesClick()
{
    cbConfig->setEnabled(true);
    cbFTPfiles->setEnabled(true);
    applyBoxRule();
}

void TLoadSaveOptionsFrame::LoadFromFiler(TTreeFilerNode &filer)
{
    TTreeFilerNode &node = *filer.GetNodeByName(QLatin1String(kNode));
    const auto read = [&node](QCheckBox *box) {
        // The box's object name is its settings key, here and in SaveToFiler, so renaming a box
        // loses its stored value. A missing key leaves the box as it is.
        box->setChecked(node.ReadBool(box->objectName(), box->isChecked()));
    };
    read(cbSettings);
    read(cbConfig);
    read(cbToolbars);
    read(cbFTPfiles);
    read(cbVirtualFolders);
    // Applies the rule for the settings box, so a stored false for it is turned back into checked.
    cbConfigClick();
}

void TLoadSaveOptionsFrame::SaveToFiler(TTreeFilerNode &filer) const
{
    TTreeFilerNode &node = *filer.GetNodeByName(QLatin1String(kNode));
    for (const QCheckBox *box : {cbSettings, cbConfig, cbToolbars, cbFTPfiles, cbVirtualFolders})
        node.WriteBool(box->objectName(), box->isChecked());
}

QString TLoadSaveOptionsFrame::fileDialog(bool save, const QString &title, const QString &fileName)
{
    if (fileDialogSeam())
        return fileDialogSeam()(save, title, archiveFilter(), fileName);
    QFileDialog dialog(window(), title, fileName);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilter(archiveFilter());
    // Added by the dialog only to a name without any suffix: "work" becomes "work.config.zip",
    // while "work.config" is completed in btnSaveClick.
    dialog.setDefaultSuffix(QStringLiteral("config.zip"));
    if (save)
        dialog.selectFile(fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

void TLoadSaveOptionsFrame::btnLoadClick()
{
    const TIncludeRec include = Include();
    Q_UNUSED(include) // a restore writes what the archive holds
    const int row = lbFiles->currentRow();
    QString fileName;
    // Row 0 and no current row (-1) both lead to the file dialog. A listed archive is asked about
    // first, and any answer but Yes leaves the configuration alone.
    if (row > 0) {
        fileName = lbFiles->item(row)->data(Qt::UserRole).toString();
        if (MessageDlgViaHook(FormatLangArg(GetLangText(40879), ShownName(fileName)),
                              TMsgDlgType::mtConfirmation,
                              {mbYes, mbNo},
                              0)
            != mrYes)
            return;
    } else {
        fileName = fileDialog(false, GetLangText(40877), QString());
        if (fileName.isEmpty())
            return;
    }
    restore(fileName);
}

void TLoadSaveOptionsFrame::restore(const QString &fileName)
{
    QString kept;
    TConfigRestore restored;
    // The lambda fills restored and kept by reference, so both are declared outside it and remain
    // usable after the call.
    const QString failure = failureOf(
        [&] { restored = TConfigBackup::LoadConfiguration(fileName, Include(), &kept); },
        QStringLiteral("Cannot restore %1").arg(fileName));
    if (!failure.isEmpty()) {
        // A restore that failed half-way has kept the state before it: list that backup.
        Initialize();
        MessageDlgViaHook(failure, TMsgDlgType::mtError, {mbOK}, 0);
        return;
    }
    if (Page) {
        Page->ApplyConfiguration();
        // Every page shows the restored values, so none saves its older ones over them.
        if (TOptionsPagesMain *options = Page->Options()) {
            // Pages whose controls were not created show no values yet, so they are passed over.
            for (TOptionsPagesCustomItem *page : options->Pages().Pages()) {
                if (page->ControlsCreated())
                    page->LoadPage(ZelvoSettings(), soNormal);
            }
        }
    }
    Initialize();
    // This form of arg fills both places in one pass, so a "%2" inside the first file name is not
    // taken for a place to fill.
    QString text = QStringLiteral("The configuration was restored from %1.\n\n"
                                  "The configuration before it was kept as %2.")
                       .arg(ShownName(fileName), ShownName(kept));
    // Refused entries do not make the restore a failure: the message lists them and is shown as a
    // warning instead of as information.
    if (!restored.Refused.isEmpty())
        text += QStringLiteral("\n\nThese entries of the archive were not restored:\n")
                + TConfigBackup::RefusedText(restored.Refused);
    MessageDlgViaHook(text,
                      restored.Refused.isEmpty() ? TMsgDlgType::mtInformation
                                                 : TMsgDlgType::mtWarning,
                      {mbOK},
                      0);
}

void TLoadSaveOptionsFrame::btnSaveClick()
{
    const TIncludeRec include = Include();
    QString fileName = fileDialog(true, GetLangText(40880), TConfigBackup::DefaultFileName());
    if (fileName.isEmpty())
        return;
    // Only the file name is searched, so a dot in a folder's name has no effect. "Work.CONFIG"
    // gets ".zip" added; for "work.config.zip" the last part is ".zip" and the name stays.
    const QString name = QFileInfo(fileName).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot >= 0 && name.mid(dot).toLower() == u".config")
        fileName += QStringLiteral(".zip");
    // Uses the completed name, so the archive and a failure message agree on it.
    const QString failure = failureOf([&] { TConfigBackup::SaveConfiguration(fileName, include); },
                                      QStringLiteral("Cannot write %1").arg(fileName));
    if (!failure.isEmpty()) {
        MessageDlgViaHook(failure, TMsgDlgType::mtError, {mbOK}, 0);
        return;
    }
    // The new archive appears in the list only if it was saved where ListArchives looks, in the
    // settings folder.
    Initialize();
    MessageDlgViaHook(GetLangText(41301), TMsgDlgType::mtInformation, {mbOK}, 0);
}

// ---- TZelvoOptionPageLoadSave

TZelvoOptionPageLoadSave::TZelvoOptionPageLoadSave(TOptionsPagesMain *owner)
    : TOptionsPagesImageItem(owner)
{
    setObjectName(QStringLiteral("LoadSavePage"));
    SetTab(QStringLiteral("Tools"));
    SetOrder(41);
    SetImageName(QStringLiteral("Save"));
    SetCaptionText(GetLangText(41241));
    SetInfoText(GetLangText(40868));
}

void TZelvoOptionPageLoadSave::CreateControls()
{
    TOptionsPagesImageItem::CreateControls();
    fFrame = new TLoadSaveOptionsFrame(ControlPanel());
    fFrame->Page = this;
    ControlLayout()->addWidget(fFrame);
    fFrame->show();
    // Must come before Translate: it creates row 0, which Translate then gives its text.
    fFrame->Initialize();
    fFrame->Translate();
}

void TZelvoOptionPageLoadSave::LoadFromFiler(TTreeFilerNode &filer,
                                             TOptionsPagesStoreOption storeOption)
{
    // Other kinds of load, such as the layout page's temporary tree, do not concern these boxes.
    // Before CreateControls there is no frame to fill.
    if (storeOption == soNormal && fFrame)
        fFrame->LoadFromFiler(filer);
}

void TZelvoOptionPageLoadSave::SaveToFiler(TTreeFilerNode &filer,
                                           TOptionsPagesStoreOption storeOption)
{
    // While the frame does not exist nothing is written, so the stored choices are not replaced by
    // defaults.
    if (storeOption == soNormal && fFrame)
        fFrame->SaveToFiler(filer);
}

void TZelvoOptionPageLoadSave::RefreshTexts()
{
    TOptionsPagesImageItem::RefreshTexts();
    SetCaptionText(GetLangText(41241));
    SetInfoText(GetLangText(40868));
    if (fFrame)
        fFrame->Translate();
}
