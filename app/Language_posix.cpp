#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "app/Language.h"

namespace {

// The locale names German for Germany: "de_DE", then the end or a codeset or modifier.
bool NamesGermanForGermany(const char* locale) {
  if (std::strncmp(locale, "de_DE", 5) != 0) return false;
  const char next = locale[5];
  return next == '\0' || next == '.' || next == '@';
}

}  // namespace

int DetectLanguage() {
  // The precedence the C library gives the message catalogue: the first one set and not empty.
  const char* locale = "";
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != '\0') {
      locale = value;
      break;
    }
  }
  languageIndex = NamesGermanForGermany(locale) ? 2 : 1;
  return languageIndex;
}
