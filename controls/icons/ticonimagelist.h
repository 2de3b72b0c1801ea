#pragma once

#include <memory>
#include <vector>

class TIconImage;

// The images of one icon, in file order; the list owns them.
class TIconImageList
{
public:
    TIconImageList();
    ~TIconImageList();

    TIconImageList(const TIconImageList &) = delete;
    TIconImageList &operator=(const TIconImageList &) = delete;

    int Count() const { return int(fItems.size()); }
    TIconImage *Items(int index) const { return fItems.at(size_t(index)).get(); }
    void Add(std::unique_ptr<TIconImage> image);
    void Clear();

private:
    std::vector<std::unique_ptr<TIconImage>> fItems;
};
