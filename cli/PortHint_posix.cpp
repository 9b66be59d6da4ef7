/*
 * Turns an errno value into text and, on Linux, a denied device into advice naming its group.
 */
#include <grp.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "app/Language.h"
#include "cli/PortHint.h"

std::string SystemErrorText(int error) {
  return std::strerror(error);
}

std::string PermissionHint(const std::string& device, int error) {
#if defined(__linux__)
  if (error != EACCES) return "";
  struct stat st;
  if (stat(device.c_str(), &st) != 0) return "";
  std::string group;
  // A group id that has no name in the group database is shown as its number.
  if (const struct group* g = getgrgid(st.st_gid))
    group = g->gr_name;
  else
    group = std::to_string(st.st_gid);
  std::string hint = Tr("Only members of the group '", "Nur Mitglieder der Gruppe '");
  hint += group;
  // The sentence is split around the device because the German verb "öffnen" follows it, while
  // "open" precedes it.
  hint += Tr("' may open ", "' dürfen ");
  hint += device;
  hint += Tr(": add your user to it (sudo usermod -aG ",
             " öffnen: Nehmen Sie Ihren Benutzer darin auf (sudo usermod -aG ");
  hint += group;
  hint += Tr(" $USER) and log in again.", " $USER) und melden Sie sich neu an.");
  return hint;
#else
  (void)device;
  (void)error;
  return "";
#endif
}
