/*
 * Compares the console program's messages with the full wording expected in English and German.
 * The language is the global languageIndex, where 1 selects English and 2 German; the tests set it
 * directly before asking for a text. OneLine is tested without the fixture because its cases do
 * not touch the language.
 */
#include "cli/Messages.h"

#include <gtest/gtest.h>

#include <string>

#include "app/Language.h"

namespace {

// Each test gets a fresh fixture, so saved_ takes the value from before the test body. TearDown
// puts it back even after a failed assertion, which keeps a language chosen here from leaking into
// other tests.
class Messages : public ::testing::Test {
 protected:
  void TearDown() override { languageIndex = saved_; }
  int saved_ = languageIndex;
};

TEST(OneLine, JoinsLinesWithSingleBlanks) {
  EXPECT_EQ(OneLine("a\nb\n"), "a b");
  // A blank before the line end must not become two, and line ends at the start or end of the text
  // must leave no blank behind.
  EXPECT_EQ(OneLine("a \nb"), "a b");
  EXPECT_EQ(OneLine("\n\na\n\n\nb"), "a b");
  EXPECT_EQ(OneLine("plain"), "plain");
  EXPECT_EQ(OneLine(""), "");
}

TEST_F(Messages, OutcomeOfEveryResultInBothLanguages) {
  struct Case {
    int result;
    const char* english;
    const char* german;
  };
  const Case cases[] = {
      {0, "Update process successful! program exit!",
       "Update Übertragung erfolgreich! Programm beendet!"},
      {1, "Couldn't find or access the given update file!",
       "Kann die ausgewählte Update Datei nicht finden bzw. besitze keine Zugriffsrechte!"},
      {2, "Update file is invalid or damaged!", "Update Datei ist nicht gültig oder beschädigt!"},
      {3,
       "Couldn't open a serial port! Please check, if there are some running applications, "
       "using the serial ports on your system.",
       "Kann keinen seriellen Port öffnen! Eventuell greifen noch andere Anwendungen auf die "
       "seriellen Schnittstellen zu."},
      {6,
       "Couldn't switch the baudrate! Using a standard serial cable not longer as 2m or change "
       "the maximum baudrate in the settings dialog!",
       "Die Baudrate konnte nicht umgeschaltet werden! Verwenden Sie ein serielles Standard "
       "Kabel nicht länger als 2m oder schalten Sie die maximale Übertragungsrate im Settings "
       "Dialog auf einen niedrigeren Wert!"},
      {8, "Update process not successful! program exit!",
       "Die Übertragung wurde nicht abgeschlossen! Programm beendet!"},
      {9, "Program start after firmware update fails! Please try again!",
       "Ungültige Firmware oder Übertragung fehlerhaft! Probieren Sie es nochmal oder nehmen "
       "Sie Kontakt zu Ihrem Händler auf."},
      {11, "Checksum test after firmware update fails! Please try again!",
       "Die Prüfsumme der übertragenen Firmware ist fehlerhaft! Bitte versuchen Sie es noch "
       "einmal!"},
  };
  for (const Case& c : cases) {
    // The language changes between two calls for the same result, so a text remembered from the
    // first call would fail the second check.
    languageIndex = 1;
    EXPECT_EQ(OutcomeText(c.result), c.english) << c.result;
    languageIndex = 2;
    EXPECT_EQ(OutcomeText(c.result), c.german) << c.result;
  }
}

TEST_F(Messages, NoTextForValuesThatAreNoResult) {
  // 20 and 64 are exit statuses of the console program without an outcome text; 10 and 12 are the
  // neighbours of 11, the highest result in the table above.
  for (int result : {-1, 10, 12, 20, 64}) EXPECT_EQ(OutcomeText(result), "") << result;
}

TEST_F(Messages, SearchTextsFollowTheLanguage) {
  languageIndex = 1;
  EXPECT_STREQ(AutoscanFailsText(), "autoscan fails");
  EXPECT_STREQ(AutoscanFoundText(), "autoscan connection OK");
  languageIndex = 2;
  EXPECT_STREQ(AutoscanFailsText(), "Verbindung fehlgeschlagen");
  EXPECT_STREQ(AutoscanFoundText(), "Verbindung erfolgreich");
  EXPECT_NE(std::string(StoppedWarningText()).find("keine gültige Firmware"), std::string::npos);
}

}  // namespace
