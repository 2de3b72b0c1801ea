#pragma once

#include "panel/ttabeditorform.h"

#include <QString>

#include <memory>

class TZelvoFile;

// The link editor: name and target (a file or a folder) of a project tab's link button. Main
// thread only.
class TTabLinkEditorForm : public TCustomTabEditorForm
{
    Q_OBJECT

public:
    explicit TTabLinkEditorForm(QWidget *owner = nullptr);

    void Translate() override;

    // Shows caption and target (null: none), runs modally and on OK gives back the target chosen
    // (a new item, when CanEditItem) and then the typed caption (when CanEditCaption), so that a
    // typed name wins over the target's. Both stay unchanged unless OK. True on OK.
    bool Execute(QString &caption, std::unique_ptr<TZelvoFile> &target);
    // The two halves of Execute.
    void Load(const QString &caption, const TZelvoFile *target);
    void Apply(QString &caption, std::unique_ptr<TZelvoFile> &target) const;

protected:
    bool Usable(const TZelvoFile &item) const override;
};
