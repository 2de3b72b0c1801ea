/*
 * Builds the file model's exception, storing its text as the UTF-8 bytes that message() decodes
 * again.
 */
#include "filesystem/zelvofiletypes.h"

EZelvoFileException::EZelvoFileException(const QString &message)
    : std::runtime_error(message.toStdString())
{}

void RaiseAbstractError(const char *operationName)
{
    throw EZelvoFileException(QString::fromLatin1(operationName)
                              + QStringLiteral(" not implemented"));
}
