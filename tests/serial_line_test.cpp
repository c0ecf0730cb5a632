/*
 * Checks how a port number becomes a device path and how termios settings are prepared for a
 * serial line. The settings are plain structures filled in by the tests, so no device is opened.
 */
#include "door/port/serial_line.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace {

TEST(SerialLineTest, PortsOneAndTwoNameTheirDeviceOrTheEnvironmentsChoice) {
  // Clears whatever the test run's own environment holds, so the defaults are what is seen first.
  unsetenv("NOTICOR_COM1");
  unsetenv("NOTICOR_COM2");
  EXPECT_EQ(PortDevicePath(1), "/dev/ttyS0");
  EXPECT_EQ(PortDevicePath(2), "/dev/ttyS1");
  setenv("NOTICOR_COM1", "/dev/ttyUSB0", 1);
  setenv("NOTICOR_COM2", "", 1);  // set but empty: the default stays
  EXPECT_EQ(PortDevicePath(1), "/dev/ttyUSB0");
  EXPECT_EQ(PortDevicePath(2), "/dev/ttyS1");
  // Any other number gives an empty path, not a guess at a device.
  for (int other : {0, 3, 4, -1}) EXPECT_EQ(PortDevicePath(other), "") << other;
  unsetenv("NOTICOR_COM1");
  unsetenv("NOTICOR_COM2");
}

// Rows marked false pair a bad speed, parity or size with otherwise good values; their B0 and 0
// are fillers that are never compared.
TEST(SerialLineTest, OnlyTheListedSpeedsAndFormatsAreSet) {
  const struct {
    long speed;
    int parity, dataBits;
    bool set;
    speed_t code;
    tcflag_t size;
  } cases[] = {
      {300, 0, 8, true, B300, CS8},     {1200, 0, 8, true, B1200, CS8}, {2400, 1, 7, true, B2400, CS7},
      {4800, 0, 5, true, B4800, CS5},   {9600, 0, 6, true, B9600, CS6}, {19200, 0, 8, true, B19200, CS8},
      {38400, 0, 8, true, B38400, CS8}, {57600, 0, 8, false, B0, 0},    {14400, 0, 8, false, B0, 0},
      {110, 0, 8, false, B0, 0},        {0, 0, 8, false, B0, 0},        {2400, 2, 8, false, B0, 0},
      {2400, -1, 8, false, B0, 0},      {2400, 0, 9, false, B0, 0},     {2400, 0, 4, false, B0, 0},
  };
  for (const auto& c : cases) {
    termios settings{};
    // B600 is not among the accepted speeds, so a speed left unset shows.
    cfsetispeed(&settings, B600);
    cfsetospeed(&settings, B600);
    // CS8 has both size bits set, so adding CS7 without clearing them first would still read as
    // CS8. Odd parity and two stop bits must likewise be cleared.
    settings.c_cflag |= CS8 | PARODD | CSTOPB;
    termios before = settings;
    ASSERT_EQ(SetLineFormat(settings, c.speed, c.parity, c.dataBits), c.set) << c.speed << " " << c.dataBits;
    // A refused format must leave the flags and speed as they were.
    if (!c.set) {
      EXPECT_EQ(settings.c_cflag, before.c_cflag);
      EXPECT_EQ(cfgetospeed(&settings), static_cast<speed_t>(B600));
      continue;
    }
    EXPECT_EQ(cfgetispeed(&settings), c.code);
    EXPECT_EQ(cfgetospeed(&settings), c.code);
    EXPECT_EQ(settings.c_cflag & CSIZE, c.size);
    EXPECT_EQ((settings.c_cflag & PARENB) != 0, c.parity == 1);
    EXPECT_EQ(settings.c_cflag & (PARODD | CSTOPB), 0u) << "even parity, one stop bit";
  }
}

TEST(SerialLineTest, RawLinePassesEveryByteAndKeepsDtrUpAtClosing) {
  for (bool modemLines : {false, true}) {
    termios settings{};
    // Starts with the very flags that must go; from an all-zero structure the checks for cleared
    // bits would pass without any work.
    settings.c_iflag = ICRNL | IXON | ISTRIP | INPCK;
    settings.c_oflag = OPOST | ONLCR;
    settings.c_lflag = ICANON | ECHO | ISIG | IEXTEN;
    settings.c_cflag = HUPCL | CRTSCTS;
    MakeRawLine(settings, modemLines);
    EXPECT_EQ(settings.c_iflag & (ICRNL | IXON | ISTRIP | INPCK), 0u);
    EXPECT_EQ(settings.c_oflag & OPOST, 0u);
    EXPECT_EQ(settings.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    // With HUPCL off, the last close does not drop DTR.
    EXPECT_EQ(settings.c_cflag & HUPCL, 0u);
    EXPECT_NE(settings.c_cflag & CREAD, 0u);
    EXPECT_NE(settings.c_cflag & CLOCAL, 0u);
    // Hardware flow control follows the argument, so the false round must clear the CRTSCTS set
    // above.
    EXPECT_EQ((settings.c_cflag & CRTSCTS) != 0, modemLines);
    EXPECT_EQ(settings.c_cc[VMIN], 1);
  }
}

}  // namespace
