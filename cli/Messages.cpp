#include "cli/Messages.h"

#include "app/Language.h"

std::string OneLine(const char* text) {
  std::string line;
  for (const char* p = text; *p; ++p) {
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
  const char* text = nullptr;
  switch (result) {
    case 0:
      text = Tr("Update process successful!\nprogram exit!",
                "Update Übertragung erfolgreich!\nProgramm beendet!");
      break;
    case 1:
      text = Tr("Couldn't find or access the given\nupdate file!\n",
                "Kann die ausgewählte Update Datei\nnicht finden bzw. besitze keine\n"
                "Zugriffsrechte!\n");
      break;
    case 2:
      text = Tr("Update file is invalid or damaged!\n",
                "Update Datei ist nicht gültig oder\nbeschädigt!");
      break;
    case 3:
      text =
          Tr("Couldn't open a serial port!\nPlease check, if there are some running\n"
             "applications, using the serial ports on\nyour system.",
             "Kann keinen seriellen Port öffnen!\nEventuell greifen noch andere Anwendungen\n"
             "auf die seriellen Schnittstellen zu.");
      break;
    case 4:
    case 7:
      text =
          Tr("A communication problem occurs!\nPlease switch OFF the instrument,\n"
             "and try it again!",
             "Ein Kommunikations Problem ist\naufgetreten!\nSchalten Sie bitte das Gerät aus,\n"
             "und versuchen Sie es noch einmal!");
      break;
    case 5:
    case 6:
      text =
          Tr("Couldn't switch the baudrate!\nUsing a standard serial cable not longer\n"
             "as 2m or change the maximum baudrate in the\nsettings dialog!",
             "Die Baudrate konnte nicht umgeschaltet werden!\nVerwenden Sie ein serielles "
             "Standard Kabel nicht\nlänger als 2m oder schalten Sie die maximale\n"
             "Übertragungsrate im Settings Dialog auf einen\nniedrigeren Wert!");
      break;
    case 8:
      text = Tr("Update process not successful!\nprogram exit!",
                "Die Übertragung wurde nicht abgeschlossen!\nProgramm beendet!");
      break;
    case 9:
      text = Tr("Program start after firmware update fails!\nPlease try again!\n",
                "Ungültige Firmware oder Übertragung fehlerhaft!\nProbieren Sie es nochmal oder "
                "nehmen Sie Kontakt\nzu Ihrem Händler auf.");
      break;
    case 11:
      text = Tr("Checksum test after firmware update fails!\nPlease try again!",
                "Die Prüfsumme der übertragenen Firmware ist fehlerhaft!\n"
                "Bitte versuchen Sie es noch einmal!");
      break;
    default:
      return "";
  }
  return OneLine(text);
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
