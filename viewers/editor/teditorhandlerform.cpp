#include "viewers/editor/teditorhandlerform.h"

TEditorHandlerForm *TEditorHandlerForm::Instance()
{
    return nullptr;
}

IEditor *TEditorHandlerForm::ActiveEditor() const
{
    return nullptr;
}
