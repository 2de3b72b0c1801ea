#pragma once

#include <QString>

#include <memory>
#include <utility>
#include <vector>

class TAdvancedIcon;

// Reads one icon library file into named icons. Execute answers whether the file was read; on
// false it holds no icons and LastError tells why. The library takes the icons afterwards.
class TICLReader
{
public:
    using TNamedIcons = std::vector<std::pair<QString, std::unique_ptr<TAdvancedIcon>>>;

    explicit TICLReader(const QString &fileName);
    virtual ~TICLReader();

    TICLReader(const TICLReader &) = delete;
    TICLReader &operator=(const TICLReader &) = delete;

    virtual bool Execute() = 0;

    // The icons read, in the order read, with their names.
    TNamedIcons TakeIcons() { return std::move(fIcons); }
    QString LastError() const { return fLastError; }

protected:
    QString fFilename;
    TNamedIcons fIcons;
    QString fLastError;
};
