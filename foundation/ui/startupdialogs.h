#pragma once

#include <QString>

// Connects the start-up pieces of the core library to their windows: the question of the
// single-instance check ("MultipleInstances" = 2: lang 40816, Yes or No), the splash closer of
// WideInputQuery, and the message for problems with the settings folder and its files. Called
// once by the program after the application object exists and before CheckOtherInstance.
void RegisterStartupDialogs();

// The single-instance question: lang 40816 as a confirmation with Yes and No; the TModalResult.
int AskSwitchToOtherInstance();

// A problem with the settings folder or its files: the splash screen closes and the message shows
// as an error with OK. With ZELVO_TEST_MESSAGE_LOG set (start-up tests of the real program) the
// message is appended to that file instead, followed by a form feed line.
void ShowSettingsProblem(const QString &message);
