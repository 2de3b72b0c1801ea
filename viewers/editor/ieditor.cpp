#include "viewers/editor/ieditor.h"

#include "viewers/editor/teditorhandlerform.h"

TEditorPageNotifier &TEditorPageNotifier::Instance()
{
    static TEditorPageNotifier notifier;
    return notifier;
}

IEditor *ActiveEditorPage()
{
    TEditorHandlerForm *window = TEditorHandlerForm::Instance();
    return window ? window->ActiveEditor() : nullptr;
}
