/*
 * Lets the user choose which archive types open with the program, in a list with one tick per
 * type. Each TOptionAssociation keeps its state after the first reading; on a tick the page
 * compares all rows with those states and writes just the ones that differ. A row's number is also
 * its index in fAssociations, so the two must keep the same order.
 */
#include "options/toptionpageassociations.h"

#include "foundation/fileassociations.h"
#include "foundation/languages.h"
#include "operations/zelvooperationhooks.h"
#include "options/tcheckedcombobox.h"

namespace {

// "Cannot write to %s".
constexpr int kTextCannotWrite = 40378;

} // namespace

TOptionAssociation::TOptionAssociation(const QString &extension, const QString &description)
    : fExtension(extension)
    , fDescription(description)
    , fMimeType(MimeTypeOfExtension(extension))
{}

// The first call reads the association files, and later calls answer from fState. A change made
// outside the program after that first reading is not noticed here.
bool TOptionAssociation::Enabled()
{
    if (fState < 0)
        fState = IsDefaultForMimeType(fMimeType) ? 1 : 0;
    return fState == 1;
}

bool TOptionAssociation::SetEnabled(bool value,
                                    const QStringList &entryMimeTypes,
                                    TAssociationFailure *failure)
{
    if (SetDefaultForExtension(fExtension, fMimeType, value, entryMimeTypes, failure)) {
        fState = value ? 1 : 0;
        return true;
    }
    // A failed write may leave the old or the new state behind, so it is read again, not assumed.
    // The return value tells whether the write succeeded, not which state now holds.
    fState = IsDefaultForMimeType(fMimeType) ? 1 : 0;
    return false;
}

TOptionPageAssociations::TOptionPageAssociations(TOptionsPagesMain *owner)
    : TOptionPageCheckComboxList(owner)
{
    setObjectName(QStringLiteral("AssociationsPage"));
    SetTab(QStringLiteral("Settings|x"));
    SetOrder(215);
    SetImageName(QStringLiteral("Components"));
    SetCaptionText(QStringLiteral("File associations"));
    SetInfoText(QStringLiteral("Selects which files should be associated with Zelvo"));
    const std::pair<const char *, const char *> rows[] = {{".zip", "Zip archives"},
                                                          {".7z", "7z archives"},
                                                          {".rar", "RAR archives"},
                                                          {".iso", "ISO archives"}};
    for (const auto &[extension, description] : rows)
        fAssociations.push_back(std::make_unique<TOptionAssociation>(QLatin1String(extension),
                                                                     QLatin1String(description)));
}

TOptionPageAssociations::~TOptionPageAssociations() = default;

void TOptionPageAssociations::CreateControls()
{
    TOptionPageCheckComboxList::CreateControls();
    for (std::size_t i = 0; i < fAssociations.size(); ++i) {
        fCheckListBox->AddEntry(fAssociations[i]->Description(), int(i));
        // The tick comes from the kept state, so if setting it leads to ListChanged, this row
        // already matches and nothing is written.
        fCheckListBox->SetChecked(int(i), fAssociations[i]->Enabled());
    }
    fCheckListBox->setMaxVisibleItems(fCheckListBox->EntryCount());
}

QString TOptionPageAssociations::GetSearchText()
{
    QString text = TOptionPageCheckComboxList::GetSearchText();
    if (fCheckListBox) {
        for (int i = 0; i < fCheckListBox->EntryCount(); ++i)
            text += fCheckListBox->EntryText(i);
    }
    return text;
}

// Only the rows whose tick differs from their state touch the files. Nothing is reported to the
// dialog: the settings tree holds none of this.
void TOptionPageAssociations::ListChanged()
{
    // The types of all rows go along with each write, not just the changed one. An extension
    // without a known type adds nothing.
    QStringList mimeTypes;
    for (const auto &association : fAssociations) {
        if (!association->MimeType().isEmpty())
            mimeTypes << association->MimeType();
    }
    for (int i = 0; i < fCheckListBox->EntryCount(); ++i) {
        TOptionAssociation &association = *fAssociations[std::size_t(i)];
        const bool wanted = fCheckListBox->Checked(i);
        if (wanted == association.Enabled())
            continue;
        TAssociationFailure failure;
        if (association.SetEnabled(wanted, mimeTypes, &failure))
            continue;
        // Puts the tick back to what the files say, before the message opens, so the list is
        // already right behind it. Tick and state now agree, so a further ListChanged passes over
        // this row and does not try again.
        fCheckListBox->SetChecked(i, association.Enabled());
        QString message = FormatLangArg(GetLangText(kTextCannotWrite), failure.File);
        if (!failure.Reason.isEmpty())
            message += QStringLiteral(": ") + failure.Reason;
        MessageDlgViaHook(message, TMsgDlgType::mtError, {mbOK}, 0);
    }
}
