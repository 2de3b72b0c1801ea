#pragma once

#include "foundation/itranslatable.h"
#include "operations/ui/toperationoptionsframe.h"

class QCheckBox;

// The link operation's one choice: a symbolic link, or a freedesktop link file ("name.desktop",
// Type=Link) that any desktop opens as its target. A symbolic link needs the file system on both
// sides, so the box is usable only then; otherwise a link file is made. Main thread only.
class TLinkFrame : public TOperationOptionsFrame, public ITranslatable
{
    Q_OBJECT

public:
    explicit TLinkFrame(QWidget *parent = nullptr);
    ~TLinkFrame() override;

    // Enables the box exactly when source and destination are file-system folders; a disabled box
    // reads as unchecked, so the caller gets a link file.
    void SetFolders(bool sourceIsFileSystem, bool destinationIsFileSystem);
    // Whether a symbolic link is to be made.
    bool CreateSymLink() const;
    void SetCreateSymLink(bool value);

    void Translate() override;

    QCheckBox *SymLinkBox() const { return cbSymLink; }

private:
    QCheckBox *cbSymLink = nullptr;
};
