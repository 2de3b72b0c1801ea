#pragma once

#include "filesystem/izelvofilecontainer.h"
#include "filesystem/operationstarter.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolder.h"

#include <QList>
#include <QString>
#include <QStringList>

// One request that reached the operations engine.
struct TStartRequest
{
    TZelvoOperationType type = otCopy;
    QStringList sources;       // unified paths of the source items
    QStringList sourceClasses; // their class names
    QString destination;       // unified path of the destination's folder item
    QString sourceText;
    IZelvoFileContainer *container = nullptr;
};

// Stands in for the operations engine: records every request and answers as told.
class TStartRecorder
{
public:
    TStartRecorder()
    {
        SetStartOperationsHook([this](TOperationRequest started) {
            TStartRequest request;
            request.type = started.operationType;
            const TZelvoFolder *source = started.source.get();
            for (int i = 0; source && i < source->Count(); ++i) {
                request.sources.append(source->GetFiles(i)->ZelvoPath());
                request.sourceClasses.append(source->GetFiles(i)->ClassName());
            }
            const TZelvoFolder *destination = started.destination.get();
            request.destination = destination && destination->Folder()
                                      ? destination->Folder()->ZelvoPath()
                                      : QString();
            request.sourceText = started.sourceFolderText;
            request.container = started.Container();
            requests.append(request);
            return answer;
        });
    }
    ~TStartRecorder() { SetStartOperationsHook({}); }
    TStartRecorder(const TStartRecorder &) = delete;
    TStartRecorder &operator=(const TStartRecorder &) = delete;

    QList<TStartRequest> requests;
    TStartOperationResult answer = sorOK;
};
