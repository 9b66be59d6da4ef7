// The button pictures and the program icon, built into the program as XPM data.
#pragma once

const char* const* StartXpm();
const char* const* SelectFileXpm();
const char* const* PreferencesXpm();
const char* const* ExitXpm();
const char* const* ProgramIconXpm();
