#pragma once

#include <QString>

#include <stdexcept>

// Ends the read of an icon library file that is not laid out as expected. A reader catches it
// itself: it never leaves the reader's Execute.
class EICLReadError : public std::runtime_error
{
public:
    explicit EICLReadError(const QString &message)
        : std::runtime_error(message.toStdString())
    {}
    QString message() const { return QString::fromStdString(what()); }
};
