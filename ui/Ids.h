// Window ids and run states of the main window.
#pragma once

enum MainWindowId {
  ID_PREFERENCES = 2,
  ID_START = 3,
  ID_FILE_NAME = 5,
  ID_SELECT_FILE = 6,
  ID_EXIT = 8,
  ID_STATUS = 9,  // status events posted by the transfer thread
};

enum RunState {
  RUN_NO_FILE = 0,
  RUN_FILE_CHOSEN = 1,
  RUN_CONNECTED = 2,
  RUN_TRANSFERRING = 3,
};
