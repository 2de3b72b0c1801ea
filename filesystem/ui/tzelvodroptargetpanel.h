#pragma once

#include "filesystem/ui/tzelvodroptargetcustompanel.h"

#include <functional>

// The drop-target panel that passes every drop on to a handler (the console tool uses it).
class TZelvoDropTargetPanel : public TZelvoDropTargetCustomPanel
{
    Q_OBJECT

public:
    // Sender is the panel; files are valid only during the call; point in screen coordinates.
    using TOnDropFiles = std::function<void(
        QObject *sender, TZelvoFolder *files, const QPoint &point, TCommonDropEffect effects)>;

    explicit TZelvoDropTargetPanel(QWidget *parent = nullptr);
    ~TZelvoDropTargetPanel() override;

    TOnDropFiles OnDropFiles() const { return fOnDropFiles; }
    void SetOnDropFiles(TOnDropFiles value) { fOnDropFiles = std::move(value); }

protected:
    void DropFiles(TZelvoFolder *files, const QPoint &point, TCommonDropEffect effect) override;

private:
    TOnDropFiles fOnDropFiles;
};
