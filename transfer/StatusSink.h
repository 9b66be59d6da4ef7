// Where an UpdateThread's status texts go: the GUI's event adapter, the console's printer,
// or a test recorder. Texts keep their routing character ('0' port, '2' time, else state).
#pragma once

#include <string>

class StatusSink {
 public:
  virtual ~StatusSink() = default;
  // Called on the worker thread; must queue the text and return without waiting.
  virtual void PostStatusText(std::string text) = 0;
};
