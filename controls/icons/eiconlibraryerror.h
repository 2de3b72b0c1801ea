#pragma once

#include <QString>

#include <stdexcept>

// A failure that reaches the caller of TIconLibrary::LoadFromFile: the file cannot be opened, or a
// 32-bit library names an icon image it does not hold. The library stays as it was.
class EIconLibraryError : public std::runtime_error
{
public:
    explicit EIconLibraryError(const QString &message)
        : std::runtime_error(message.toStdString())
    {}
    QString message() const { return QString::fromStdString(what()); }
};
