/*
 * Plays an audio file, or the entries of a play list, in a frame with buttons, two gauges and tag
 * fields. The viewer makes the frame and gives it a file or a .m3u; OpenFile then picks a codec,
 * hands it to the player, fills the fields and starts playback. The player reports back through
 * two callbacks: one moves the position gauge, the other steps on to the next file. Next and
 * Previous move inside the list in play list mode and otherwise ask the viewer for the
 * neighbouring item. A codec given to the player is released through the player's Clear.
 */
#include "viewers/tzelvoaudioviewer.h"

#include "audio/taudio.h"
#include "audio/taudioacm.h"
#include "audio/taudiocollection.h"
#include "audio/taudiowav.h"
#include "audio/taudiowma.h"
#include "controls/icons/thiresicon.h"
#include "controls/icons/timagelist.h"
#include "controls/icons/tzelvoiconlibrary.h"
#include "controls/taerobutton.h"
#include "controls/taeropanel.h"
#include "controls/tzelvorollup.h"
#include "filesystem/tzelvofile.h"
#include "foundation/languages.h"
#include "foundation/ui/widemessagedlg.h"
#include "platform/ansicodepage.h"
#include "viewers/tzelvoviewers.h"

#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStringDecoder>
#include <QStyledItemDelegate>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

// Item data of a play list entry: 0 when the list is filled, 1 once opening the entry has failed.
constexpr int kFailedRole = Qt::UserRole + 1;
constexpr int kPanel2Height = 103;
constexpr int kOptionsHeight = 97;
constexpr int kFiltersHeight = 200;
constexpr int kItemHeight = 18;

const QStringList &audioExtensions()
{
    static const QStringList extensions{QStringLiteral(".mp3"),
                                        QStringLiteral(".wav"),
                                        QStringLiteral(".wma"),
                                        QStringLiteral(".ogg"),
                                        QStringLiteral(".flac"),
                                        QStringLiteral(".m4a"),
                                        QStringLiteral(".aac"),
                                        QStringLiteral(".m3u")};
    return extensions;
}

QString lowerExtension(const QString &path)
{
    // The dot is looked for in the file name alone, so one in a directory name does not count.
    // "/a.b/Song.MP3" gives ".mp3", "/a.b/song" gives an empty string.
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot).toLower();
}

// Spaces and control characters at both ends.
QString trimmedLine(QString line)
{
    // A carriage return counts as a space, so lines ending in CR LF lose it here after the split
    // at the line feed.
    const auto blank = [](QChar c) {
        return c.isSpace() || c.unicode() < 0x20 || c == u'\x7f';
    };
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && blank(line.at(begin)))
        ++begin;
    while (end > begin && blank(line.at(end - 1)))
        --end;
    return line.mid(begin, end - begin);
}

// Draws a play list row completely by itself: ground, icon and text. Text and colour come from the
// frame's EntryLook, so a failed entry looks different without its stored path being changed.
class TPlayListDelegate final : public QStyledItemDelegate
{
public:
    explicit TPlayListDelegate(TAudioViewFrame *frame)
        : QStyledItemDelegate(frame)
        , fFrame(frame)
    {}

    void paint(QPainter *painter,
               const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const QRect rect = option.rect;
        const bool selected = option.state & QStyle::State_Selected;
        painter->fillRect(rect,
                          option.palette.brush(selected ? QPalette::Highlight : QPalette::Base));
        TZelvoIconLibrary *icons = GlobalIconLibrary();
        const int music = icons->GetImageListIndex(QStringLiteral("Music"));
        if (music >= 0)
            icons->SmallImageList()->Draw(*painter, rect.left() + 1, rect.top(), music);
        QString text;
        QColor color;
        fFrame->EntryLook(index.row(), text, color);
        // Just the plain text colour gives way to the highlighted one; a failed entry whose colour
        // differs from the plain one keeps it when selected.
        if (selected && color == option.palette.color(QPalette::WindowText))
            color = option.palette.color(QPalette::HighlightedText);
        painter->setPen(color);
        const QFontMetrics metrics(option.font);
        // drawText takes the baseline, so the ascent is added to the centred top. With an 18 pixel
        // row and a 14 pixel font the text box starts 2 pixels down.
        const int top = rect.top() + (rect.height() - metrics.height()) / 2;
        painter->drawText(QPoint(rect.left() + 18, top + metrics.ascent()), text);
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return QSize(option.rect.width(), kItemHeight);
    }

private:
    TAudioViewFrame *fFrame;
};

TAeroPanel *makeGauge(QWidget *parent, const QString &name)
{
    auto *gauge = new TAeroPanel(parent);
    gauge->setObjectName(name);
    gauge->SetAlignment(taCenter);
    gauge->SetProgress(0);
    // The bar darker than the ground, so that a full one shows.
    gauge->SetProgressColorOffset(-40);
    gauge->setCursor(Qt::PointingHandCursor);
    return gauge;
}

TAeroButton *makeButton(QWidget *parent, const QString &name, const QString &icon)
{
    auto *button = new TAeroButton(parent);
    button->setObjectName(name);
    TZelvoIconLibrary *icons = GlobalIconLibrary();
    button->SetImages(icons->LargeImageList());
    button->SetImageIndex(icons->GetImageListIndex(icon));
    // A click on a button leaves the keyboard focus where it was, in the list or the frame.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QPlainTextEdit *makeMemo(QWidget *parent, const QString &name)
{
    auto *memo = new QPlainTextEdit(parent);
    memo->setObjectName(name);
    memo->setReadOnly(true);
    // Disabled on top of read-only, so the memo cannot take the focus.
    memo->setEnabled(false);
    return memo;
}

} // namespace

// ---- TZelvoAudioViewer

TZelvoAudioViewer::TZelvoAudioViewer(TZelvoFolder *folder, TZelvoFile *item)
    : TZelvoViewer(folder, item, NeedsDownload())
{}

TZelvoViewerCapabilities TZelvoAudioViewer::CanView(const TZelvoFile *item,
                                                    TZelvoViewerCapabilities)
{
    // Play lists pass this test too; CreateViewFrame tells them apart by the extension.
    if (!item || !audioExtensions().contains(item->GetExtension().toLower()))
        return {};
    return {vcFrame};
}

QWidget *TZelvoAudioViewer::CreateViewFrame(QWidget *owner)
{
    // Held by a unique_ptr so that the frame is deleted when its file does not open. On success
    // release() gives it up, and a given owner keeps it as its Qt child.
    auto frame = std::make_unique<TAudioViewFrame>(owner);
    // Set before a file is opened: listClick uses the viewer to update the window caption and
    // skips that without one.
    frame->SetViewer(this);
    if (lowerExtension(FileName()) == u".m3u") {
        // No result is checked here: a play list that is empty or has no playable entry still gets
        // its window.
        frame->SetPlayList(FileName());
    } else if (!frame->SetPlayFile(FileName(), false)) {
        // The opener tells why; a window with nothing to play would stay behind.
        SetFailureText(GetLangText(40243));
        return nullptr;
    }
    return frame.release();
}

void TZelvoAudioViewer::Close(QWidget *&frame)
{
    // Playback ends before the base class deals with the frame; a frame of another type passes
    // through untouched.
    if (auto *audio = qobject_cast<TAudioViewFrame *>(frame))
        audio->CloseAudio();
    TZelvoViewer::Close(frame);
}

// ---- TAudioViewFrame

TAudioViewFrame::TAudioViewFrame(QWidget *parent)
    : TViewerFrame(parent)
{
    setObjectName(QStringLiteral("AudioViewFrame"));
    setFocusPolicy(Qt::StrongFocus);
    resize(kDesignWidth, kDesignHeight);
    setMinimumSize(kDesignWidth, 300);
    setMaximumWidth(800);
    TZelvoIconLibrary *icons = GlobalIconLibrary();

    fAeroPanel1 = new TAeroPanel(this);
    fAeroPanel1->setObjectName(QStringLiteral("AeroPanel1"));
    fListBox1 = new QListWidget(fAeroPanel1);
    fListBox1->setObjectName(QStringLiteral("ListBox1"));
    fListBox1->setUniformItemSizes(true);
    fListBox1->setItemDelegate(new TPlayListDelegate(this));
    fListBox1->installEventFilter(this);
    // A click or a key that moves the selection plays the entry.
    connect(fListBox1, &QListWidget::currentRowChanged, this, [this] {
        // The flag tells a move by the user from one made by selectEntry, which opens nothing by
        // itself.
        if (fListClickAttached)
            listClick();
    });

    fAeroPanel3 = new TAeroPanel(this);
    fAeroPanel3->setObjectName(QStringLiteral("AeroPanel3"));
    fAeroPanel3->SetBorderWidth(2);

    fPanel2 = new QWidget(fAeroPanel3);
    fPanel2->setObjectName(QStringLiteral("Panel2"));
    fApInformation = new TAeroPanel(fPanel2);
    fApInformation->setObjectName(QStringLiteral("apInformation"));
    fApInformation->SetAeroStyle(asGlass);
    fApInformation->SetAlignment(taLeftJustify);
    fImage1 = new QLabel(fPanel2);
    fImage1->setObjectName(QStringLiteral("Image1"));
    // Without the icon the label stays empty.
    if (THiResIcon *music = icons->GetIcon(QStringLiteral("Music"), ic48))
        fImage1->setPixmap(QPixmap::fromImage(music->Handle()));
    fBtnPrevious = makeButton(fPanel2, QStringLiteral("btnPrevious"), QStringLiteral("Play-first"));
    fBtnPlay = makeButton(fPanel2, QStringLiteral("btnPlay"), QStringLiteral("Play"));
    fBtnPause = makeButton(fPanel2, QStringLiteral("btnPause"), QStringLiteral("Play-pause"));
    fBtnNext = makeButton(fPanel2, QStringLiteral("btnNext"), QStringLiteral("Play-forward"));
    connect(fBtnPrevious, &TAeroButton::OnClick, this, [this] { Previous(); });
    connect(fBtnPlay, &TAeroButton::OnClick, this, [this] { PlayClick(); });
    connect(fBtnPause, &TAeroButton::OnClick, this, [this] { PauseClick(); });
    connect(fBtnNext, &TAeroButton::OnClick, this, [this] { Next(); });
    fZelvoGauge1 = makeGauge(fPanel2, QStringLiteral("ZelvoGauge1"));
    fApVolume = makeGauge(fPanel2, QStringLiteral("apVolume"));
    fZelvoGauge1->installEventFilter(this);
    fApVolume->installEventFilter(this);

    const auto makeRollUp = [icons](QWidget *section, const QString &name) {
        auto *rollUp = new TZelvoRollUp(section);
        rollUp->setObjectName(name);
        rollUp->SetAeroStyle(asGlass);
        rollUp->SetAeroDirection(adTopBottom);
        rollUp->SetAlignment(taLeftJustify);
        rollUp->SetCollapseMargin(0);
        rollUp->SetImageLeft(4);
        rollUp->SetImages(icons->SmallImageList());
        rollUp->SetOpenImageIndex(icons->OpenImageIndex());
        rollUp->SetCloseImageIndex(icons->CloseImageIndex());
        return rollUp;
    };

    fOptionsClientPanel = new QWidget(fAeroPanel3);
    fOptionsClientPanel->setObjectName(QStringLiteral("OptionsClientPanel"));
    fOptionsClientPanel->resize(kPlayerWidth, kOptionsHeight);
    fOptionsPanel = makeRollUp(fOptionsClientPanel, QStringLiteral("OptionsPanel"));
    fMemo1 = makeMemo(fOptionsClientPanel, QStringLiteral("Memo1"));
    fMemo2 = makeMemo(fOptionsClientPanel, QStringLiteral("Memo2"));

    fFiltersClientPanel = new QWidget(fAeroPanel3);
    fFiltersClientPanel->setObjectName(QStringLiteral("FiltersClientPanel"));
    fFiltersClientPanel->resize(kPlayerWidth, kFiltersHeight);
    fFiltersPanel = makeRollUp(fFiltersClientPanel, QStringLiteral("FiltersPanel"));
    const auto makeEdit = [this](const QString &name) {
        auto *edit = new QLineEdit(fFiltersClientPanel);
        edit->setObjectName(name);
        edit->setEnabled(false);
        return edit;
    };
    fEdtTitle = makeEdit(QStringLiteral("edtTitle"));
    fEdtAlbum = makeEdit(QStringLiteral("edtAlbum"));
    fEdtArtist = makeEdit(QStringLiteral("edtArtist"));
    fEdtGenre = makeEdit(QStringLiteral("edtGenre"));
    fMmComment = makeMemo(fFiltersClientPanel, QStringLiteral("mmComment"));
    for (int i = 0; i < 5; ++i) {
        fTntLabel[i] = new QLabel(fFiltersClientPanel);
        fTntLabel[i]->setObjectName(QStringLiteral("TntLabel%1").arg(i + 1));
    }

    layoutPanels();
    fOptionsPanel->SetDefaultIsOpen(true);
    fOptionsPanel->Loaded();
    fFiltersPanel->SetDefaultIsOpen(false);
    fFiltersPanel->Loaded();
    // The sections change height as they open and close; watching their Resize events lets
    // whatever lies below move along.
    fOptionsClientPanel->installEventFilter(this);
    fFiltersClientPanel->installEventFilter(this);
    connect(fOptionsPanel, &TZelvoRollUp::OnOpenChanged, this, [this] { fitHeight(); });
    connect(fFiltersPanel, &TZelvoRollUp::OnOpenChanged, this, [this] { fitHeight(); });

    // The player comes late in the constructor, so code that can run earlier, such as
    // updatePauseCaption, has to test it for null. showVolume below needs it to exist.
    fAudioPlayer = new TAudioPlayer(this);
    RegisterTranslatable(this, true);
    showVolume();
    fitHeight();
}

TAudioViewFrame::~TAudioViewFrame()
{
    UnregisterTranslatable(this);
    if (fAudioPlayer) {
        // Both callbacks hold this frame, so they are taken off before Clear; a report during the
        // clean-up must not reach a frame that is being destroyed.
        fAudioPlayer->SetOnPlayEnd(nullptr);
        fAudioPlayer->SetOnPosChange(nullptr);
        fAudioPlayer->Clear(true);
    }
}

void TAudioViewFrame::Translate()
{
    fOptionsPanel->SetCaption(GetLangText(30018));
    static const int labels[5] = {40231, 40232, 40233, 40234, 40235};
    for (int i = 0; i < 5; ++i)
        fTntLabel[i]->setText(GetLangText(labels[i]));
    fFiltersPanel->SetCaption(GetLangText(40236));
    fBtnPlay->SetCaption(GetLangText(40237));
    updatePauseCaption();
    fBtnNext->SetCaption(GetLangText(40239));
    fBtnPrevious->SetCaption(GetLangText(40240));
    // With a file open this line holds its name and title, or a device problem, which a change of
    // language must not overwrite.
    if (fCurrentFile.isEmpty())
        fApInformation->SetCaption(GetLangText(15017));
    fApVolume->SetCaption(GetLangText(41183));
}

void TAudioViewFrame::updatePauseCaption()
{
    // The caption depends on the player's mode, so this is called again after steps that may
    // change it, such as opening, closing, Play and the end of a file.
    fBtnPause->SetCaption(
        GetLangText(fAudioPlayer && fAudioPlayer->Mode() == plmPlaying ? 40242 : 40238));
}

void TAudioViewFrame::layoutPanels()
{
    // A hidden list takes no width, so the player part starts at the left edge.
    const int listWidth = fPlayListMode ? kListWidth : 0;
    fAeroPanel1->setVisible(fPlayListMode);
    fAeroPanel1->setGeometry(0, 0, kListWidth, height());
    fListBox1->setGeometry(2, 2, kListWidth - 4, std::max(0, height() - 4));
    const int w = std::max(kPlayerWidth, width() - listWidth);
    const int border = fAeroPanel3->BorderWidth();
    fAeroPanel3->setGeometry(listWidth, 0, w, height());
    const int inner = w - 2 * border;

    fPanel2->setGeometry(border, border, inner, kPanel2Height);
    fApInformation->setGeometry(0, 0, inner, 22);
    fImage1->setGeometry(8, 30, 48, 48);
    int x = 64;
    for (TAeroButton *button : {fBtnPrevious, fBtnPlay, fBtnPause, fBtnNext}) {
        // The buttons start at 64, 168, 272 and 376: each is 100 wide with a gap of 4.
        button->setGeometry(x, 28, 100, 40);
        x += 104;
    }
    // The gauge ends at inner - 128 and the volume starts at inner - 120, which leaves 8 pixels
    // between them and 8 at the right edge.
    fZelvoGauge1->setGeometry(64, 74, inner - 64 - 128, 22);
    fApVolume->setGeometry(inner - 120, 74, 112, 22);

    int top = border + kPanel2Height;
    // The section keeps its current height, because the roll-up decides that; the next section is
    // placed below whatever is left of this one.
    fOptionsClientPanel->setGeometry(border, top, inner, fOptionsClientPanel->height());
    fOptionsPanel->setGeometry(0, 0, inner, 22);
    // The 12 pixels are 4 at the left, 4 between and 4 at the right. With inner = 500 each memo is
    // 244 wide, at 4 to 248 and 252 to 496.
    const int half = (inner - 12) / 2;
    fMemo1->setGeometry(4, 24, half, kOptionsHeight - 28);
    fMemo2->setGeometry(8 + half, 24, half, kOptionsHeight - 28);
    top += fOptionsClientPanel->height();

    fFiltersClientPanel->setGeometry(border, top, inner, fFiltersClientPanel->height());
    fFiltersPanel->setGeometry(0, 0, inner, 22);
    QWidget *fields[4] = {fEdtTitle, fEdtAlbum, fEdtArtist, fEdtGenre};
    for (int i = 0; i < 4; ++i) {
        // Rows are 28 pixels apart and start below the 22 pixel header, at 28, 56, 84 and 112; the
        // comment follows at 140.
        fTntLabel[i]->setGeometry(8, 28 + i * 28, 80, 24);
        fields[i]->setGeometry(92, 28 + i * 28, inner - 100, 24);
    }
    fTntLabel[4]->setGeometry(8, 28 + 4 * 28, 80, 24);
    // Measured from the full section height, not the current one, so a closed section does not
    // squeeze the memo: 200 - 148 gives 52, ending 8 pixels above the bottom.
    fMmComment->setGeometry(92, 28 + 4 * 28, inner - 100, std::max(24, kFiltersHeight - 148));
}

void TAudioViewFrame::fitHeight()
{
    // With both sections at full height and a border of 2 this is 103 + 97 + 200 + 4 = 404.
    const int h = kPanel2Height + fOptionsClientPanel->height() + fFiltersClientPanel->height()
                  + 2 * fAeroPanel3->BorderWidth();
    // The minimum goes down before the resize. With h = 200 a minimum left at 300 would stop the
    // frame at 300.
    setMinimumHeight(std::min(300, h));
    resize(width(), h);
    // Called directly because resize sends no event when the size stays the same, and none at once
    // while the frame is hidden.
    layoutPanels();
}

void TAudioViewFrame::resizeEvent(QResizeEvent *event)
{
    TViewerFrame::resizeEvent(event);
    layoutPanels();
}

bool TAudioViewFrame::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == fOptionsClientPanel || watched == fFiltersClientPanel)
        && event->type() == QEvent::Resize) {
        // layoutPanels sets the geometry of these sections itself and may come back here. That
        // ends by itself, since setting an unchanged geometry sends no Resize.
        layoutPanels();
        return false;
    }
    if ((watched == fZelvoGauge1 || watched == fApVolume)
        && event->type() == QEvent::MouseButtonPress) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            const int x = int(mouse->position().x());
            if (watched == fZelvoGauge1)
                GaugeClick(x);
            else
                VolumeClick(x);
            // The press is used up here, so the gauge does not handle it as well.
            return true;
        }
    }
    if (watched == fListBox1 && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const Qt::KeyboardModifiers held
            = key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
        // Left, Right and keys with a modifier must not reach the list: they could move the
        // current row, and every such move opens an entry. Plain Up and Down pass.
        if (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right || held != Qt::NoModifier)
            return true;
    }
    return TViewerFrame::eventFilter(watched, event);
}

// ---- files and play lists

std::unique_ptr<TAudio> TAudioViewFrame::CreateCodec(const QString &path)
{
    // The extension picks the codec: .mp3 and .wma share one class, a .wav goes to the second one
    // when the first cannot handle that file, and the rest is left to the collection. OpenFile
    // checks the result for null.
    const QString ext = lowerExtension(path);
    if (ext == u".mp3" || ext == u".wma")
        return AudioWMAClass().Create();
    if (ext == u".wav")
        return AudioWAVClass().CanHandle(path) ? AudioWAVClass().Create()
                                               : AudioACMClass().Create();
    return GlobalAudioCollection().CreateAudio(path, acDecode);
}

QStringList TAudioViewFrame::ReadPlayList(const QString &path)
{
    QFile file(path);
    // An unreadable play list gives no entries, the same as an empty one.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return {};
    QString text;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        // The three bytes of the mark are cut off; left in, they would become part of the first
        // line and spoil a path or a '#' there.
        text = QString::fromUtf8(bytes.mid(3));
    } else {
        // Without a mark the bytes are tried as UTF-8 first, and a single bad sequence sends the
        // whole file to the ANSI code page. Stateless makes a sequence cut off at the very end
        // count as an error too.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = utf8.decode(bytes);
        // Asked after the assignment above, because that is what runs the decoding.
        if (utf8.hasError())
            text = Platform::fromAnsi(bytes);
    }
    const QString directory = QFileInfo(path).absolutePath();
    QStringList entries;
    for (const QString &raw : text.split(u'\n')) {
        QString line = trimmedLine(raw);
        // Lines starting with '#' are comments or extended play list data, not paths.
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
            const QString local = QUrl(line).toLocalFile();
            if (local.isEmpty())
                continue;
            line = local;
        }
        // Relative entries count from the play list's own directory: "live/a.mp3" in a list under
        // /music gives "/music/live/a.mp3". Whether the file exists shows when it is opened.
        if (!line.startsWith(u'/'))
            line = directory + u'/' + line;
        entries << line;
    }
    return entries;
}

bool TAudioViewFrame::SetPlayFile(const QString &path, bool errorMessageOnFail)
{
    fPlayListMode = false;
    SetAutoSize(true);
    SetAlign(alCustom);
    // Equal minimum and maximum fix the width; the height stays free for fitHeight.
    setMinimumWidth(kPlayerWidth);
    setMaximumWidth(kPlayerWidth);
    resize(kPlayerWidth, height());
    layoutPanels();
    return OpenFile(path, errorMessageOnFail);
}

void TAudioViewFrame::SetPlayList(const QString &path)
{
    fPlayListMode = true;
    SetAlign(alLeft);
    setMinimumWidth(kPlayerWidth + kListWidth);
    setMaximumWidth(kPlayerWidth + kListWidth);
    resize(kPlayerWidth + kListWidth, height());
    fDirectory = QFileInfo(path).absolutePath();
    layoutPanels();
    fListBox1->clear();
    for (const QString &entry : ReadPlayList(path)) {
        // Giving the list as parent also appends the item and makes the list its owner.
        auto *item = new QListWidgetItem(entry, fListBox1);
        item->setData(kFailedRole, 0);
    }
    if (fListBox1->count() > 0) {
        // selectEntry keeps the row change silent, so listClick is called by hand. It opens the
        // first entry, or the next one that can be opened.
        selectEntry(0);
        listClick();
    }
}

QStringList TAudioViewFrame::Entries() const
{
    QStringList entries;
    for (int i = 0; i < fListBox1->count(); ++i)
        entries << fListBox1->item(i)->text();
    return entries;
}

bool TAudioViewFrame::EntryFailed(int row) const
{
    const QListWidgetItem *item = fListBox1->item(row);
    // A row outside the list has no item and counts as not failed.
    return item && item->data(kFailedRole).toInt() == 1;
}

int TAudioViewFrame::CurrentEntry() const
{
    return fListBox1->currentRow();
}

void TAudioViewFrame::EntryLook(int row, QString &text, QColor &color) const
{
    const QListWidgetItem *item = fListBox1->item(row);
    // Drops the directory and the last extension: "/music/a.b.mp3" shows as "a.b".
    text = item ? QFileInfo(item->text()).completeBaseName() : QString();
    if (EntryFailed(row)) {
        text += QStringLiteral(" (open failed)");
        color = palette().color(QPalette::Disabled, QPalette::WindowText);
    } else {
        color = palette().color(QPalette::WindowText);
    }
}

void TAudioViewFrame::selectEntry(int row)
{
    // Moving the selection must not start another open.
    fListClickAttached = false;
    // currentRowChanged is sent before this call returns, so the flag can go back right after it.
    fListBox1->setCurrentRow(row);
    fListClickAttached = true;
}

void TAudioViewFrame::listClick()
{
    int row = fListBox1->currentRow();
    // Opens the current entry or, when that fails, the next one below that opens. If rows 0 and 1
    // fail and row 2 opens, the first two are marked and row 2 ends up selected. A current row of
    // -1 skips the loop.
    while (row >= 0 && row < fListBox1->count()) {
        if (OpenFile(fListBox1->item(row)->text(), false)) {
            if (fViewer)
                fViewer->UpdateFormCaption(this);
            return;
        }
        fListBox1->item(row)->setData(kFailedRole, 1);
        // When the last entry fails too, the search stops there with nothing playing; it does not
        // wrap to the top.
        if (row == fListBox1->count() - 1)
            return;
        selectEntry(++row);
    }
}

bool TAudioViewFrame::OpenFile(const QString &path, bool errorMessageOnFail)
{
    // The earlier file goes first, through CloseAudio, so that its end is not taken for a reason
    // to step on.
    if (fAudioPlayer->InputAudio())
        CloseAudio();
    std::unique_ptr<TAudio> codec = CreateCodec(path);
    // Stays usable after release() passes the codec to the player, but must not be deleted or used
    // after a Clear.
    TAudio *audio = codec.get();
    if (audio) {
        audio->SetStreamName(path);
        fAudioPlayer->SetInputAudio(codec.release());
    }
    if (audio && audio->OpenReadStream()) {
        fCurrentFile = path;
        const QString name = QFileInfo(path).fileName();
        const TAudioTag &tag = audio->AudioTag();
        fMemo1->clear();
        fMemo2->clear();
        fMemo1->setPlainText(QStringList{name,
                                         GetLangText(40231) + u' ' + tag.Title(),
                                         GetLangText(40232) + u' ' + tag.Album(),
                                         GetLangText(40233) + u' ' + tag.Artist(),
                                         GetLangText(40234) + u' ' + tag.Genre(),
                                         GetLangText(40235) + u' ' + tag.Comment()}
                                 .join(u'\n'));
        fApInformation->SetCaption(name + QStringLiteral("  ") + tag.Title());
        fMemo2->setPlainText(audio->AudioFormat().AsString());
        fEdtTitle->setText(tag.Title());
        fEdtAlbum->setText(tag.Album());
        fEdtArtist->setText(tag.Artist());
        fEdtGenre->setText(tag.Genre());
        fMmComment->setPlainText(tag.Comment());
        // Both callbacks are in place before Play, so that reports from the very start are not
        // lost.
        fAudioPlayer->SetOnPosChange(
            [this](TAudioPlayer *, uint32_t position) { positionChanged(position); });
        fAudioPlayer->SetOnPlayEnd([this](TAudioPlayer *) { playEnded(); });
        fAudioPlayer->Play();
        // A device that does not play is no failure to open: the reason is shown, the result stays
        // true, and a play list neither marks the entry nor skips it.
        if (fAudioPlayer->Mode() != plmPlaying)
            showDeviceProblem(path);
        updatePauseCaption();
        return true;
    }
    // The codec was handed over before its stream was opened, so after a failed open the player
    // still holds it and has to drop it.
    if (fAudioPlayer->InputAudio())
        fAudioPlayer->Clear(true);
    // What the frame shows is no longer the file it shows it for.
    fCurrentFile.clear();
    fApInformation->SetCaption(QFileInfo(path).fileName());
    fMemo1->clear();
    fMemo2->clear();
    // Silent for play list entries, which are marked in the list instead; Next and Previous on
    // single files ask for the message.
    if (errorMessageOnFail)
        WideMessageDlgOK(GetLangText(40243), TMsgDlgType::mtError);
    return false;
}

void TAudioViewFrame::showDeviceProblem(const QString &path)
{
    const QString reason = fAudioPlayer->DeviceErrorText();
    // Without a reason from the player the line keeps its text.
    if (!reason.isEmpty())
        fApInformation->SetCaption(QFileInfo(path).fileName() + QStringLiteral("  ") + reason);
}

void TAudioViewFrame::CloseAudio()
{
    const TPlayerNotifyEvent onPlayEnd = fAudioPlayer->OnPlayEnd();
    // playEnded would queue a Next, so the callback is off while the player is cleared and comes
    // back afterwards. Without this, closing a file could start the following one.
    fAudioPlayer->SetOnPlayEnd(nullptr);
    fAudioPlayer->Clear(true);
    fAudioPlayer->SetOnPlayEnd(onPlayEnd);
    updatePauseCaption();
}

// ---- commands

void TAudioViewFrame::Next()
{
    if (fPlayListMode) {
        const int row = fListBox1->currentRow();
        // On the last entry nothing happens, so a play list ends there. With no current row (-1)
        // the step goes to row 0, if there is one.
        if (row < fListBox1->count() - 1) {
            selectEntry(row + 1);
            listClick();
        }
        return;
    }
    // A host that follows the panel (the quick view) may replace this frame as the focus moves.
    const QPointer<TAudioViewFrame> self(this);
    // The order matters: the viewer steps first, then self tells whether this frame survived the
    // step. Members may be touched after that test, not before it.
    if (fViewer && fViewer->Next() && self) {
        OpenFile(fViewer->FileName(), true);
        fViewer->UpdateFormCaption(this);
    }
}

void TAudioViewFrame::Previous()
{
    if (fPlayListMode) {
        const int row = fListBox1->currentRow();
        // On the first entry, or with none selected, nothing happens.
        if (row > 0) {
            selectEntry(row - 1);
            listClick();
        }
        return;
    }
    const QPointer<TAudioViewFrame> self(this);
    // As in Next, self is tested after the viewer's step, because that step can delete this frame.
    if (fViewer && fViewer->Prev() && self) {
        OpenFile(fViewer->FileName(), true);
        fViewer->UpdateFormCaption(this);
    }
}

void TAudioViewFrame::PlayClick()
{
    fAudioPlayer->Play();
    // Without an open file there is no name to show a problem for.
    if (fAudioPlayer->Mode() != plmPlaying && !fCurrentFile.isEmpty())
        showDeviceProblem(fCurrentFile);
    updatePauseCaption();
}

void TAudioViewFrame::PauseClick()
{
    if (fAudioPlayer->Mode() == plmPlaying) {
        fAudioPlayer->Stop();
        fBtnPause->SetCaption(GetLangText(40238));
    } else {
        fAudioPlayer->Play();
        fBtnPause->SetCaption(GetLangText(40242));
    }
}

void TAudioViewFrame::GaugeClick(int x)
{
    const int width = std::max(1, fZelvoGauge1->width());
    // The share of the width becomes the share of the file: x = 150 on a 600 pixel gauge goes to
    // 0.25. The minimum width of 1 above prevents a division by zero.
    fAudioPlayer->SetPositionFraction(double(x) / double(width));
}

void TAudioViewFrame::VolumeClick(int x)
{
    const int width = std::max(1, fApVolume->width());
    // Keeps the product below from going negative or past full volume.
    x = std::clamp(x, 0, width);
    // 65,536 at the right edge would wrap to silence in the 16-bit word.
    const auto volume = uint16_t(std::min<int64_t>(65535, int64_t(65536) * x / width));
    fAudioPlayer->SetVolume(volume, volume);
    // The bar counts in thousandths: x = 56 of 112 sets the volume to 32768 and the bar to 500.
    fApVolume->SetProgress(int(int64_t(1000) * x / width));
}

void TAudioViewFrame::showVolume()
{
    uint16_t left = 0;
    uint16_t right = 0;
    fAudioPlayer->GetVolume(left, right);
    // The mean of both channels in thousandths; 131072 is twice 65536. With 32768 on each side the
    // bar shows 500, and at the highest value, 65535 on both, it shows 999.
    fApVolume->SetProgress(int(int64_t(1000) * (left + right) / 131072));
}

void TAudioViewFrame::setPosition(int64_t milliseconds)
{
    const int64_t duration = fAudioPlayer->Duration();
    // Seeking stops 5 seconds before the end, so a jump does not run straight into the next file.
    // In a file of 180000 ms a target of 178000 becomes 175000.
    if (milliseconds > duration - 5000)
        milliseconds = duration - 5000;
    // Tested second, because the limit above is negative for files under 5 seconds: 3000 ms gives
    // -2000, which becomes 0 here. The cast below would turn a negative value into a huge one.
    if (milliseconds < 0)
        milliseconds = 0;
    fAudioPlayer->SetPosition(uint32_t(milliseconds));
}

bool TAudioViewFrame::FrameKeyDown(QKeyEvent *event)
{
    // Other modifiers, such as the keypad one, are masked out, so arrows on the keypad work like
    // the rest.
    const Qt::KeyboardModifiers held
        = event->modifiers()
          & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const int key = event->key();
    // Control is tested as one bit, so Control with Shift does the same as Control alone.
    if (held & Qt::ControlModifier) {
        switch (key) {
        case Qt::Key_Left:
            Previous();
            return true;
        case Qt::Key_Right:
            Next();
            return true;
        case Qt::Key_Up:
            fAudioPlayer->ChangeVolume(1000);
            // The volume is read back from the player, so the bar shows what was really set.
            showVolume();
            return true;
        case Qt::Key_Down:
            fAudioPlayer->ChangeVolume(-1000);
            showVolume();
            return true;
        default:
            return false;
        }
    }
    if (held != Qt::NoModifier)
        return false;
    const uint32_t position = fAudioPlayer->Position();
    // The highest value is taken as no position and counts as 0. Used as a time, it would send
    // both Left and Right to the end of the file.
    const int64_t now = position == 0xFFFFFFFFu ? 0 : int64_t(position);
    switch (key) {
    case Qt::Key_Home:
        setPosition(0);
        return true;
    case Qt::Key_End:
        // setPosition applies the same limit, so End lands 5 seconds before the end, or at 0 in a
        // shorter file.
        setPosition(int64_t(fAudioPlayer->Duration()) - 5000);
        return true;
    case Qt::Key_Left:
        setPosition(now - 10000);
        return true;
    case Qt::Key_Right:
        setPosition(now + 10000);
        return true;
    default:
        // Unused keys go on to the focused control; this is how plain Up and Down reach the play
        // list and change the entry.
        return false;
    }
}

// ---- player reports

QString TAudioViewFrame::TimeText(uint32_t milliseconds)
{
    // Parts of a second are cut off. 3725000 ms is 3725 seconds and gives 01:02:05; the hours
    // start again at 24, so 25 hours show as 01:00:00.
    const uint32_t seconds = milliseconds / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600 % 24, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

void TAudioViewFrame::positionChanged(uint32_t milliseconds)
{
    // The bar takes the player's own fraction in thousandths, while the caption uses the reported
    // time; 0.25 sets the bar to 250.
    fZelvoGauge1->SetProgress(int(std::lround(fAudioPlayer->PositionFraction() * 1000.0)));
    fZelvoGauge1->SetCaption(FormatLangText(
        GetLangText(40552), {TimeText(milliseconds), TimeText(fAudioPlayer->Duration())}));
}

void TAudioViewFrame::playEnded()
{
    // An end caused by the device shows its reason; after a normal end the error text is empty and
    // the line stays.
    if (!fAudioPlayer->DeviceErrorText().isEmpty() && !fCurrentFile.isEmpty())
        showDeviceProblem(fCurrentFile);
    updatePauseCaption();
    // From the event loop, not from inside the player's report: stepping on may replace this frame.
    QMetaObject::invokeMethod(
        this, [this] { Next(); }, Qt::QueuedConnection);
}

void RegisterAudioViewer()
{
    GlobalViewers().RegisterViewers({&ZelvoViewerClass<TZelvoAudioViewer>()});
}
