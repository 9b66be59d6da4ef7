/*
 * Numbers the outcomes of an update run, 0 meaning success.
 */
#pragma once

enum TransferResult {
  Ok = 0,
  FileOpenFailed = 1,
  FileLengthFailed = 2,
  PortOpenFailed = 3,
  BaudSwitchFailed = 6,
  TransferFailed = 8,
  StartFailed = 9,
  ChecksumFailed = 11,
};
