#include "app/Language.h"

int languageIndex = 1;

namespace {
// Chosen during static initialisation, before main, so every text comes out in one language.
const int detectedLanguage = DetectLanguage();
}  // namespace

const char* TextByLanguage(const int& index, const char* first, const char* second) {
  // Every caller passes two variants; any other index falls back to the first.
  if (index == 2 && second != nullptr) return second;
  return first;
}
