#pragma once

#include "panel/teasyitems.h"
#include "panel/teasythumbnail.h"

#include <QString>

#include <array>
#include <memory>

class TZelvoFile;

// One item of a file list: it owns its file object (kept in the item's data) and the unified
// path under which the list made it, which is its identity and the key the list's index and its
// remembered positions use. The path text is shared with the index, not copied.
//
// Column texts are cached per column kind until the file changes; the cache, and the thumbnail
// with it, is allocated when a text is first stored (a row painted), so the items of a long
// listing that never show stay small. Main thread only.
class TZelvoListItem : public TEasyItem
{
public:
    static constexpr int ColumnTextCount = 11;

    // Takes over file, which must not be null.
    explicit TZelvoListItem(std::unique_ptr<TZelvoFile> file);
    ~TZelvoListItem() override;

    // The file, and the ghosted mark brought up to date: hidden files and files that no longer
    // exist are drawn dimmed. Throws EZelvoFileException with the file's name when its
    // attributes cannot be read.
    TZelvoFile *ZelvoItem();
    // The file without touching the mark.
    TZelvoFile *File() const { return static_cast<TZelvoFile *>(Data()); }

    const QString &ZelvoPath() const { return fZelvoPath; }
    QString GetHash() const override { return fZelvoPath; }

    // Puts file in the place of the item's file, keeping what is known of the old one (its
    // folder size, and, unless extractIcon asks for a fresh icon now, its shell object and icon).
    // existsMode: 0 the item is marked as not found again, 1 as found, 2 as the file's own
    // existence test says. A file of another unified path is refused and freed: false. The
    // thumbnail stays only while the file's date is unchanged.
    bool ReplaceFile(std::unique_ptr<TZelvoFile> file, int existsMode, bool extractIcon);

    // The cached text of a column kind; HasColumnText is false until one was stored.
    bool HasColumnText(int kind) const;
    QString ColumnText(int kind) const;
    void SetColumnText(int kind, const QString &text);
    // Empties every cached column text.
    void ResetText();

    // The mark of the list's refresh: found again in the latest listing.
    bool ItemExists() const { return fItemExists; }
    void SetItemExists(bool value) { fItemExists = value; }
    // An icon request was queued for the item.
    bool Handled() const { return fHandled; }
    void SetHandled(bool value) { fHandled = value; }
    // The item's thumbnail, none until one was made; a thumbnail request was queued.
    const TThumbInfo *ThumbInfo() const { return fShown ? fShown->thumbInfo.get() : nullptr; }
    void SetThumbInfo(std::unique_ptr<TThumbInfo> info);
    bool ThumbRequested() const { return fThumbRequested; }
    void SetThumbRequested(bool value) { fThumbRequested = value; }

private:
    void freeFile();

    // What only an item that was shown holds: its column texts and its thumbnail.
    struct TShownValues
    {
        std::array<QString, ColumnTextCount> texts;
        // Bit n: the text of kind n is cached (it may be empty).
        quint16 cached = 0;
        std::unique_ptr<TThumbInfo> thumbInfo;
    };
    TShownValues &shown();

    // First: they fill the end of the base's last word, and a million items need 16 bytes less
    // each from the allocator.
    bool fItemExists = false;
    bool fHandled = false;
    bool fThumbRequested = false;
    QString fZelvoPath;
    std::unique_ptr<TShownValues> fShown;
};
