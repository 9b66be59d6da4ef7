// Language choice and the two-variant texts (English first, German second).
#pragma once

// 1 English, 2 German; set once by DetectLanguage before anything else runs.
extern int languageIndex;

// Windows: the user's registry locale; POSIX: the first set of LC_ALL, LC_MESSAGES, LANG.
// Sets languageIndex and returns it.
int DetectLanguage();

// The variant at position index (counting from 1); first when that variant is null.
const char* TextByLanguage(const int& index, const char* first, const char* second);

// TextByLanguage(languageIndex, english, german).
inline const char* Tr(const char* english, const char* german) {
  return TextByLanguage(languageIndex, english, german);
}
