// What the user is told about a transfer's outcome: the message box of the main window, and
// the console program's outcome line.
#pragma once

// The text for result 0 (success), a TransferResult, or one of the codes 4, 5, 7 that the
// outcome table also names, in the chosen language; nullptr for a code that has no text.
const char* ResultMessage(int result);
