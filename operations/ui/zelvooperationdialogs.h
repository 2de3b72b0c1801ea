#pragma once

// Gives the engines below their dialogs: the operations engine's message, check-box, input, file
// and confirmation dialogs, and the questions that storages ask on the main thread. Called once
// when the program registers its modules.
void RegisterOperationDialogs();
// Takes them back (module clean-up).
void UnregisterOperationDialogs();
