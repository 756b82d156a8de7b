#pragma once

#include "printing/Qorvportmap.h"

#include <cstdint>
#include <string>

// Name tables of the port settings. An index outside a table gives the empty text. The
// parity and flow-control names are translated.
std::string PortName(int index);
std::string BaudRateName(int index);
std::string DataBitName(int index);
std::string StopBitName(int index);
std::string ParityName(int index);
std::string FlowControlName(int index);

// Port indexes 0 to 15 are the serial ports COM1 to COM16, 16 and 17 the parallel ports LPT1
// and LPT2.
constexpr int kQorvFirstParallelPort = 16;
constexpr int kQorvPortCount = 18;

// The settings of one port, each an index into its name table.
class CQorvSerialCommSettings {
 public:
  std::string GetPortName() const { return PortName(Port); }
  std::string GetBaudRateName() const { return BaudRateName(BaudRate); }
  std::string GetDataBitName() const { return DataBitName(DataBit); }
  std::string GetStopBitName() const { return StopBitName(StopBit); }
  std::string GetParityName() const { return ParityName(Verify); }
  std::string GetFlowControlName() const { return FlowControlName(FlowControl); }

  int Port = 0;
  int BaudRate = 6;
  int DataBit = 4;
  int StopBit = 0;
  // Parity: 0 none, 1 odd, 2 even, 3 mark, 4 space.
  int Verify = 0;
  // 0 none, 1 software (XON/XOFF), 2 hardware (RTS/CTS).
  int FlowControl = 0;
  // Kept with the options; null bytes are passed through in either case, since received
  // bytes are never read here.
  bool IsBinary = false;
  int ReadTimeout = 10000;
  // Longest time one Write may take, in milliseconds; 0 or less means 10000.
  int WriteTimeout = 10000;
  uint8_t XonChar = 0x11;
  uint8_t XoffChar = 0x13;
  // Kept with the options; nothing here reads them.
  std::string BeginPadding;
  std::string EndPadding;
  std::string ReceiveSignal;
  // The device of each port name on this machine.
  CQorvPortMap PortMap;
};

// One open port. Bytes go out unchanged (raw mode); reading is not offered. One object is
// used by one thread.
class CQorvSerialComm {
 public:
  CQorvSerialComm() = default;
  virtual ~CQorvSerialComm();
  CQorvSerialComm(const CQorvSerialComm&) = delete;
  CQorvSerialComm& operator=(const CQorvSerialComm&) = delete;

  // Closes what is open, then opens the device of the settings' port name (through the port
  // map) for the access asked. A serial port gets the line settings of the record (applied
  // whole or, when the device refuses them, not at all), both queues purged and its read
  // time-out; a parallel port gets no line settings. Then DTR and RTS are raised where the
  // device has them. False when the device cannot be opened, is missing, or is not a
  // terminal (serial) or character device (parallel); GetLastErrorText tells why.
  // Output is always waited for within WriteTimeout here, so `overlapped` changes nothing.
  bool Open(const CQorvSerialCommSettings& settings, bool readAccess, bool overlapped,
            bool writeAccess);
  // Flushes, drops DTR and RTS, purges what waits (output only when it did not drain within
  // the write time-out) and closes; always true.
  bool Close();
  // True only when all `count` bytes went out within the write time-out; false on a closed
  // port. Bytes written before a failure stay written.
  bool Write(const char* bytes, int count);
  bool WriteByte(uint8_t byte);
  // True when the port is open and its output queue empties within the write time-out.
  bool Flush();
  bool IsOpen() const { return m_Handle >= 0; }
  // The system's text for the error that made the last Open fail.
  std::string GetLastErrorText() const;

 private:
  int m_Handle = -1;
  int m_WriteTimeout = 10000;
  int m_LastError = 0;
};
