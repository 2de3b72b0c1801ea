#pragma once

// Connects the start-up pieces of the core library to their windows: the question of the
// single-instance check ("MultipleInstances" = 2: lang 40816, Yes or No) and the splash closer
// of WideInputQuery. Called once by the program after the application object exists and before
// CheckOtherInstance.
void RegisterStartupDialogs();

// The single-instance question: lang 40816 as a confirmation with Yes and No; the TModalResult.
int AskSwitchToOtherInstance();
