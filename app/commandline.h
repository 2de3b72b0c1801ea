#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The program's command line, checked before anything starts. Accepted: files and folders to open
// (anything that does not begin with "-", so every absolute path), "/lang:" with a language code,
// "/ELEVATE" with the two panel folders, Qt's own options ("-platform xcb", "-style=Fusion", ...),
// "--help" and "--version". Any other word that begins with "-" is refused.
struct TCommandLineCheck
{
    enum Action { Run, Help, Version, Refuse };
    Action action = Run;
    QString option; // the refused option
};

// args: the program's parameters without the program itself.
TCommandLineCheck CheckCommandLine(const QStringList &args);

// The accepted forms, one per line, each beginning with the program's name.
QString CommandLineUsage(const QString &program);

// Checks argv before the application object exists (so "--help" works without a display): prints
// the help or the version to stdout, or a refused option with the accepted forms to stderr, and
// returns the exit status then (0, or 2 for a refused option); nothing when the program starts.
std::optional<int> HandleCommandLine(int argc, char **argv);
