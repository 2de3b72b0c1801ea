/*
 * Builds the widget around the console and places its parts by hand, without a Qt layout: each
 * resize runs layoutControls. The tool is set after construction through SetTool, so code that
 * reaches it tests fTool first. The first show queues the start of the shell, which the tool then
 * carries out. Files dropped on the panel become quoted words at the console's caret, and the
 * caption is rebuilt from the kept folder name whenever that name or the language changes.
 */
#include "tools/console/tzelvoconsoletoolframe.h"

#include "controls/aeropaint.h"
#include "controls/icons/tzelvoiconlibrary.h"
#include "controls/taerobutton.h"
#include "controls/taeropanel.h"
#include "controls/ttoolsplitter.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/ui/tzelvodroptargetpanel.h"
#include "foundation/dpiscaling.h"
#include "foundation/languages.h"
#include "tools/console/tconsole.h"
#include "tools/console/tzelvoconsole.h"

#include <QApplication>
#include <QLayout>

namespace zelvoconsoletoolframe {

constexpr int kConsoleCaption = 40018;
constexpr int kConsoleInFolderCaption = 40518;
// The starting size before DPI scaling; a height the tool has stored replaces this one when its
// settings are read.
constexpr int kDesignWidth = 451;
constexpr int kDesignHeight = 263;

} // namespace zelvoconsoletoolframe

using namespace zelvoconsoletoolframe;

TZelvoConsoleToolFrame::TZelvoConsoleToolFrame(QWidget *owner)
    : QWidget(owner)
{
    setObjectName(QStringLiteral("ZelvoConsoleToolFrame"));
    setFont(QApplication::font());
    TZelvoIconLibrary *icons = GlobalIconLibrary();

    fSplitter = new TToolSplitter(this);
    fSplitter->setObjectName(QStringLiteral("Splitter"));
    fSplitter->SetAlign(alTop);
    // 22 for the header and 30 more, 52 before scaling, leave a strip below the header when the
    // frame is dragged small.
    fSplitter->SetMinSize(ScaleForDpi(HeaderHeight + 30));
    fSplitter->SetResizeStyle(rsUpdate);
    connect(fSplitter, &TWinSplitter::OnMoved, this, [this] {
        // The panel docks by height: it lays out again with the new one.
        if (parentWidget() && parentWidget()->layout())
            parentWidget()->layout()->invalidate();
    });

    fHeader = new TAeroPanel(this);
    fHeader->setObjectName(QStringLiteral("Header"));
    fHeader->SetAeroStyle(asGlass);
    fHeader->SetAlignment(taLeftJustify);
    fHeader->SetImageLeft(3);
    // The icon library or its list may be missing; the header and the button then go without an
    // image.
    if (icons && icons->SmallImageList()) {
        fHeader->SetImages(icons->SmallImageList());
        fHeader->SetImageIndex(icons->GetImageListIndex(QStringLiteral("Console")));
    }

    fCloseButton = new TAeroButton(fHeader);
    fCloseButton->setObjectName(QStringLiteral("CloseButton"));
    fCloseButton->SetUseParent(true);
    if (icons && icons->SmallImageList()) {
        fCloseButton->SetImages(icons->SmallImageList());
        fCloseButton->SetImageIndex(icons->CloseWindowImageIndex());
    }
    connect(fCloseButton, &TAeroButton::OnClick, this, [this] {
        if (fTool)
            fTool->CloseFrame(false);
    });

    fDropTargetPanel = new TZelvoDropTargetPanel(this);
    fDropTargetPanel->setObjectName(QStringLiteral("DropTargetPanel"));
    fDropTargetPanel->setFocusPolicy(Qt::NoFocus);
    fDropTargetPanel->SetOnDropFiles(
        [this](QObject *, TZelvoFolder *files, const QPoint &, TCommonDropEffect) {
            dropFiles(files);
        });

    fConsole = new TConsole(fDropTargetPanel);
    fConsole->setFrameShape(QFrame::NoFrame);
    setFocusProxy(fConsole);

    // layoutControls uses all the child widgets without testing them, so they have to exist before
    // a resize event can arrive.
    resize(ScaleForDpi(kDesignWidth), ScaleForDpi(kDesignHeight));
    Translate();
    RegisterTranslatable(this, true);
}

TZelvoConsoleToolFrame::~TZelvoConsoleToolFrame()
{
    // Undoes the registration made at the end of the constructor, so that no language change calls
    // Translate on a destroyed frame.
    UnregisterTranslatable(this);
}

void TZelvoConsoleToolFrame::SetFolderName(const QString &name)
{
    fFolderName = name;
    Translate();
}

void TZelvoConsoleToolFrame::SetBarColor(TColor color)
{
    fHeader->SetColor(color);
    // The header takes the TColor as it is; the splitter wants a QColor, built here from the three
    // channels.
    const TColor rgb = ColorToRGB(color);
    fSplitter->SetColor(QColor(ColorRed(rgb), ColorGreen(rgb), ColorBlue(rgb)));
}

void TZelvoConsoleToolFrame::Translate()
{
    fHeader->SetCaption(fFolderName.isEmpty()
                            ? GetLangText(kConsoleCaption)
                            : FormatLangArg(GetLangText(kConsoleInFolderCaption), fFolderName));
}

void TZelvoConsoleToolFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutControls();
}

// Unscaled, the splitter covers 0 to 4 and the header 4 to 26, so the default height of 263 leaves
// 237 for the console. The button sits (22 - 20) / 2 = 1 from the header's top and 1 from its
// right edge. In a frame lower than 26 the console's height is held at 0.
void TZelvoConsoleToolFrame::layoutControls()
{
    const int splitter = ScaleForDpi(SplitterHeight);
    const int header = ScaleForDpi(HeaderHeight);
    const int button = ScaleForDpi(CloseButtonSize);
    fSplitter->setGeometry(0, 0, width(), splitter);
    fHeader->setGeometry(0, splitter, width(), header);
    fCloseButton->setGeometry(width() - button - 1, (header - button) / 2, button, button);
    fDropTargetPanel->setGeometry(
        0, splitter + header, width(), qMax(0, height() - splitter - header));
    fConsole->setGeometry(fDropTargetPanel->rect());
}

void TZelvoConsoleToolFrame::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A show event comes at every showing; the flag keeps a frame that was hidden and shown again
    // from queuing a second start.
    if (fStartQueued)
        return;
    fStartQueued = true;
    // After the placing that showed the frame, so the shell starts in the panel's folder.
    QPointer<TZelvoConsoleToolFrame> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            // This runs later from the event loop, when the tool may have begun to close.
            if (self && self->fTool && !self->fTool->IsClosing())
                self->fTool->StartShell();
        },
        Qt::QueuedConnection);
}

void TZelvoConsoleToolFrame::dropFiles(TZelvoFolder *files)
{
    if (!files)
        return;
    QStringList names;
    // Each name is quoted by itself before the joining, so a name with a blank stays one word for
    // the shell. No Return is added: the names just stand on the line.
    for (int i = 0; i < files->Count(); ++i)
        if (const TZelvoFile *item = files->GetFiles(i))
            names.append(TConsole::QuoteWord(item->GetName()));
    if (names.isEmpty())
        return;
    fConsole->InsertAtCaret(names.join(u' '));
    fConsole->setFocus(Qt::OtherFocusReason);
}
