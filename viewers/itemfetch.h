#pragma once

#include <QString>

#include <functional>
#include <memory>

class QWidget;
class TZelvoFile;

// The one way viewers and editors fetch a local copy of an item that is not on the disk (or put
// it back): the transfer runs on a worker thread on a clone of the item while the main thread
// keeps handling events (windows paint, timers fire). When it has not ended after 0.5 s a box
// with Cancel shows; Cancel returns at once and the worker's result is dropped when it ends.
// A disk item needs no transfer: its own path is answered at once.
//
// Called on another thread (a loader of its own), the transfer runs there and no box shows.
// The clone is the worker's alone; the item itself is not touched by the worker.

enum class TItemTransferResult : quint8 { Done, Failed, Cancelled };

// The local path of item: its own path for a disk item, else a fetched copy. localPath is empty
// unless the answer is Done. On Done, fetched (when given) receives the worker's clone, which
// keeps the local copy: hold it as the item to put the copy back later (UploadItemFile).
TItemTransferResult FetchItemFile(const TZelvoFile *item,
                                  QString &localPath,
                                  std::unique_ptr<TZelvoFile> *fetched = nullptr,
                                  QWidget *owner = nullptr);

// Puts the local copy that item keeps (from FetchItemFile) back in the place of the item.
TItemTransferResult UploadItemFile(const TZelvoFile *item, QWidget *owner = nullptr);

// The general form: job runs on the worker with the clone and answers success. On Done, clone
// (when given) receives the worker's clone.
TItemTransferResult RunItemTransfer(const TZelvoFile *item,
                                    std::function<bool(TZelvoFile &clone)> job,
                                    std::unique_ptr<TZelvoFile> *clone = nullptr,
                                    QWidget *owner = nullptr);

// Transfers whose worker still runs (cancelled ones among them): tests wait for 0.
int PendingItemTransfers();

// "File cannot be loaded from %s" with the item's folder.
QString FetchFailedText(const TZelvoFile *item);
