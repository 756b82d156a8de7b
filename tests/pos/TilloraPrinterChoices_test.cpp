/*
 * Fills a temporary folder with fake device files and checks how the printers found there join the
 * LPT and COM ports and the system printers in one list of places. Storing a place writes it into
 * the options, a device going in as a mapped port, and the options must then lead back to the same
 * place. The cases share one options object, so their order matters.
 */
#include "pos/options/TilloraPrinterChoices.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// LPT1 and LPT2 take places 0 and 1, so COM n stands at n + 1 and system printers start at 18.
constexpr int kCom1Place = 2;
constexpr int kCom16Place = 17;

class CPrinterChoicesTest : public ::testing::Test {
 protected:
  CPrinterChoicesTest() {
    std::filesystem::create_directories(m_Dir.File("dev/usb"));
    // In text order ttyS10 would precede ttyS2, so the pair shows sorting by number; ttyprintk,
    // usb/hiddev0 and the top-level lp0 must be left out.
    for (const char* name :
         {"ttyS10", "ttyS2", "ttyUSB0", "ttyUSB1", "ttyprintk", "usb/lp0", "usb/hiddev0", "lp0"})
      WriteFileBytes(m_Dir.File(std::string("dev/") + name), "");
  }

  std::string Device(const char* name) const { return m_Dir.File(std::string("dev/") + name); }

  CTempDir m_Dir;
};

}  // namespace

TEST_F(CPrinterChoicesTest, DevicesOfEachKindAreListedInNumberOrder) {
  EXPECT_EQ(ListPrinterDevices(m_Dir.File("dev")),
            (std::vector<std::string>{Device("ttyS2"), Device("ttyS10"), Device("ttyUSB0"),
                                      Device("ttyUSB1"), Device("usb/lp0")}));
  EXPECT_TRUE(ListPrinterDevices(m_Dir.File("missing")).empty());
}

TEST_F(CPrinterChoicesTest, ADeviceIsKeptAsThePortThatReachesIt) {
  const CTilloraPrinterChoices choices({"Front desk"}, ListPrinterDevices(m_Dir.File("dev")));
  const std::vector<std::string>& places = choices.Places();
  ASSERT_EQ(places.size(), 18u + 1u + 5u);
  EXPECT_EQ(places[0], "LPT1");
  EXPECT_EQ(places[kCom1Place], "COM1");
  EXPECT_EQ(places[18], "Front desk");
  const auto place = [&](const char* device) {
    return static_cast<int>(std::find(places.begin(), places.end(), Device(device)) -
                            places.begin());
  };

  COptionsContainer options(QorvIniDb());
  options.SerialSettings.PortMap.SetDevicePath("COM5", Device("ttyUSB1"));
  const struct {
    const char* device;
    int place;
    const char* title;
    int port;
  } cases[] = {
      {"ttyUSB1", 6, "COM5", 4},                 // already mapped
      {"ttyUSB0", kCom16Place, "COM16", 15},     // the highest free serial port
      {"ttyS10", kCom16Place - 1, "COM15", 14},  // COM16 is taken now
      {"usb/lp0", 1, "LPT2", 17},                // a USB printer is a parallel port
  };
  for (const auto& device : cases) {
    choices.StorePlace(place(device.device), options);
    EXPECT_EQ(options.PrinterPortIndex, device.place) << device.device;
    EXPECT_EQ(options.PrinterTitle, device.title) << device.device;
    // Serial ports count from 0, so COM5 is port 4 although its place is 6.
    EXPECT_EQ(options.SerialSettings.Port, device.port) << device.device;
    EXPECT_EQ(options.SerialSettings.PortMap.GetDevicePath(device.title), Device(device.device));
    EXPECT_EQ(choices.PlaceIndex(options), device.place);
  }
  // A system printer is kept by its title.
  choices.StorePlace(18, options);
  EXPECT_EQ(options.PrinterPortIndex, 18);
  EXPECT_EQ(options.PrinterTitle, "Front desk");
  EXPECT_FALSE(options.UsesPrinterPort());
  EXPECT_EQ(choices.PlaceIndex(options), 18);
  // Place 19 exists, as the first device, yet a title that is no longer listed gives -1.
  options.PrinterTitle = "Gone";
  options.PrinterPortIndex = 19;
  EXPECT_EQ(choices.PlaceIndex(options), -1);
}
