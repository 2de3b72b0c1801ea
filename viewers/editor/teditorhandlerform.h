#pragma once

#include <QMainWindow>

class IEditor;

// The tabbed editor window (being built).
class TEditorHandlerForm : public QMainWindow
{
    Q_OBJECT

public:
    // The single window; null while there is none.
    static TEditorHandlerForm *Instance();

    IEditor *ActiveEditor() const;
};
