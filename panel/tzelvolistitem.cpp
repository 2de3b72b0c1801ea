#include "panel/tzelvolistitem.h"

#include "filesystem/tzelvofile.h"
#include "panel/tzelvolistview.h"

#include <exception>

namespace {

// Files that cannot tell their date count as changed.
bool sameDate(const TZelvoFile &a, const TZelvoFile &b)
{
    try {
        return a.GetDate() == b.GetDate();
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace

TZelvoListItem::TZelvoListItem(std::unique_ptr<TZelvoFile> file)
{
    Q_ASSERT(file);
    // The file's cached path and this one share their text; the list's index shares it too.
    fZelvoPath = file->ZelvoPath();
    SetData(file.release());
}

TZelvoListItem::~TZelvoListItem()
{
    freeFile();
}

void TZelvoListItem::freeFile()
{
    delete File();
    SetData(nullptr);
}

TZelvoFile *TZelvoListItem::ZelvoItem()
{
    TZelvoFile *file = File();
    if (!file)
        return nullptr;
    bool hidden = false;
    try {
        hidden = file->GetAttributes().contains(waHidden);
    } catch (const std::exception &) {
        // The file's name says more to the user than the class that failed.
        throw EZelvoFileException(file->GetName());
    }
    SetGhosted(hidden || !file->FileExistsFlag());
    return file;
}

bool TZelvoListItem::ReplaceFile(std::unique_ptr<TZelvoFile> file, int existsMode, bool extractIcon)
{
    if (!file)
        return false;
    if (file->ZelvoPath() != fZelvoPath)
        return false; // file goes out of scope and is freed
    if (TZelvoFile *old = File()) {
        file->SetFolderSize(old->GetFolderSize());
        // A file written since its thumbnail was made gets a new one.
        if (!sameDate(*file, *old)) {
            if (fShown)
                fShown->thumbInfo.reset();
            fThumbRequested = false;
        }
        if (extractIcon) {
            file->ExtractIcon(false, false);
        } else {
            if (old->NameSpaceLoaded())
                file->SetNameSpace(*old);
            file->SetIconState(old->IconState());
            // An icon not loaded yet stays unset, so that the new file still fetches its own.
            if (old->IconState() == icIconLoaded)
                file->SetIcon(old->Icon());
            file->SetIconOverlay(old->IconOverlay());
        }
    }
    switch (existsMode) {
    case 0:
        fItemExists = false;
        break;
    case 1:
        fItemExists = true;
        break;
    default:
        fItemExists = file->GetFileExists();
        break;
    }
    freeFile();
    SetData(file.release());
    if (auto *list = dynamic_cast<TZelvoListView *>(ListView()))
        list->UpdateSelectionSize(this);
    ResetText();
    Invalidate();
    return true;
}

bool TZelvoListItem::HasColumnText(int kind) const
{
    return fShown && kind >= 0 && kind < ColumnTextCount && (fShown->cached & (1u << kind));
}

QString TZelvoListItem::ColumnText(int kind) const
{
    return HasColumnText(kind) ? fShown->texts[size_t(kind)] : QString();
}

void TZelvoListItem::SetColumnText(int kind, const QString &text)
{
    if (kind < 0 || kind >= ColumnTextCount)
        return;
    TShownValues &values = shown();
    // A first text is what a search read from the same file without caching it: only a change
    // makes the search's kept key stale (drawing the rows a search brought up kept none).
    const quint16 bit = quint16(1u << kind);
    const bool changed = (values.cached & bit) && values.texts[size_t(kind)] != text;
    // An empty text is cached too: a column that has nothing to show is not asked again.
    values.texts[size_t(kind)] = text;
    values.cached |= bit;
    if (changed)
        ResetSearchKey();
}

void TZelvoListItem::ResetText()
{
    if (fShown && fShown->thumbInfo) {
        fShown->texts = {};
        fShown->cached = 0;
    } else {
        fShown.reset();
    }
    ResetSearchKey();
}

void TZelvoListItem::SetThumbInfo(std::unique_ptr<TThumbInfo> info)
{
    if (info || fShown)
        shown().thumbInfo = std::move(info);
}

TZelvoListItem::TShownValues &TZelvoListItem::shown()
{
    if (!fShown)
        fShown = std::make_unique<TShownValues>();
    return *fShown;
}

// A list holds a million of them: the allocator gives 112-byte blocks to items of up to 104.
static_assert(sizeof(void *) != 8 || sizeof(TZelvoListItem) <= 104);
