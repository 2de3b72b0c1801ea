#include "viewers/itemfetch.h"

#include "filesystem/tzelvofile.h"
#include "foundation/languages.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>

namespace {

// How long a transfer runs before the box with Cancel shows.
constexpr int kBoxDelayMs = 500;

std::atomic<int> gPendingTransfers{0};

// What the worker and the waiting main thread share; the worker keeps it alive after a cancel.
struct TTransferState
{
    std::unique_ptr<TZelvoFile> Clone;
    bool Success = false;
    // Set on the main thread when the worker's end has been seen there.
    bool Finished = false;
};

} // namespace

int PendingItemTransfers()
{
    return gPendingTransfers.load();
}

TItemTransferResult RunItemTransfer(const TZelvoFile *item,
                                    std::function<bool(TZelvoFile &clone)> job,
                                    std::unique_ptr<TZelvoFile> *clone,
                                    QWidget *owner)
{
    if (!item)
        return TItemTransferResult::Failed;
    auto state = std::make_shared<TTransferState>();
    state->Clone = item->Clone();
    // A worker of its own (the slide show's loader) waits for the transfer itself: no box there.
    if (QThread::currentThread() != qApp->thread()) {
        if (!job(*state->Clone))
            return TItemTransferResult::Failed;
        if (clone)
            *clone = std::move(state->Clone);
        return TItemTransferResult::Done;
    }

    QEventLoop loop;
    QPointer<QDialog> box;
    // The waiting side: the worker's end is posted to it on the main thread; gone with this call.
    QObject receiver;

    QThread *worker = QThread::create([state, job = std::move(job)] {
        bool success = false;
        try {
            success = job(*state->Clone);
        } catch (...) {
            qWarning("An item transfer failed with an exception");
        }
        state->Success = success;
    });
    ++gPendingTransfers;
    QObject::connect(worker, &QThread::finished, worker, [worker] {
        --gPendingTransfers;
        worker->deleteLater();
    });
    QObject::connect(worker, &QThread::finished, &receiver, [state, &loop, &box] {
        state->Finished = true;
        loop.quit();
        if (box)
            box->accept();
    });
    worker->start();

    // Until the box shows, input waits: a second command cannot start while this one runs.
    QTimer boxTimer;
    boxTimer.setSingleShot(true);
    QObject::connect(&boxTimer, &QTimer::timeout, &loop, &QEventLoop::quit);
    boxTimer.start(kBoxDelayMs);
    loop.exec(QEventLoop::ExcludeUserInputEvents);

    bool cancelled = false;
    if (!state->Finished) {
        QDialog dialog(owner ? owner->window() : QApplication::activeWindow());
        box = &dialog;
        dialog.setObjectName(QStringLiteral("ItemTransferBox"));
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.setWindowTitle(QStringLiteral("Zelvo"));
        auto *layout = new QVBoxLayout(&dialog);
        layout->addWidget(new QLabel(item->GetName(), &dialog));
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, &dialog);
        buttons->button(QDialogButtonBox::Cancel)->setText(GetLangText(15007));
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        layout->addWidget(buttons);
        // The worker may have ended between the loop's end and here.
        if (!state->Finished)
            cancelled = dialog.exec() != QDialog::Accepted && !state->Finished;
        box = nullptr;
    }
    if (cancelled)
        return TItemTransferResult::Cancelled;
    if (!state->Success)
        return TItemTransferResult::Failed;
    if (clone)
        *clone = std::move(state->Clone);
    return TItemTransferResult::Done;
}

TItemTransferResult FetchItemFile(const TZelvoFile *item,
                                  QString &localPath,
                                  std::unique_ptr<TZelvoFile> *fetched,
                                  QWidget *owner)
{
    localPath.clear();
    if (!item)
        return TItemTransferResult::Failed;
    if (item->IsFileSystem()) {
        localPath = item->GetFileSystemPath();
        return TItemTransferResult::Done;
    }
    // The clone keeps its local copy: putting it back later goes through it.
    auto path = std::make_shared<QString>();
    std::unique_ptr<TZelvoFile> clone;
    const TItemTransferResult result = RunItemTransfer(
        item,
        [path](TZelvoFile &worker) {
            *path = worker.GetLocalFileName();
            return !path->isEmpty();
        },
        &clone,
        owner);
    if (result != TItemTransferResult::Done)
        return result;
    localPath = *path;
    if (fetched)
        *fetched = std::move(clone);
    return TItemTransferResult::Done;
}

TItemTransferResult UploadItemFile(const TZelvoFile *item, QWidget *owner)
{
    return RunItemTransfer(
        item, [](TZelvoFile &worker) { return worker.UploadFile(); }, nullptr, owner);
}

QString FetchFailedText(const TZelvoFile *item)
{
    return QStringLiteral("File cannot be loaded from %1")
        .arg(item ? item->ZelvoFolder() : QString());
}
