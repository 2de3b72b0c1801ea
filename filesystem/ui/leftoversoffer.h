#pragma once

#include "platform/leftovers.h"

#include <QList>

class QWidget;

// The question put when a listing finds what a killed run of the program left in a folder
// (filesystem/zelvoleftovers.h): each entry named and explained, with three answers. Finish gives
// renamed entries their names and removes what is unfinished; Remove deletes everything named;
// Leave (also Enter, Esc and the close box, as it loses nothing) keeps it all, to be asked again at
// the next run. A failure is told in the program's message dialog.

// Lets listings ask (from the event loop of the main thread, whichever thread listed).
void InstallLeftoversOffer();
void RemoveLeftoversOffer();
// Asks about the leftovers of folder and carries out the answer; main thread only. The answer
// (mrYes for Finish, mrNo for Remove, else Leave).
int OfferLeftovers(const QByteArray &folder,
                   const QList<Platform::Leftover> &leftovers,
                   QWidget *parent);
