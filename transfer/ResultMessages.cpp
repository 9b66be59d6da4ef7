/*
 * Turns a transfer's result number into the text for the user by a plain switch. Each text is
 * given to Tr as a pair, English first and German second, and the line breaks are part of the
 * texts.
 */
#include "transfer/ResultMessages.h"

#include "app/Language.h"

const char* ResultMessage(int result) {
  switch (result) {
    case 0:
      return Tr("Update process successful!\nprogram exit!",
                "Update Übertragung erfolgreich!\nProgramm beendet!");
    case 1:
      return Tr("Couldn't find or access the given\nupdate file!\n",
                "Kann die ausgewählte Update Datei\nnicht finden bzw. besitze keine\n"
                "Zugriffsrechte!\n");
    case 2:
      return Tr("Update file is invalid or damaged!\n",
                "Update Datei ist nicht gültig oder\nbeschädigt!");
    case 3:
      return Tr(
          "Couldn't open a serial port!\nPlease check, if there are some running\n"
          "applications, using the serial ports on\nyour system.",
          "Kann keinen seriellen Port öffnen!\nEventuell greifen noch andere Anwendungen\n"
          "auf die seriellen Schnittstellen zu.");
    // Both codes give the same text, so the message alone does not tell which of them occurred;
    // the same holds for 5 and 6 below.
    case 4:
    case 7:
      return Tr(
          "A communication problem occurs!\nPlease switch OFF the instrument,\n"
          "and try it again!",
          "Ein Kommunikations Problem ist\naufgetreten!\nSchalten Sie bitte das Gerät aus,\n"
          "und versuchen Sie es noch einmal!");
    case 5:
    case 6:
      return Tr(
          "Couldn't switch the baudrate!\nUsing a standard serial cable not longer\n"
          "as 2m or change the maximum baudrate in the\nsettings dialog!",
          "Die Baudrate konnte nicht umgeschaltet werden!\nVerwenden Sie ein serielles "
          "Standard Kabel nicht\nlänger als 2m oder schalten Sie die maximale\n"
          "Übertragungsrate im Settings Dialog auf einen\nniedrigeren Wert!");
    // Also speaks of the program's end, as the text for 0 does, but reports a transfer that was
    // not completed.
    case 8:
      return Tr("Update process not successful!\nprogram exit!",
                "Die Übertragung wurde nicht abgeschlossen!\nProgramm beendet!");
    case 9:
      return Tr("Program start after firmware update fails!\nPlease try again!\n",
                "Ungültige Firmware oder Übertragung fehlerhaft!\nProbieren Sie es nochmal oder "
                "nehmen Sie Kontakt\nzu Ihrem Händler auf.");
    case 11:
      // A failed checksum leaves an unusable instrument: it must not end in silence.
      return Tr("Checksum test after firmware update fails!\nPlease try again!\n",
                "Die Prüfsumme der übertragenen Firmware ist fehlerhaft!\n"
                "Bitte versuchen Sie es noch einmal!\n");
    // Numbers without a case, such as 10 or a negative one, end here. The caller must test for
    // nullptr before using the result as a string.
    default:
      return nullptr;
  }
}
