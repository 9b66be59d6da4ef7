/*
 * Gives access to the XPM arrays compiled in from the included files; callers get pointers to
 * static data and must not free them.
 */
#include "res/Pictures.h"

#include "res/exit.xpm"
#include "res/folder.xpm"
#include "res/preferences.xpm"
#include "res/start.xpm"
#include "res/vx3flash.xpm"

const char* const* StartXpm() {
  return start_xpm;
}
const char* const* SelectFileXpm() {
  return folder_xpm;
}
const char* const* PreferencesXpm() {
  return preferences_xpm;
}
const char* const* ExitXpm() {
  return exit_xpm;
}
const char* const* ProgramIconXpm() {
  return vx3flash_xpm;
}
