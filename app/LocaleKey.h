// The Windows rule of the language choice, on any key below HKEY_CURRENT_USER so that tests can
// hand it a key of their own.
#pragma once

// 2 when the key's value named exactly "Locale" (case-sensitive, in enumeration order) is the
// text "00000407"; 1 otherwise, also when the key cannot be opened or has no such value.
int LanguageFromLocaleKey(const char* subKey);
