// The console program's own texts, in the language languageIndex chose.
#pragma once

#include <string>

// The main window's message-box text for a TransferResult, as one line; empty for results that
// have no text.
std::string OutcomeText(int result);

// Joins a multi-line box text into one line: line breaks become single blanks, none at the end.
std::string OneLine(const char* text);

const char* AutoscanText();        // the search begins
const char* AutoscanFailsText();   // no instrument answered
const char* AutoscanFoundText();   // followed by the port line
const char* StoppingText();        // after the first Ctrl-C
const char* StoppedWarningText();  // the run was stopped and did not succeed
