// A raw pseudo-terminal pair for tests: the slave stands in for a serial device, the test
// plays the far end on the master.
#pragma once

#include <cstddef>
#include <string>

class Pty {
 public:
  // Opens a pair with the line already raw, so nothing is echoed or translated before the
  // port under test has set it up. The pair stays usable while ports open and close the slave.
  Pty();
  ~Pty();
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  bool ok() const { return master_ >= 0; }
  int master() const { return master_; }
  // A descriptor on the slave that the test keeps open (tcgetattr, and the master never sees
  // a hang-up between ports).
  int slave() const { return slave_; }
  const std::string& path() const { return path_; }

  // Writes all of data to the master; false on error.
  bool Write(const std::string& data);
  // Reads from the master until n bytes have come or timeoutMs has passed.
  std::string Read(size_t n, int timeoutMs);
  // Ends the far end: the slave then reports an error (EIO) on read.
  void CloseMaster();
  // The slave's current output speed as a number of baud (0 when unknown).
  int SlaveBaud() const;

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
};
