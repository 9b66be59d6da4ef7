// The application object: start-up over the engine's start-up logic, then the main window.
#pragma once

#include <wx/app.h>

class MyApp : public wxApp {
 public:
  bool OnInit() override;
  int OnExit() override;
};
