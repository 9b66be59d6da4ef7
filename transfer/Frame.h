// The instrument's frames, the same in both directions: a length byte (the whole frame's
// length), the payload, and the XOR of every byte before it.
#pragma once

#include <cstddef>
#include <cstdint>

class SerialPort;

constexpr int kMaxPayload = 253;
constexpr int kReplyLength = 3;
constexpr int kStatusAccepted = 0x05;
constexpr int kStatusRefused = 0x14;

uint8_t FrameXor(const uint8_t* bytes, size_t n);

// Writes the frame of payload[0..n) into out (room for n + 2 bytes). Returns its length, or
// -1 for a payload of more than 253 bytes.
int BuildFrame(const uint8_t* payload, int n, uint8_t* out);

// Writes the frame under a one-shot timer of timeoutMs (not polite). Returns the bytes written,
// or -1 without writing anything when the payload is too long.
int SendFrame(SerialPort& port, const uint8_t* payload, int n, int timeoutMs);

// Reads up to n bytes, politely, under a one-shot timer of timeoutMs. Returns the bytes read.
int ReadReply(SerialPort& port, uint8_t* buffer, int n, int timeoutMs);

// 0 when buffer begins with length and status, -1 otherwise. The reply's XOR is not checked.
int CheckReply(const uint8_t* buffer, int length, int status);
