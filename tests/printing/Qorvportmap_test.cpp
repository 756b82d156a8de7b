#include "printing/Qorvportmap.h"

#include <gtest/gtest.h>

TEST(PortMapTest, UnmappedNamesUseTheUsualDevices) {
  const CQorvPortMap map;
  const struct {
    const char* name;
    const char* device;
  } cases[] = {{"COM1", "/dev/ttyS0"},
               {"com10", "/dev/ttyS9"},
               {"COM16", "/dev/ttyS15"},
               {"LPT1", "/dev/lp0"},
               {"lpt2", "/dev/lp1"},
               {"COM17", ""},
               {"COM0", ""},
               {"COM03", ""},
               {"COM1X", ""},
               {"LPT3", ""},
               {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(map.GetDevicePath(c.name), c.device) << c.name;
}

TEST(PortMapTest, TextFormMapsNamesAndSkipsBrokenEntries) {
  const CQorvPortMap map(" com3 = /dev/ttyUSB0 ;LPT1=/dev/usb/lp0;broken;=/dev/x;COM4=;;");
  EXPECT_EQ(map.GetDevicePath("COM3"), "/dev/ttyUSB0");
  EXPECT_EQ(map.GetDevicePath("lpt1"), "/dev/usb/lp0");
  EXPECT_EQ(map.GetDevicePath("COM4"), "/dev/ttyS3");
  EXPECT_EQ(map.GetDevicePath("BROKEN"), "");
  EXPECT_EQ(map.ToText(), "COM3=/dev/ttyUSB0;LPT1=/dev/usb/lp0");
  EXPECT_EQ(CQorvPortMap(map.ToText()), map);
}

TEST(PortMapTest, AnEmptyPathGivesTheUsualDeviceBack) {
  CQorvPortMap map;
  map.SetDevicePath("COM2", "/dev/pts/7");
  EXPECT_EQ(map.GetDevicePath("com2"), "/dev/pts/7");
  map.SetDevicePath("Com2", "");
  EXPECT_EQ(map.GetDevicePath("COM2"), "/dev/ttyS1");
  EXPECT_EQ(map.ToText(), "");
}
