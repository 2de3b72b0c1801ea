#pragma once

#include "options/toptionchecklistpages.h"

#include <QString>

#include <memory>
#include <vector>

struct TAssociationFailure;

// One file type the program can open for the user: its extension (with the dot), the text shown
// for it, and whether the program is the type's default opener, read from the association files
// once and then kept. Main thread only.
class TOptionAssociation
{
public:
    TOptionAssociation(const QString &extension, const QString &description);

    QString Extension() const { return fExtension; }
    QString Description() const { return fDescription; }
    // The type shared-mime-info gives the extension.
    QString MimeType() const { return fMimeType; }

    bool Enabled();
    // Makes the program the opener or gives the type back; true when the files say so now. On
    // failure the kept state is what the files say, and failure tells which file and why.
    bool SetEnabled(bool value, const QStringList &entryMimeTypes, TAssociationFailure *failure);

private:
    QString fExtension;
    QString fDescription;
    QString fMimeType;
    int fState = -1; // -1 not read yet, 0 not the opener, 1 the opener
};

// The file types the program opens for the user: a check-box drop-down list with a row per type.
// A tick takes effect at once in the user's association files, not in the settings tree, and
// stays when the dialog closes; a change that fails is told with its file and reason, and the
// row then shows what the files say.
class TOptionPageAssociations : public TOptionPageCheckComboxList
{
    Q_OBJECT
public:
    explicit TOptionPageAssociations(TOptionsPagesMain *owner);
    ~TOptionPageAssociations() override;

    void CreateControls() override;
    QString GetSearchText() override;

    const std::vector<std::unique_ptr<TOptionAssociation>> &Associations() const
    {
        return fAssociations;
    }

protected:
    void ListChanged() override;

private:
    std::vector<std::unique_ptr<TOptionAssociation>> fAssociations;
};
