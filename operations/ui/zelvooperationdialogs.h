#pragma once

// Gives the engines below their dialogs: the operations engine's message, check-box, input, file
// and confirmation dialogs, and the questions that storages ask on the main thread. Called once
// when the program registers its modules (after the application object is made).
//
// Once the application's main loop has ended (aboutToQuit), and while the application object
// goes, no dialog is shown any more: every question gets the answer of a question nobody can
// answer (mrCancel, crAbort, false), so that operations aborted at the end never wait for one. A
// message box that the quitting application closes unanswered answers mrCancel.
void RegisterOperationDialogs();
// Takes them back (module clean-up).
void UnregisterOperationDialogs();
