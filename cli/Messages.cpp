/*
 * Supplies the console program's texts, choosing between English and German through Tr at each
 * call, and flattens multi-line result messages to one line.
 */
#include "cli/Messages.h"

#include "app/Language.h"
#include "transfer/ResultMessages.h"

std::string OneLine(const char* text) {
  std::string line;
  for (const char* p = text; *p; ++p) {
    // A break adds a blank only after text that does not already end in one, so "\nA\n\nB\n"
    // becomes "A B " here and loses its last blank after the loop.
    if (*p == '\n') {
      if (!line.empty() && line.back() != ' ') line += ' ';
    } else {
      line += *p;
    }
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

std::string OutcomeText(int result) {
  // Null stands for a result without text and must not reach OneLine, which dereferences its
  // argument.
  const char* text = ResultMessage(result);
  return text ? OneLine(text) : std::string();
}

const char* AutoscanText() {
  return Tr("autoscan connection: SWITCH ON the power meter now",
            "Automatische Erkennung: SCHALTEN Sie jetzt das Gerät ein");
}

const char* AutoscanFailsText() {
  return Tr("autoscan fails", "Verbindung fehlgeschlagen");
}

const char* AutoscanFoundText() {
  return Tr("autoscan connection OK", "Verbindung erfolgreich");
}

const char* StoppingText() {
  return Tr("stopping the transfer ...", "Die Übertragung wird abgebrochen ...");
}

const char* StoppedWarningText() {
  return Tr(
      "WARNING: the transfer was stopped; the power meter has no valid firmware until it is "
      "updated again!",
      "ACHTUNG: Die Übertragung wurde abgebrochen; das Gerät hat keine gültige Firmware, "
      "bis das Update wiederholt wird!");
}
