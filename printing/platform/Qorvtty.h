#pragma once

#include <cstdint>
#include <string>

// Serial and parallel port devices through POSIX termios. Every function takes the file
// descriptor of a device opened by OpenPortDevice.
namespace QorvPlatform {

// The line settings of a serial device.
struct CQorvTtyLine {
  // Bits per second; a rate of 0 or less makes the whole record unusable.
  int BaudRate = 9600;
  // 5 to 8; any other number makes the whole record unusable.
  int DataBits = 8;
  // 0 none, 1 odd, 2 even, 3 mark, 4 space; other values: none.
  int Parity = 0;
  // Received bytes with a parity error are marked as errors.
  bool ParityCheck = false;
  // 0 one, 1 one and a half, 2 two; other values: one.
  int StopBits = 0;
  // 0 none, 1 software (XON/XOFF both ways), 2 hardware (RTS/CTS); other values: none.
  int FlowControl = 0;
  uint8_t XonChar = 0x11;
  uint8_t XoffChar = 0x13;
  // Time a read waits for the first byte, in milliseconds.
  int ReadTimeout = 0;
};

// The fields of the kernel's termios2 (the C library's termios cannot carry every rate).
struct CQorvTermios {
  uint32_t InputFlags = 0;
  uint32_t OutputFlags = 0;
  uint32_t ControlFlags = 0;
  uint32_t LocalFlags = 0;
  uint8_t Controls[19] = {};
  uint32_t InputSpeed = 0;
  uint32_t OutputSpeed = 0;
};

// Turns a device's settings into those of the line, in raw mode (no output processing, no
// echo, no line editing). False, with the settings unchanged, when the record is unusable.
bool ComposeLineSettings(const CQorvTtyLine& line, CQorvTermios& settings);

// Opens an existing device for the access asked, never as the controlling terminal and
// with non-blocking input and output. A serial device must be a terminal (ENOTTY
// otherwise) and is put in exclusive mode; a parallel device must be a character device
// (ENODEV otherwise). Returns -1 with `error` set to the errno value on failure.
int OpenPortDevice(const std::string& path, bool readAccess, bool writeAccess, bool serial,
                   int& error);
// Closes a device of OpenPortDevice.
void CloseDevice(int device);

// Applies ComposeLineSettings to the device. False when the record is unusable or the device
// refuses it; the device then keeps its settings.
bool ApplyLineSettings(int device, const CQorvTtyLine& line);
// Discards what waits to be read, and with `output` also what waits to be sent.
void PurgeDevice(int device, bool output);
// DTR and RTS; false where the device has no modem lines.
bool SetDtr(int device, bool on);
bool SetRts(int device, bool on);

// Waits until the device's output queue is empty, at most `timeout` milliseconds. A device
// that is no terminal queues nothing, so it is drained at once.
bool DrainOutput(int device, int timeout);
// Writes until every byte went out or `timeout` milliseconds passed or the device failed;
// returns the number of bytes written.
int WriteDevice(int device, const char* bytes, int count, int timeout);

}  // namespace QorvPlatform
