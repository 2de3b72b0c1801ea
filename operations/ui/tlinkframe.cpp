/*
 * Offers one check box and reports it as a choice that counts only while the box is enabled, so
 * SetFolders can overrule a check mark without erasing it.
 */
#include "operations/ui/tlinkframe.h"

#include "foundation/languages.h"

#include <QCheckBox>
#include <QVBoxLayout>

TLinkFrame::TLinkFrame(QWidget *parent)
    : TOperationOptionsFrame(parent)
{
    resize(439, 30);
    cbSymLink = new QCheckBox(this);
    cbSymLink->setObjectName(QStringLiteral("cbSymLink"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->addWidget(cbSymLink);
    // Registered last, because Translate writes to cbSymLink and the box has to exist by then.
    RegisterTranslatable(this, true);
}

TLinkFrame::~TLinkFrame()
{
    UnregisterTranslatable(this);
}

void TLinkFrame::SetFolders(bool sourceIsFileSystem, bool destinationIsFileSystem)
{
    // One folder outside the file system is enough to disable the box.
    cbSymLink->setEnabled(sourceIsFileSystem && destinationIsFileSystem);
}

bool TLinkFrame::CreateSymLink() const
{
    return cbSymLink->isEnabled() && cbSymLink->isChecked();
}

void TLinkFrame::SetCreateSymLink(bool value)
{
    cbSymLink->setChecked(value);
}

void TLinkFrame::Translate()
{
    // Fixed texts, not from the language table.
    setToolTip(QStringLiteral("Link options"));
    cbSymLink->setText(QStringLiteral("Create symbolic link (instead of a .desktop link file)"));
}
