#pragma once

#include "platform/leftovers.h"

#include <QList>
#include <QString>

#include <functional>

// What the listing of a disk folder finds that a killed run of the program left there
// (platform/leftovers.h). Each entry is told once per run of the program to whoever shows it
// (the question is asked above this layer); a leftover of a process that still runs is not told.
using TLeftoversFoundHook
    = std::function<void(const QByteArray &folder, const QList<Platform::Leftover> &leftovers)>;
// Called on the listing's thread.
void SetLeftoversFoundHook(TLeftoversFoundHook hook);

// From a listing, any thread: the names of folder that Platform::MayBeLeftover took.
void ReportLeftovers(const QByteArray &folder, const QList<QByteArray> &names);
// Tells the entries again (a test's fresh start).
void ForgetReportedLeftovers();

// The line that tells the user what one leftover is and where it came from.
QString DescribeLeftover(const Platform::Leftover &leftover);
// The question: the folder, a line per leftover, what each answer does.
QString LeftoversMessage(const QByteArray &folder, const QList<Platform::Leftover> &leftovers);
