#include "printing/Qorvserial.h"

#include <gtest/gtest.h>

#include <functional>

TEST(SerialNameTablesTest, IndexesGiveTheirNamesAndOutsideGivesEmpty) {
  const struct {
    std::function<std::string(int)> table;
    int index;
    const char* name;
  } cases[] = {
      {PortName, 0, "COM1"},
      {PortName, 9, "COM10"},
      {PortName, 15, "COM16"},
      {PortName, 16, "LPT1"},
      {PortName, 17, "LPT2"},
      {PortName, 18, ""},
      {PortName, -1, ""},
      {BaudRateName, 0, "110"},
      {BaudRateName, 6, "9600"},
      {BaudRateName, 7, "14400"},
      {BaudRateName, 14, "256000"},
      {BaudRateName, 15, ""},
      {BaudRateName, -1, ""},
      {DataBitName, 0, "4"},
      {DataBitName, 4, "8"},
      {DataBitName, 5, ""},
      {StopBitName, 1, "1.5"},
      {StopBitName, 2, "2"},
      {StopBitName, 3, ""},
      {ParityName, 0, "None"},
      {ParityName, 3, "Mark"},
      {ParityName, 4, "Space"},
      {ParityName, 5, ""},
      {FlowControlName, 1, "Software"},
      {FlowControlName, 2, "Hardware"},
      {FlowControlName, 3, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.table(c.index), c.name) << c.index;
}

TEST(SerialNameTablesTest, ANewRecordDescribesCom1At9600EightNoneOne) {
  const CQorvSerialCommSettings settings;
  EXPECT_EQ(settings.GetPortName(), "COM1");
  EXPECT_EQ(settings.GetBaudRateName(), "9600");
  EXPECT_EQ(settings.GetDataBitName(), "8");
  EXPECT_EQ(settings.GetStopBitName(), "1");
  EXPECT_EQ(settings.GetParityName(), "None");
  EXPECT_EQ(settings.GetFlowControlName(), "None");
  EXPECT_EQ(settings.ReadTimeout, 10000);
  EXPECT_EQ(settings.WriteTimeout, 10000);
  EXPECT_EQ(settings.XonChar, 0x11);
  EXPECT_EQ(settings.XoffChar, 0x13);
}

TEST(SerialCommTest, AClosedPortRefusesWritesAndClosesHarmlessly) {
  CQorvSerialComm port;
  EXPECT_FALSE(port.IsOpen());
  EXPECT_FALSE(port.WriteByte(0x1B));
  EXPECT_FALSE(port.Write("ab", 2));
  EXPECT_FALSE(port.Flush());
  EXPECT_TRUE(port.Close());
  EXPECT_TRUE(port.Close());
}
