#include "mainwindow/tools/tzelvoquickviewtool.h"

#include "controls/taerobutton.h"
#include "controls/taeropanel.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolder.h"
#include "foundation/dpiscaling.h"
#include "foundation/languages.h"
#include "foundation/tmainthreadcallqueue.h"
#include "foundation/ttreefilernode.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvopanel.h"
#include "panel/tzelvopanels.h"
#include "tools/ttoolframechrome.h"
#include "viewers/itemfetch.h"
#include "viewers/tzelvoviewer.h"
#include "viewers/tzelvoviewers.h"

#include <QDebug>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <thread>

namespace {

constexpr int kTextCaption = 40936;

std::atomic<int> &pendingFetches()
{
    static std::atomic<int> count{0};
    return count;
}

QString captionFor(const QString &name)
{
    return FormatLangText(GetLangText(kTextCaption), {name});
}

} // namespace

// ---- TZelvoQuickViewFrameFrame

TZelvoQuickViewFrameFrame::TZelvoQuickViewFrameFrame(TZelvoQuickViewTool *tool, QWidget *parent)
    : QWidget(parent)
    , fTool(tool)
{
    setObjectName(QStringLiteral("ZelvoQuickViewFrame"));
    resize(ScaleForDpi(400), ScaleForDpi(200));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    fChrome = new TToolFrameChrome(alTop, QStringLiteral("Search"), 2, this);
    layout->addWidget(fChrome);
    fMessage = new QLabel(fChrome->Body());
    fMessage->setObjectName(QStringLiteral("Message"));
    fMessage->setAlignment(Qt::AlignCenter);
    fMessage->setWordWrap(true);
    fMessage->hide();
    fChrome->BodyLayout()->addWidget(fMessage);
    fChrome->Header()->SetCaption(captionFor(QStringLiteral("None")));
}

TZelvoQuickViewFrameFrame::~TZelvoQuickViewFrameFrame()
{
    SetViewer(nullptr);
}

void TZelvoQuickViewFrameFrame::SetFrame(QWidget *value)
{
    if (fFrame == value)
        return;
    if (fFrame) {
        QWidget *old = fFrame;
        fFrame = nullptr;
        if (fViewer)
            fViewer->Close(old);
        else
            delete old;
    }
    fFrame = value;
    if (!fFrame)
        return;
    fMessage->hide();
    fFrame->setParent(fChrome->Body());
    fChrome->BodyLayout()->addWidget(fFrame);
    keepFocusAway(fFrame);
    fFrame->show();
}

void TZelvoQuickViewFrameFrame::keepFocusAway(QWidget *frame)
{
    // A click gives the viewer the keyboard; showing it does not.
    const QList<QWidget *> children = frame->findChildren<QWidget *>();
    for (QWidget *widget : children) {
        if (widget->focusPolicy() & Qt::TabFocus)
            widget->setFocusPolicy(Qt::ClickFocus);
        widget->installEventFilter(this);
    }
    if (frame->focusPolicy() & Qt::TabFocus)
        frame->setFocusPolicy(Qt::ClickFocus);
    frame->installEventFilter(this);
}

bool TZelvoQuickViewFrameFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && fTool) {
        fTool->Host()->FocusListView();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TZelvoQuickViewFrameFrame::SetViewer(std::unique_ptr<TZelvoViewer> value)
{
    setUpdatesEnabled(false);
    QWidget *newFrame = nullptr;
    QString error;
    if (value) {
        fChrome->Header()->SetCaption(captionFor(TZelvoViewer::ItemCaptionName(value->Item())));
        try {
            newFrame = value->CreateViewFrame(fChrome->Body());
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
    } else {
        fChrome->Header()->SetCaption(captionFor(QStringLiteral("None")));
    }
    // The old viewer closes its own frame.
    if (fFrame) {
        QWidget *old = fFrame;
        fFrame = nullptr;
        if (fViewer)
            fViewer->Close(old);
        else
            delete old;
    }
    fViewer = std::move(value);
    if (newFrame) {
        SetFrame(newFrame);
        try {
            fViewer->Render(newFrame);
        } catch (const std::exception &e) {
            ShowMessage(QString::fromUtf8(e.what()));
        }
    } else if (!error.isEmpty()) {
        ShowMessage(error);
    } else if (fViewer && !fViewer->FailureText().isEmpty()) {
        ShowMessage(fViewer->FailureText());
    } else {
        fMessage->hide();
    }
    setUpdatesEnabled(true);
}

void TZelvoQuickViewFrameFrame::ShowMessage(const QString &text)
{
    fMessage->setText(text);
    fMessage->show();
}

QString TZelvoQuickViewFrameFrame::MessageText() const
{
    return fMessage->isVisible() ? fMessage->text() : QString();
}

// ---- TZelvoQuickViewTool

TZelvoQuickViewTool::TZelvoQuickViewTool(TZelvoToolHost *host)
    : TZelvoTool(host)
    , fGeneration(std::make_shared<std::atomic<quint64>>(0))
{
    fFrame = new TZelvoQuickViewFrameFrame(this);
    connect(fFrame->Chrome()->CloseButton(), &TAeroButton::OnClick, this, [this] {
        CloseFrame(false);
    });
    SetFrame(fFrame);
    if (host->FocusedItem)
        ItemFocused(host->FocusedItem());
}

TZelvoQuickViewTool::~TZelvoQuickViewTool()
{
    // A fetch still running drops its result.
    ++*fGeneration;
}

TZelvoToolOptions TZelvoQuickViewTool::GetZelvoToolOptions()
{
    TZelvoToolOptions options = TZelvoTool::GetZelvoToolOptions();
    options.include(wtoCanOpenAtStartup);
    return options;
}

QWidget *TZelvoQuickViewTool::GetFrame() const
{
    return fFrame.data();
}

int TZelvoQuickViewTool::PendingFetches()
{
    return pendingFetches().load();
}

void TZelvoQuickViewTool::ItemFocused(TZelvoFile *item)
{
    TZelvoTool::ItemFocused(item);
    if (!fFrame)
        return;
    TZelvoViewer *current = fFrame->Viewer();
    if (current && item && current->Item() && current->ItemZelvoPath() == item->ZelvoPath())
        return;
    const quint64 generation = ++*fGeneration;
    fFetching = false;
    TZelvoViewers &viewers = GlobalViewers();
    if (!item || !viewers.CanView(item, {vcFrame}).Contains(vcFrame)) {
        fFrame->SetViewer(nullptr);
        return;
    }
    TZelvoPanel *panel = Panel();
    TZelvoFolder *folder = panel ? panel->ListView()->Model().Folder() : nullptr;
    if (item->IsFileSystem() || !folder) {
        std::unique_ptr<TZelvoViewer> viewer;
        try {
            viewer = viewers.CreateViewer(folder, item, vcFrame);
        } catch (const std::exception &error) {
            fFrame->SetViewer(nullptr);
            fFrame->ShowMessage(QString::fromUtf8(error.what()));
            return;
        }
        showViewer(std::move(viewer), item);
        return;
    }
    // Not on the disk: the copy is fetched on a worker, and only the newest focus is shown.
    fFrame->SetViewer(nullptr);
    fFrame->Chrome()->Header()->SetCaption(captionFor(TZelvoViewer::ItemCaptionName(item)));
    fFetching = true;
    std::shared_ptr<TZelvoFolder> folderCopy(folder->Clone(true).release(), [](TZelvoFolder *f) {
        if (f)
            f->Release();
    });
    std::shared_ptr<TZelvoFile> itemCopy(item->Clone());
    auto generations = fGeneration;
    QPointer<TZelvoQuickViewTool> self(this);
    ++pendingFetches();
    std::thread([=] {
        std::unique_ptr<TZelvoViewer> viewer;
        QString error;
        if (*generations == generation) {
            try {
                viewer = GlobalViewers().CreateViewer(folderCopy.get(), itemCopy.get(), vcFrame);
                if (viewer && viewer->FileName().isEmpty())
                    error = FetchFailedText(itemCopy.get());
            } catch (const std::exception &e) {
                error = QString::fromUtf8(e.what());
            }
        }
        // The viewer is shown or dropped on the main thread.
        auto *result = viewer.release();
        const bool ran = RunInMainThread([&] {
            std::unique_ptr<TZelvoViewer> owned(result);
            if (self && *generations == generation) {
                self->fFetching = false;
                if (owned && error.isEmpty())
                    self->showViewer(std::move(owned), itemCopy.get());
                else if (self->fFrame)
                    // A fetch that failed without a reason still says so.
                    self->fFrame->ShowMessage(error.isEmpty() ? FetchFailedText(itemCopy.get())
                                                              : error);
            }
        });
        if (!ran)
            delete result;
        --pendingFetches();
    }).detach();
}

void TZelvoQuickViewTool::showViewer(std::unique_ptr<TZelvoViewer> viewer, const TZelvoFile *)
{
    if (!fFrame)
        return;
    fFrame->SetViewer(std::move(viewer));
}

void TZelvoQuickViewTool::SetColor(TColor value)
{
    TZelvoTool::SetColor(value);
    if (fFrame)
        fFrame->Chrome()->SetChromeColor(value);
}

bool TZelvoQuickViewTool::WriteToFiler(TTreeFilerNode &filer)
{
    if (!fFrame)
        return false;
    filer.WriteInteger(QStringLiteral("Height"), fFrame->height());
    return true;
}

bool TZelvoQuickViewTool::ReadFromFiler(TTreeFilerNode &filer)
{
    if (!fFrame)
        return false;
    fFrame->resize(fFrame->width(), filer.ReadInteger(QStringLiteral("Height"), fFrame->height()));
    return true;
}

bool TZelvoQuickViewTool::OpenFrame()
{
    TZelvoTool::OpenFrame();
    return true;
}

void RegisterQuickViewTool()
{
    TZelvoPanels::RegisterToolClass(ZelvoToolClass<TZelvoQuickViewTool>());
}

void UnregisterQuickViewTool()
{
    TZelvoPanels::UnregisterToolClass(ZelvoToolClass<TZelvoQuickViewTool>());
}
