#pragma once

#include <QString>

#include <memory>
#include <vector>

class TAdvancedIcon;

// Names with their icons, kept sorted by name without regard to letter case, so that a lookup is a
// search by bisection. The list owns the icons. A name already present is not added again (the
// new icon is dropped).
class TIconList
{
public:
    TIconList();
    ~TIconList();

    TIconList(const TIconList &) = delete;
    TIconList &operator=(const TIconList &) = delete;

    int Count() const { return int(fItems.size()); }
    QString Names(int index) const { return fItems.at(size_t(index)).name; }
    TAdvancedIcon *GetIcon(int index) const { return fItems.at(size_t(index)).icon.get(); }

    // The index of the name (any letter case), or -1.
    int IndexOf(const QString &name) const;
    // Adds the name with its icon in sorted place and returns its index; for a name already
    // present, the index of that entry.
    int AddObject(const QString &name, std::unique_ptr<TAdvancedIcon> icon);
    void Clear();
    void Swap(TIconList &other) noexcept { fItems.swap(other.fItems); }

private:
    struct Entry
    {
        QString name;
        std::unique_ptr<TAdvancedIcon> icon;
    };
    // The first entry whose name is not below the name.
    std::vector<Entry>::const_iterator lowerBound(const QString &name) const;

    std::vector<Entry> fItems;
};
