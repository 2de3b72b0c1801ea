#pragma once

#include <QString>
#include <QStringList>

// The system's print service through its command-line clients (lp and lpstat of CUPS): the
// printers it knows, and a file handed to one of them. The service itself types and converts
// what it is given (PDF, PostScript, text, pictures); what it cannot take, it refuses with its
// reason. Each call runs a client and waits for it, up to half a minute against a scheduler that
// does not answer. Main thread or any other.
namespace Platform {

struct PrinterList
{
    QStringList Printers;   // the destinations, in the service's order
    QString DefaultPrinter; // empty: none is set
    QString Error;          // the service's reason when it could not be asked
};

// Whether the clients are there at all.
bool PrintServiceInstalled();

PrinterList ListPrinters();

// Queues the file at path on printer under the title; empty when queued, else the reason.
QString PrintFile(const QString &printer, const QString &path, const QString &title);

// The folder the clients are run from; empty (the default) looks them up on PATH. Tests point it
// at a folder without them.
void SetPrintClientFolder(const QString &folder);

} // namespace Platform
