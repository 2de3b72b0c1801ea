#pragma once

#include <QStringList>

#include <memory>

class TZelvoFile;

// One item to rebuild by a TZelvoReadFilesThread: whom it belongs to, its stored settings node as
// XML text and, once rebuilt, the item until the receiver takes it.
class TZelvoReadFile
{
public:
    TZelvoReadFile(void *owner, const QStringList &xml);
    ~TZelvoReadFile();

    // Whatever the caller wants the item delivered to; never dereferenced here.
    void *Owner() const { return fOwner; }
    const QStringList &XML() const { return fXML; }
    // The rebuilt item (the caller owns it), or null when none was rebuilt or it was taken.
    std::unique_ptr<TZelvoFile> ExtractFile();

private:
    friend class TZelvoReadFilesThread;

    void *fOwner;
    QStringList fXML;
    std::unique_ptr<TZelvoFile> fZelvoFile;
};
