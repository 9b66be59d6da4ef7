/*
 * Carries out a firmware update on a worker thread. Update opens port and file, raises the baud
 * rate, erases, sends the blocks, writes and tests the checksum and starts the firmware, stopping
 * at the first failure with a status text and a result code. Each exchange sends one frame and
 * then waits for its reply. Other threads follow the run through the atomics for progress, result
 * and port error and through the texts given to owner_.
 */
#include "transfer/UpdateThread.h"

#include "app/Language.h"
#include "app/Trace.h"
#include "serial/Timer.h"
#include "transfer/Frame.h"
#include "transfer/StatusTexts.h"
#include "transfer/Timing.h"
#include "transfer/WallClock.h"

// Only stores the settings; port and file are opened later on the worker. A null owner drops the
// texts, any other must outlive the run.
UpdateThread::UpdateThread(StatusSink* owner, const std::string& updateFile,
                           const std::string& portName, int maxBaudRate)
    : updateFile_(updateFile), portName_(portName), maxBaudRate_(maxBaudRate), owner_(owner) {}

UpdateThread::~UpdateThread() {
  // Run uses the port until it returns.
  if (!IsStopRequested()) Wait();
  port_.Close();
}

int UpdateThread::PostStatus(const char* text) {
  std::string copy(text);
  // Taken before the move, after which the content of copy is unspecified.
  const int length = static_cast<int>(copy.size());
  if (owner_) owner_->PostStatusText(std::move(copy));
  return length;
}

void UpdateThread::Post(const char* english, const char* german) {
  PostStatus(Tr(english, german));
}

int UpdateThread::Run(void*) {
  const TransferResult result = Update();
  if (result != Ok && port_.LastError() != 0) portError_.store(port_.LastError());
  result_.store(result);
  return 0;
}

TransferResult UpdateThread::Update() {
  replyTimeoutMs_ = Timing().replyTimeoutMs.load();
  if (port_.Open(portName_.c_str()) < 0) {
    portError_.store(port_.LastError());
    Post("3cannot open given port", "3Kann ser. Port nicht öffnen");
    return PortOpenFailed;
  }
  // The switch command and its reply still travel at this rate; the port changes to maxBaudRate_
  // only after the instrument has accepted.
  port_.SetBaudRate(9600);

  if (!file_.Open(updateFile_)) {
    Post("3open fails", "3Kann Datei nicht öffnen");
    return FileOpenFailed;
  }
  if (file_.Measure(&fileLength_) < 0) {
    Post("3file length fails", "3ungültige Datei");
    return FileLengthFailed;
  }

  Post("3Set transfer rate", "3Setze Übertragungsrate");
  if (!SwitchBaudRate()) {
    Post("3cannot switch baudrate", "3Baudrate nicht umschaltbar");
    return BaudSwitchFailed;
  }
  port_.SetBaudRate(maxBaudRate_);
  PostStatus(PortText(portName_, maxBaudRate_).c_str());
  const long long startTime = WallSeconds();

  Post("3Erase flash memory", "3Lösche VX3 Firmware");
  replyTimeoutMs_ = Timing().eraseTimeoutMs.load();
  if (!Command(0x13)) {
    Post("3erase flash failed", "3Löschen fehlgeschlagen");
    return TransferFailed;
  }

  Post("3transfer data", "3Daten werden übertragen");
  replyTimeoutMs_ = Timing().replyTimeoutMs.load();
  if (!TransferBlocks()) {
    Post("3data transfer interrupted", "3Datenübertragung unterbrochen");
    return TransferFailed;
  }
  SleepMs(Timing().pauseMs.load());

  Post("3write checksum", "3Checksumme schreiben");
  if (!Command(0x16)) {
    Post("3checksum error", "3Checksummen Fehler");
    return ChecksumFailed;
  }
  Post("3test checksum", "3Checksumme testen");
  if (!Command(0x15)) {
    Post("3checksum test failed", "3Checksumme fehlerhaft");
    return ChecksumFailed;
  }
  Post("3start vx3", "3Starte vx3");
  if (!StartFirmware()) {
    Post("3start failed", "3Start fehlerhaft");
    return StartFailed;
  }
  Post("3all data transfered", "3alle Daten übertragen");
  PostStatus(TotalTimeText(WallSeconds() - startTime).c_str());
  SleepMs(Timing().pauseMs.load());
  return Ok;
}

bool UpdateThread::SwitchBaudRate() {
  const uint32_t rate = static_cast<uint32_t>(maxBaudRate_);
  // The rate goes out high byte first: 115200 is 0x0001C200, sent as 00 01 C2 00 after the command
  // byte. SendFrame has to report two bytes more than the payload, hence 7 for 5.
  const uint8_t payload[5] = {0x04, static_cast<uint8_t>(rate >> 24),
                              static_cast<uint8_t>(rate >> 16), static_cast<uint8_t>(rate >> 8),
                              static_cast<uint8_t>(rate)};
  if (SendFrame(port_, payload, 5, replyTimeoutMs_) != 7) return false;
  // Asking for the whole buffer waits out the full timeout, so a longer reply is seen as such.
  const int n = ReadReply(port_, reply_, sizeof reply_, replyTimeoutMs_);
  return n == kReplyLength && CheckReply(reply_, kReplyLength, kStatusAccepted) == 0;
}

bool UpdateThread::Command(uint8_t command) {
  if (SendFrame(port_, &command, 1, replyTimeoutMs_) != 3) return false;
  if (ReadReply(port_, reply_, kReplyLength, replyTimeoutMs_) != kReplyLength) return false;
  // Passes unless CheckReply returns 0 for kStatusRefused; the replies to the switch and to a
  // block must instead match kStatusAccepted.
  return CheckReply(reply_, kReplyLength, kStatusRefused) != 0;
}

bool UpdateThread::TransferBlocks() {
  constexpr int kBlockPayload = 3 + kBlockSize;
  // Command byte, block number high and low, then 128 data bytes. Block 300 is 0x012C and carries
  // 01 2C.
  uint8_t payload[kBlockPayload] = {0x17, 0, 0};
  uint16_t blockNumber = 0;
  const long long begin = WallSeconds();
  long long sent = 0;
  long long largestElapsed = 0;
  for (;;) {
    // Checked once per block, so a stop takes effect after the current exchange and ends as
    // TransferFailed.
    if (IsStopRequested()) {
      DebugPrint(4, "thread destroyed\n");
      return false;
    }
    // One block in flight: the next one is read only after the previous reply.
    const int count = file_.ReadBlock(payload + 3);
    if (count == 0) return true;
    if (count < 0) return false;
    if (SendFrame(port_, payload, kBlockPayload, replyTimeoutMs_) != kBlockPayload + 2)
      return false;
    if (ReadReply(port_, reply_, kReplyLength, replyTimeoutMs_) != kReplyLength ||
        CheckReply(reply_, kReplyLength, kStatusAccepted) != 0) {
      return false;
    }
    // Counts file bytes, not the 0xFF filling: a file of 300 bytes adds 128, 128 and 44.
    sent += count;
    progress_.store(ProgressPercent(sent, fileLength_));
    ++blockNumber;
    payload[1] = static_cast<uint8_t>(blockNumber >> 8);
    payload[2] = static_cast<uint8_t>(blockNumber);
    const long long elapsed = WallSeconds() - begin;
    // Posts at most once per clock second and never with an elapsed time of 0, even if the clock
    // is set back.
    if (elapsed > largestElapsed) {
      largestElapsed = elapsed;
      PostStatus(RemainingTimeText(RemainingSeconds(fileLength_, sent, elapsed)).c_str());
    }
  }
}

bool UpdateThread::StartFirmware() {
  const uint8_t command = 0x03;
  if (SendFrame(port_, &command, 1, replyTimeoutMs_) != 3) return false;
  std::atomic<int> expired{0};
  int n;
  {
    // The start reply has its own time limit: the timer and ReadUntil share the expired flag, and
    // the timer ends with this block.
    OneShotTimer timer(Timing().startReplyMs.load(), expired);
    n = port_.ReadUntil(reinterpret_cast<char*>(reply_), kReplyLength, &expired, true);
  }
  DebugPrint(5, "%i bytes received\n", n);
  return n == kReplyLength && CheckReply(reply_, kReplyLength, kStatusRefused) != 0;
}
