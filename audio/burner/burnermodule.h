#pragma once

// The burning libraries end with the program: after the operation handler has stopped every
// process, so that no job still holds a drive. Nothing starts at start-up; the libraries start on
// first use.
void FinalizeBurner();
