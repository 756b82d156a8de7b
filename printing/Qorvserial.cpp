#include "printing/Qorvserial.h"

#include "foundation/Qorvapputil.h"
#include "foundation/Qorvlocale.h"
#include "foundation/Qorvstrings.h"
#include "printing/platform/Qorvtty.h"

#include <array>
#include <cstddef>

namespace {

constexpr int kDefaultWriteTimeout = 10000;

template <size_t N>
std::string TableEntry(const std::array<const char*, N>& table, int index) {
  return index >= 0 && static_cast<size_t>(index) < N ? table[static_cast<size_t>(index)] : "";
}

constexpr std::array<const char*, kQorvPortCount> kPortNames = {
    "COM1",  "COM2",  "COM3",  "COM4",  "COM5",  "COM6",  "COM7",  "COM8", "COM9",
    "COM10", "COM11", "COM12", "COM13", "COM14", "COM15", "COM16", "LPT1", "LPT2"};
constexpr std::array<const char*, 15> kBaudRateNames = {
    "110",   "300",   "600",   "1200",  "2400",   "4800",   "9600",  "14400",
    "19200", "38400", "56000", "57600", "115200", "128000", "256000"};
constexpr std::array<const char*, 5> kDataBitNames = {"4", "5", "6", "7", "8"};
constexpr std::array<const char*, 3> kStopBitNames = {"1", "1.5", "2"};
constexpr std::array<const char*, 5> kParityKeys = {
    "CQorvSerialComm->None", "CQorvSerialComm->Odd", "CQorvSerialComm->Even",
    "CQorvSerialComm->Mark", "CQorvSerialComm->Space"};
constexpr std::array<const char*, 3> kFlowControlKeys = {
    "CQorvSerialComm->None", "CQorvSerialComm->Software", "CQorvSerialComm->Hardware"};

QorvPlatform::CQorvTtyLine LineOf(const CQorvSerialCommSettings& settings) {
  QorvPlatform::CQorvTtyLine line;
  // An index outside the table names no rate, which no device accepts.
  line.BaudRate = CQorvStrings::TextToInt(BaudRateName(settings.BaudRate), 0);
  line.DataBits = CQorvStrings::TextToInt(DataBitName(settings.DataBit), 0);
  line.Parity = settings.Verify >= 0 && settings.Verify <= 4 ? settings.Verify : 0;
  line.ParityCheck = settings.Verify != 0;
  line.StopBits = settings.StopBit >= 0 && settings.StopBit <= 2 ? settings.StopBit : 0;
  line.FlowControl = settings.FlowControl;
  line.XonChar = settings.XonChar;
  line.XoffChar = settings.XoffChar;
  line.ReadTimeout = settings.ReadTimeout;
  return line;
}

}  // namespace

std::string PortName(int index) {
  return TableEntry(kPortNames, index);
}
std::string BaudRateName(int index) {
  return TableEntry(kBaudRateNames, index);
}
std::string DataBitName(int index) {
  return TableEntry(kDataBitNames, index);
}
std::string StopBitName(int index) {
  return TableEntry(kStopBitNames, index);
}

std::string ParityName(int index) {
  const std::string key = TableEntry(kParityKeys, index);
  return key.empty() ? key : Translate(key);
}

std::string FlowControlName(int index) {
  const std::string key = TableEntry(kFlowControlKeys, index);
  return key.empty() ? key : Translate(key);
}

CQorvSerialComm::~CQorvSerialComm() {
  Close();
}

bool CQorvSerialComm::Open(const CQorvSerialCommSettings& settings, bool readAccess,
                           bool /*overlapped*/, bool writeAccess) {
  Close();
  const std::string portName = settings.GetPortName();
  const bool serial = settings.Port >= 0 && settings.Port < kQorvFirstParallelPort;
  int error = 0;
  const int handle = QorvPlatform::OpenPortDevice(settings.PortMap.GetDevicePath(portName),
                                                  readAccess, writeAccess, serial, error);
  if (handle < 0) {
    m_LastError = error;
    return false;
  }
  m_Handle = handle;
  m_LastError = 0;
  if (serial) {
    // As the system's own port calls do, a record the device refuses leaves the port as it
    // was and does not fail the open.
    QorvPlatform::PurgeDevice(m_Handle, true);
    QorvPlatform::ApplyLineSettings(m_Handle, LineOf(settings));
  }
  m_WriteTimeout = settings.WriteTimeout > 0 ? settings.WriteTimeout : kDefaultWriteTimeout;
  QorvPlatform::SetDtr(m_Handle, true);
  QorvPlatform::SetRts(m_Handle, true);
  return true;
}

bool CQorvSerialComm::Close() {
  if (m_Handle < 0) return true;
  const bool drained = Flush();
  QorvPlatform::SetDtr(m_Handle, false);
  QorvPlatform::SetRts(m_Handle, false);
  // Output that drained is on its way; discarding it too would cut off the end of the job
  // where the driver counts bytes as sent before the peer took them (pseudo-terminals).
  // Output that could not drain is discarded, so closing does not wait for it.
  QorvPlatform::PurgeDevice(m_Handle, !drained);
  QorvPlatform::CloseDevice(m_Handle);
  m_Handle = -1;
  return true;
}

bool CQorvSerialComm::Write(const char* bytes, int count) {
  if (m_Handle < 0 || count < 0 || (count > 0 && !bytes)) return false;
  return QorvPlatform::WriteDevice(m_Handle, bytes, count, m_WriteTimeout) == count;
}

bool CQorvSerialComm::WriteByte(uint8_t byte) {
  const char value = static_cast<char>(byte);
  return Write(&value, 1);
}

bool CQorvSerialComm::Flush() {
  return m_Handle >= 0 && QorvPlatform::DrainOutput(m_Handle, m_WriteTimeout);
}

std::string CQorvSerialComm::GetLastErrorText() const {
  return CQorvAppUtil::GetErrorText(m_LastError);
}
