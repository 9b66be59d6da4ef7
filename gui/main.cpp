#include <cstdio>

#include <wx/app.h>

#include "app/Startup.h"
#include "app/gui/MyApp.h"

wxIMPLEMENT_APP_NO_MAIN(MyApp);

int main(int argc, char** argv) {
  // "-h" must work without a display, so it is answered before the toolkit starts; the
  // messages of unknown options before it come out as MyApp::OnInit would write them.
  if (FILE* messages = std::tmpfile()) {
    const CommandLine line = ParseCommandLine(argc, argv, messages);
    if (line.usage) {
      std::rewind(messages);
      for (int c; (c = std::fgetc(messages)) != EOF;) std::fputc(c, stderr);
      std::fputs(usageText, stdout);
      std::fclose(messages);
      return 0;
    }
    std::fclose(messages);
  }
  return wxEntry(argc, argv);
}
