#include <windows.h>

#include <cstring>
#include <string>

#include "app/Language.h"
#include "app/LocaleKey.h"

namespace {

// The value as text, or empty when it is not a string.
std::string QueryText(HKEY key, const char* name) {
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return "";
  if ((type != REG_SZ && type != REG_EXPAND_SZ) || size == 0) return "";
  std::string text(size, '\0');
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&text[0]), &size) !=
      ERROR_SUCCESS)
    return "";
  text.resize(std::strlen(text.c_str()));  // the stored NUL, if any
  return text;
}

}  // namespace

int LanguageFromLocaleKey(const char* subKey) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, subKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return 1;
  // The registry compares names without case; the rule wants "Locale" exactly, so walk the
  // names as stored.
  std::string locale;
  char name[16384];
  for (DWORD index = 0;; ++index) {
    DWORD length = sizeof name;
    const LONG status =
        RegEnumValueA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_MORE_DATA) continue;  // a name too long to be "Locale"
    if (status != ERROR_SUCCESS) break;
    if (std::strcmp(name, "Locale") == 0) {
      locale = QueryText(key, name);
      break;
    }
  }
  RegCloseKey(key);
  return locale == "00000407" ? 2 : 1;
}

int DetectLanguage() {
  languageIndex = LanguageFromLocaleKey("Control Panel\\International");
  return languageIndex;
}
