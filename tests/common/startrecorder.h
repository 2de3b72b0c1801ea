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
    bool ownSource = false;
    bool ownDestination = false;
};

// Stands in for the operations engine: records every request, answers as told and releases the
// folders handed over, as the engine does.
class TStartRecorder
{
public:
    TStartRecorder()
    {
        SetStartOperationsHook([this](TZelvoOperationType type,
                                      TZelvoFolder *source,
                                      TZelvoFolder *destination,
                                      const QString &sourceText,
                                      IZelvoFileContainer *container,
                                      bool ownSource,
                                      bool ownDestination) {
            TStartRequest request;
            request.type = type;
            for (int i = 0; source && i < source->Count(); ++i) {
                request.sources.append(source->GetFiles(i)->ZelvoPath());
                request.sourceClasses.append(source->GetFiles(i)->ClassName());
            }
            request.destination = destination && destination->Folder()
                                      ? destination->Folder()->ZelvoPath()
                                      : QString();
            request.sourceText = sourceText;
            request.container = container;
            request.ownSource = ownSource;
            request.ownDestination = ownDestination;
            requests.append(request);
            if (ownSource && source)
                source->Release();
            if (ownDestination && destination && destination != source)
                destination->Release();
            return answer;
        });
    }
    ~TStartRecorder() { SetStartOperationsHook({}); }
    TStartRecorder(const TStartRecorder &) = delete;
    TStartRecorder &operator=(const TStartRecorder &) = delete;

    QList<TStartRequest> requests;
    TStartOperationResult answer = sorOK;
};
