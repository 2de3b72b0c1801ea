/*
 * Builds, places and paints the head of a project panel and loads its picture in the background.
 * SetTab copies a tab's settings into the child widgets, and StoreToTab writes them back while
 * that tab is still shown. StartImageLoad numbers a load and gives the job copies of its inputs;
 * LoadImage then searches the disk on the job's thread, and DoWorkDone passes the result to
 * deliverPicture on the main thread. There the picture, the expanded height and the child
 * positions are updated before OnLayoutChanged runs, so the frame reads a height that fits the new
 * picture.
 */
#include "panel/tinfopanel.h"

#include "controls/aeropaint.h"
#include "controls/icons/timagelist.h"
#include "controls/icons/tzelvoiconlibrary.h"
#include "controls/taerobutton.h"
#include "controls/twidecategorybuttons.h"
#include "filesystem/izelvoshellinfo.h"
#include "filesystem/tzelvofile.h"
#include "foundation/dpiscaling.h"
#include "foundation/languages.h"
#include "foundation/tmirelworkerthreads.h"
#include "panel/teasythumbnailcache.h"
#include "panel/tzelvocategorybuttons.h"
#include "panel/tzelvotab.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <pthread.h>
#include <sched.h>

namespace {

std::mutex gLoadHookLock;
std::function<void(const QString &, const QString &)> gLoadHook; // guarded by gLoadHookLock

QColor qColor(TColor color)
{
    return QColor::fromRgb(ColorToQRgb(ColorToRGB(color)));
}

// The size the reader decodes to: for a JPEG the first of 1/8, 1/4, 1/2 whose shorter side is
// at least minSide (the decoder then skips the rest of each block); for other formats the size
// whose shorter side is minSide when the picture is larger.
QSize reducedSize(const QSize &full, bool jpeg, int minSide)
{
    // With minSide 256, a 4000 x 3000 JPEG gives 500 x 375 at 1/8, which is enough. For 1200 x
    // 900, 1/8 gives 150 x 113 and 1/4 gives 300 x 225, both too small, so 1/2 is taken: 600 x
    // 450.
    if (jpeg) {
        for (int denominator : {8, 4, 2}) {
            const QSize scaled((full.width() + denominator - 1) / denominator,
                               (full.height() + denominator - 1) / denominator);
            if (std::min(scaled.width(), scaled.height()) >= minSide)
                return scaled;
        }
        return full;
    }
    // Other formats stay whole until the shorter side exceeds twice minSide: 600 x 500 is decoded
    // as it is, while 1024 x 768 becomes 341 x 256.
    const int shorter = std::min(full.width(), full.height());
    if (shorter <= minSide * 2)
        return full;
    return full.scaled(minSide, minSide, Qt::KeepAspectRatioByExpanding);
}

} // namespace

// ---------------------------------------------------------------------------------------------

TInfoPanel::TInfoPanel(QWidget *parent)
    : QWidget(parent)
{
    WorkerThreads().RegisterThreadOwner(this);

    fImage = new QLabel(this);
    fImage->setAlignment(Qt::AlignCenter);
    fImage->setCursor(Qt::PointingHandCursor);
    fImage->installEventFilter(this);

    fButton = new TAeroButton(this);
    fButton->setGeometry(10, 10, 16, 16);
    fButton->SetStyle(bsCheveron);
    fButton->SetCheveronDirection(deRight);
    fButton->SetFlat(true);
    connect(fButton, &TAeroButton::OnClick, this, [this] { OpenButtonClick(); });

    fEdit = new QLineEdit(this);
    fEdit->setAlignment(Qt::AlignCenter);
    fEdit->setFrame(false);
    fEdit->setFocusPolicy(Qt::ClickFocus);

    // Index 0 is the hide box and index 1 the virtual tab box; Translate, SetTab and StoreToTab
    // rely on this order.
    static const char *const filerNames[2] = {"HideSubTabs", "VirtualTab"};
    for (int i = 0; i < 2; ++i) {
        fCheckBoxes[i] = new TInfoCheckBox(this);
        fCheckBoxes[i]->FilerName = QString::fromLatin1(filerNames[i]);
        fCheckBoxes[i]->setFocusPolicy(Qt::ClickFocus);
    }

    OnChooseImageFile = [this](const QString &start) {
        return QFileDialog::getOpenFileName(
            this, QString(), start, QStringLiteral("*.png *.jpg *.jpeg *.bmp *.gif *.webp *.svg"));
    };
    // No picture is loaded yet, so at 96 dpi the height starts at 0 + 34 + 54 = 88.
    UpdateExpandedHeight();
    RegisterTranslatable(this, true);
}

TInfoPanel::~TInfoPanel()
{
    // A picture job still running delivers nothing from here on.
    WorkerThreads().UnregisterThreadOwner(this);
    UnregisterTranslatable(this);
}

void TInfoPanel::Translate()
{
    fCheckBoxes[0]->setText(GetLangText(40514));
    fCheckBoxes[1]->setText(GetLangText(40515));
    fCheckBoxes[1]->setToolTip(GetLangText(40516));
}

// A null tab only clears fTab: boxes, caption and picture file keep their last values, and
// StoreToTab then writes nothing. The picture file name is taken over here, so this must run
// before StartImageLoad, which hands that name to the job.
void TInfoPanel::SetTab(TZelvoTab *tab)
{
    fTab = tab;
    if (!tab)
        return;
    fCheckBoxes[0]->setChecked(tab->HideTabSettings());
    fCheckBoxes[1]->setChecked(tab->VirtualTab());
    fEdit->setText(tab->Caption());
    fImageFileName = tab->ImageFileName();
}

TZelvoTab *TInfoPanel::Tab() const
{
    return fTab;
}

void TInfoPanel::StoreToTab(TZelvoTab *tab)
{
    if (!tab || tab != fTab)
        return;
    tab->SetHideTabSettings(fCheckBoxes[0]->isChecked());
    tab->SetVirtualTab(fCheckBoxes[1]->isChecked());
    tab->SetCaption(fEdit->text());
    tab->SetImageFileName(fImageFileName);
}

void TInfoPanel::SetPanelColor(TColor colour)
{
    if (colour == fPanelColor)
        return;
    fPanelColor = colour;
    fBorderColor = colour;
    const TColor lighter = Lighter(ColorToRGB(colour), 10);
    QPalette editPalette = fEdit->palette();
    editPalette.setColor(QPalette::Base, qColor(lighter));
    fEdit->setPalette(editPalette);
    fButton->SetColor(lighter);
    update();
}

void TInfoPanel::SetColapsed(bool value)
{
    fColapsed = value;
    update();
    if (OnLayoutChanged)
        OnLayoutChanged();
}

void TInfoPanel::SetProjectPanelCollapsed(bool value)
{
    fProjectPanelCollapsed = value;
    placeChildren();
}

// The cap scales with the screen but the picture's own height does not: at 96 dpi a 200-pixel
// picture counts as 134 and gives 222. This must run after a change of fPicture, as
// ExpandedPanelHeight only returns the stored result.
void TInfoPanel::UpdateExpandedHeight()
{
    const int pictureHeight = fPicture.isNull() ? 0 : fPicture.height();
    fExpanedPanelHeight
        = std::min(pictureHeight, ScaleForDpi(134)) + 2 * ScaleForDpi(17) + ScaleForDpi(54);
}

// The shown tab, the colours and the load generation are not copied. StoreToTab therefore still
// goes by this panel's own tab, and a load this panel started earlier can still replace the copied
// picture.
void TInfoPanel::AssignData(const TInfoPanel &source)
{
    fImage->setGeometry(source.fImage->geometry());
    // isVisibleTo tells whether the child would show if source itself were shown, so a hidden
    // source panel does not make the copied children hidden.
    fImage->setVisible(source.fImage->isVisibleTo(&source));
    fPicture = source.fPicture;
    fImage->setPixmap(QPixmap::fromImage(fPicture));
    fButton->setVisible(source.fButton->isVisibleTo(&source));
    fEdit->setText(source.fEdit->text());
    for (int i = 0; i < 2; ++i) {
        fCheckBoxes[i]->setVisible(source.fCheckBoxes[i]->isVisibleTo(&source));
        // Without the blocker, copying the state would emit the box's toggle signals as if the
        // user had clicked it.
        const QSignalBlocker blocker(fCheckBoxes[i]);
        fCheckBoxes[i]->setChecked(source.fCheckBoxes[i]->isChecked());
    }
    fImageFileName = source.fImageFileName;
    fColapsed = source.fColapsed;
    UpdateExpandedHeight();
    update();
}

void TInfoPanel::ChooseImage()
{
    if (!OnChooseImageFile)
        return;
    const QString fileName = OnChooseImageFile(fImageFileName);
    if (fileName.isEmpty())
        return;
    fImageFileName = fileName;
    // With the tab's folder, a chosen file that cannot be read falls back to the folder's picture.
    StartImageLoad(fTab ? fTab->Item() : nullptr);
}

void TInfoPanel::OpenButtonClick()
{
    if (OnOpenButtonClick && fTab)
        OnOpenButtonClick(fTab->Item());
}

void TInfoPanel::StartImageLoad(const TZelvoFile *folder)
{
    // The generation goes up before the job starts, so earlier loads are outdated even if this one
    // cannot start or finds nothing; the picture on screen then stays.
    auto *thread = new TImageLoadThread(this, folder, ++fGeneration);
    try {
        WorkerThreads().Execute(thread);
    } catch (const std::exception &error) {
        qWarning("Folder picture not loaded: %s", error.what());
        thread->Release();
    }
}

TZelvoCategoryButtons *TInfoPanel::CategoryButtons() const
{
    return fCategoryButtons;
}

void TInfoPanel::SetCategoryButtons(TZelvoCategoryButtons *value)
{
    fCategoryButtons = value;
    update();
}

void TInfoPanel::deliverPicture(quint64 generation, const QImage &picture)
{
    // An older load that ends late must not replace the picture asked for last.
    if (generation != fGeneration || picture.isNull())
        return;
    fPicture = picture;
    fImage->setPixmap(QPixmap::fromImage(fPicture));
    UpdateExpandedHeight();
    placeChildren();
    if (OnLayoutChanged)
        OnLayoutChanged();
    emit PictureChanged();
}

// At 96 dpi the caption ends where the chevron begins, at w - 26. With a 128-pixel picture the
// label starts at 45 and the boxes at 174 and 191; without a picture the boxes start at 46 and 63.
void TInfoPanel::placeChildren()
{
    const int w = width();
    const int pictureHeight = std::min(fPicture.isNull() ? 0 : fPicture.height(), ScaleForDpi(134));
    const bool contentVisible = !fProjectPanelCollapsed;
    fEdit->setGeometry(ScaleForDpi(10), ScaleForDpi(25), w - ScaleForDpi(36), ScaleForDpi(16));
    fButton->setGeometry(w - ScaleForDpi(26), ScaleForDpi(25), ScaleForDpi(16), ScaleForDpi(16));
    fImage->setGeometry(ScaleForDpi(10), ScaleForDpi(45), w - ScaleForDpi(20), pictureHeight);
    fImage->setVisible(contentVisible);
    for (int i = 0; i < 2; ++i) {
        fCheckBoxes[i]->setGeometry(ScaleForDpi(10),
                                    pictureHeight + ScaleForDpi(i * 17 + 46),
                                    w - ScaleForDpi(20),
                                    ScaleForDpi(15));
        fCheckBoxes[i]->setVisible(contentVisible);
    }
}

void TInfoPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeChildren();
}

void TInfoPanel::paintEvent(QPaintEvent *)
{
    QPainter canvas(this);
    canvas.fillRect(rect(), qColor(fPanelColor));
    canvas.setPen(qColor(fBorderColor));
    // A one-pixel outline reaches one pixel beyond the rectangle's width and height, so the
    // rectangle is shrunk to keep the right and bottom lines inside the widget.
    canvas.drawRect(rect().adjusted(0, 0, -1, -1));
    canvas.setFont(QApplication::font());
    // fCategoryButtons is a QPointer and turns null when the buttons are destroyed; the header is
    // then drawn with fixed options and the panel's own colour.
    const TZelvoCategoryButtons *links = fCategoryButtons;
    DrawCategoryPanel(canvas,
                      rect(),
                      links ? links->ButtonOptions() : TWideCatButtonOptions(boGradientFill),
                      links ? links->ButtonFlow() : cbfVertical,
                      fColapsed,
                      links ? links->GradientDirection() : TGradientDirection::gdHorizontal,
                      links ? links->HighColor() : fPanelColor,
                      fPanelColor,
                      fBorderColor,
                      clWindowText,
                      GetLangText(30019));
}

void TInfoPanel::mousePressEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    const int edge = ScaleForDpi(20);
    // The header's collapse mark.
    if (p.x() > 4 && p.y() > 4 && p.x() < edge && p.y() < edge) {
        SetColapsed(!fColapsed);
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

bool TInfoPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == fImage && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        ChooseImage();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------

TImageLoadThread::TImageLoadThread(TInfoPanel *infoPanel,
                                   const TZelvoFile *folder,
                                   quint64 generation)
    : TMirelWorkerThread(infoPanel)
    , fInfoPanel(infoPanel)
    , fImageFileName(infoPanel->ImageFileName())
    , fGeneration(generation)
{
    // The folder is copied while the job is being built, so the caller's object need not outlive
    // this call. With a null folder there is neither a folder to search nor an icon to fall back
    // on.
    if (folder) {
        fFolder = folder->Clone();
        // A folder without a plain disk path leaves fFolderPath empty: LoadImage then tries only
        // the chosen file, and DoWorkDone can still use the folder's icon.
        if (folder->IsFileSystem() && folder->GetVirtualPath().isEmpty())
            fFolderPath = folder->GetFileSystemPath();
    }
}

TImageLoadThread::~TImageLoadThread() = default;

void TImageLoadThread::SetLoadHook(
    std::function<void(const QString &imageFileName, const QString &folderPath)> hook)
{
    const std::lock_guard lock(gLoadHookLock);
    gLoadHook = std::move(hook);
}

void TImageLoadThread::Execute()
{
    // Pictures are a nicety: they wait for every other thread.
    sched_param param{};
    pthread_setschedparam(pthread_self(), SCHED_IDLE, &param);
    std::function<void(const QString &, const QString &)> hook;
    {
        const std::lock_guard lock(gLoadHookLock);
        // The hook is copied so that it runs without the lock; a hook that blocks does not hold up
        // SetLoadHook.
        hook = gLoadHook;
    }
    if (hook)
        hook(fImageFileName, fFolderPath);
    fSuccess = LoadImage(fImageFileName, fFolderPath, fPicture);
}

void TImageLoadThread::DoWorkDone()
{
    // Main thread, the panel still registered.
    QImage picture = fPicture;
    // Without a folder or a usable icon, picture stays null and the panel keeps what it shows. An
    // icon keeps its own size, as it does not pass through CropToSquare.
    if (!fSuccess && fFolder) {
        // Nothing found on the disk: the folder's own icon, from the main thread's icon set.
        const int index = fFolder->GetIconIndex(false, true);
        TZelvoIconLibrary *library = GlobalIconLibrary();
        const TImageList *icons = library ? library->LargeImageList() : nullptr;
        if (icons && index >= 0)
            picture = icons->Image(index);
    }
    if (!picture.isNull())
        fInfoPanel->deliverPicture(fGeneration, picture);
    TMirelWorkerThread::DoWorkDone();
}

bool TImageLoadThread::LoadImage(const QString &imageFileName,
                                 const QString &folderPath,
                                 QImage &picture)
{
    // A source that is missing or cannot be decoded falls through to the next one, so a broken
    // chosen file or a broken Folder.png does not end the search.
    if (!imageFileName.isEmpty() && QFileInfo(imageFileName).isFile()) {
        picture = LoadPictureFile(imageFileName);
        if (!picture.isNull())
            return true;
    }
    if (folderPath.isEmpty())
        return false;
    const QString base = folderPath + (folderPath.endsWith(u'/') ? "" : "/") + "Folder";
    for (const char *extension : {".png", ".bmp", ".jpg"}) {
        const QString fileName = base + QLatin1String(extension);
        if (!QFileInfo(fileName).isFile())
            continue;
        picture = LoadPictureFile(fileName);
        if (!picture.isNull())
            return true;
    }
    const QFileInfo folderInfo(folderPath);
    const TEasyThumbnailCache cache;
    const QImage thumbnail
        = cache.Lookup(TEasyThumbnailCache::FileUri(QFile::encodeName(folderPath)),
                       folderInfo.lastModified().toSecsSinceEpoch(),
                       TEasyThumbnailCache::tbNormal);
    if (!thumbnail.isNull()) {
        picture = CropToSquare(thumbnail);
        if (!picture.isNull())
            return true;
    }
    return false;
}

QImage TImageLoadThread::LoadPictureFile(const QString &fileName, QSize *decodedSize)
{
    QImageReader reader(fileName);
    const QByteArray format = reader.format().toLower();
    // The size is asked for before reading, because a scaled size only takes effect when set
    // before the decode. A format that does not report its size gives an invalid one, and the
    // picture is then decoded whole.
    const QSize full = reader.size();
    if (full.isValid()) {
        const QSize target = reducedSize(full, format == "jpeg" || format == "jpg", MinDecodedSide);
        if (target != full)
            reader.setScaledSize(target);
    }
    const QImage image = reader.read();
    if (image.isNull()) {
        qWarning("Folder picture %s not read: %s",
                 qUtf8Printable(fileName),
                 qUtf8Printable(reader.errorString()));
        return {};
    }
    if (decodedSize)
        *decodedSize = image.size();
    return CropToSquare(image);
}

QImage TImageLoadThread::CropToSquare(const QImage &image, int side)
{
    const int w = image.width();
    const int h = image.height();
    const int half = side / 2;
    QRect target;
    if (w > h) {
        if (h < 2)
            return {};
        // For 500 x 375 and side 128, b is 125 * 64 / 375, rounded to 21: the picture is drawn 170
        // x 128 from x = -21, and 21 pixels fall off at each end.
        const int b = int(std::lround(double(w - h) * half / h));
        target = QRect(-b, 0, side + 2 * b, side);
    } else {
        // A null image has width and height 0 and lands here too, so it is turned away before the
        // division by w. A square picture passes with b = 0.
        if (w < 2)
            return {};
        const int b = int(std::lround(double(h - w) * half / w));
        target = QRect(0, -b, side, side + 2 * b);
    }
    QImage square(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, which would show through the transparent parts of the
    // source.
    square.fill(Qt::transparent);
    QPainter painter(&square);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
    painter.end();
    return square;
}
