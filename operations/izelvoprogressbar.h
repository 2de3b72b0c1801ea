#pragma once

#include <QStringList>

#include <functional>

class IZelvoFileContainer;
class QObject;
class TZelvoFile;
class TZelvoProcess;
struct TZelvoProgressInfo;

// Where a progress bar plugs into a process. The bars live in the user interface; a process with a
// view to report to asks the handler's bar factory for one. While the process lives the bar copies
// TZelvoProcess::ProgressInfo on its timer, reports its speed back (SetTransferSpeed) and passes
// its button clicks to TZelvoProcess::ProcessButtonClick. The bar belongs to the bars' collection,
// never to the process. Main thread only.
class IZelvoProgressBar
{
public:
    virtual ~IZelvoProgressBar() = default;

    // The process is going: the bar keeps the last record, the items to show on a click and the
    // log, and takes its post-process display; its clicks go to the handler's post-button handler.
    virtual void ProcessDetached(const TZelvoProgressInfo &finalState,
                                 const TZelvoFile *finishInfoFile,
                                 const TZelvoFile *finishInfoFolder,
                                 IZelvoFileContainer *container,
                                 const QStringList &log)
        = 0;
    // The close button of a finished or aborted process: the bar closes.
    virtual void CloseBar() = 0;
};

// Makes the bar of process under parentControl (the view's parent control); null for none.
using TZelvoProgressBarFactory
    = std::function<IZelvoProgressBar *(TZelvoProcess *process, QObject *parentControl)>;
