#include "app/configuration.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "door/session/output.h"
#include "door/port/port.h"

#include "test_support.h"

namespace {

// Writes a configuration file of the given lines (CR LF ends) and opens it past its three host lines.
void OpenConfiguration(const TempDirectory& dir, const std::string& body, TextLineReader& file) {
  WriteBytes(dir / "noticor.cfg", "/bbs\r\nMY BOARD\r\n2\r\n" + body);
  ASSERT_TRUE(file.Open(dir / "noticor.cfg"));
  std::string line;
  for (int i = 0; i < 3; ++i) file.ReadLine(line);
}

// Returns the five lines of one conference record.
std::string Record(const std::string& name, const std::string& prefix = "/bbs/news/GEN",
                   const std::string& password = "") {
  return name + "\r\n" + prefix + "\r\n/bbs/news/NEWS\r\n/bbs/news/NEWSG\r\n" + password + "\r\n";
}

const std::string kApplicationLines =
    "unused\r\n  green \r\n\x1b[0;1;33m\r\npink\r\n\r\nBlue\r\n2\r\nunused\r\n";

}  // namespace

TEST(ConfigurationTest, ApplicationLinesAreTrimmedAndUpperCased) {
  TempDirectory dir;
  TextLineReader file;
  OpenConfiguration(dir, kApplicationLines, file);
  ReadApplicationLines(file);
  EXPECT_EQ(configuredColours[1], "GREEN");
  EXPECT_EQ(configuredColours[2], "\x1b[0;1;33M");
  EXPECT_EQ(configuredColours[3], "PINK");
  EXPECT_EQ(configuredColours[4], "");
  EXPECT_EQ(configuredColours[5], "BLUE");
  EXPECT_EQ(defaultStyle, "2");
}

TEST(ConfigurationTest, ColourValuesNameTheirCodes) {
  const struct {
    const char* value;
    const char* code;
    bool valid;
  } cases[] = {
      {"RED", "\x1b[31;1m", true},     {"BLUE", "\x1b[34;1m", true},    {"MAGENTA", "\x1b[35;1m", true},
      {"CYAN", "\x1b[36;1m", true},    {"YELLOW", "\x1b[33;1m", true},  {"WHITE", "\x1b[37;1m", true},
      {"GREEN", "\x1b[32;1m", true},   {"\x1b[0;1;33M", "\x1b[0;1;33m", true},
      {"\x1b[", "\x1b[", true},        {"PINK", "\x1b[37;1m", false},   {"", "\x1b[37;1m", false},
      {"GREENISH", "\x1b[37;1m", false}, {"\x1bX", "\x1b[37;1m", false},
  };
  for (const auto& c : cases) {
    bool valid = !c.valid;
    EXPECT_EQ(ColourCode(c.value, valid), c.code) << c.value;
    EXPECT_EQ(valid, c.valid) << c.value;
  }
}

TEST(ConfigurationTest, ConferenceRecordsAreTakenFieldByField) {
  TempDirectory dir;
  TextLineReader file;
  std::string sixty(60, 'N');
  OpenConfiguration(dir,
                    kApplicationLines + Record(sixty) + Record("   " + std::string(60, 'B'), "  /bbs/B  ", "   ") +
                        Record("  Sysop Corner  ", "/bbs/S", " SECRET "),
                    file);
  ReadApplicationLines(file);
  ReadConferenceTable(file, false);
  ASSERT_EQ(conferenceCount, 3);
  EXPECT_EQ(conferences[1].name, std::string(50, 'N'));  // first 50 characters only
  EXPECT_EQ(conferences[2].name, std::string(47, 'B'));  // 3 blanks leave 47 of text
  EXPECT_EQ(conferences[2].entryPrefix, "/bbs/B");
  EXPECT_EQ(conferences[2].password, "   ");
  EXPECT_EQ(conferences[3].name, "Sysop Corner");
  EXPECT_EQ(conferences[3].plainNewsFile, "/bbs/news/NEWS");
  EXPECT_EQ(conferences[3].graphicsNewsFile, "/bbs/news/NEWSG");
  EXPECT_EQ(conferences[3].password, " SECRET ");  // stored exactly

  // The daily run only prints the name, and takes it whole.
  TextLineReader again;
  OpenConfiguration(dir, kApplicationLines + Record("  " + sixty + " "), again);
  ReadApplicationLines(again);
  ReadConferenceTable(again, true);
  ASSERT_EQ(conferenceCount, 1);
  EXPECT_EQ(conferences[1].name, "  " + sixty + " ");
}

TEST(ConfigurationTest, AtMost99ConferencesAreRead) {
  TempDirectory dir;
  TextLineReader file;
  std::string records;
  for (int i = 1; i <= 100; ++i) records += Record("Conference " + std::to_string(i));
  OpenConfiguration(dir, kApplicationLines + records, file);
  ReadApplicationLines(file);
  ReadConferenceTable(file, false);
  EXPECT_EQ(conferenceCount, 99);
  EXPECT_EQ(conferences[99].name, "Conference 99");
}

TEST(ConfigurationTest, ShortFilesReadAsEmptyAndDropAPartialRecord) {
  TempDirectory dir;
  {
    TextLineReader file;
    OpenConfiguration(dir, "", file);  // ends after the host lines
    configuredColours[1] = "stale";
    ReadApplicationLines(file);
    EXPECT_EQ(configuredColours[1], "");
    EXPECT_EQ(defaultStyle, "");
    ReadConferenceTable(file, false);
    EXPECT_EQ(conferenceCount, 0);
  }
  {
    TextLineReader file;
    OpenConfiguration(dir, kApplicationLines + Record("Whole") + "Cut\r\n/bbs/cut\r\n", file);
    ReadApplicationLines(file);
    ReadConferenceTable(file, false);
    ASSERT_EQ(conferenceCount, 1);
    EXPECT_EQ(conferences[1].name, "Whole");
  }
  {
    TextLineReader file;
    OpenConfiguration(dir, kApplicationLines, file);  // no records at all
    ReadApplicationLines(file);
    ReadConferenceTable(file, false);
    EXPECT_EQ(conferenceCount, 0);
  }
}

TEST(ConfigurationTest, InvalidColoursPrintTheErrorLineAndBecomeBrightWhite) {
  int callerSide[2];
  ASSERT_EQ(pipe(callerSide), 0);
  fcntl(callerSide[0], F_SETFL, O_NONBLOCK);
  PortUseDevice(callerSide[1]);
  localOnly = false;
  configuredColours[1] = "GREEN";
  configuredColours[2] = "PINK";
  configuredColours[3] = "\x1b[0;1;33M";
  configuredColours[4] = "";
  configuredColours[5] = "RED";
  MapColours();
  PortUseDevice(-1);
  std::string sent(4096, '\0');
  ssize_t got = read(callerSide[0], sent.data(), sent.size());
  sent.resize(got > 0 ? static_cast<size_t>(got) : 0);
  close(callerSide[0]);
  close(callerSide[1]);
  EXPECT_EQ(sent,
            "Error in configuration file!  Color --> PINK <-- invalid\r\n"
            "Error in configuration file!  Color -->  <-- invalid\r\n");
  EXPECT_EQ(configuredColours[1], "\x1b[32;1m");
  EXPECT_EQ(configuredColours[2], "\x1b[37;1m");
  EXPECT_EQ(configuredColours[3], "\x1b[0;1;33m");
  EXPECT_EQ(configuredColours[4], "\x1b[37;1m");
  EXPECT_EQ(configuredColours[5], "\x1b[31;1m");
}

TEST(ConfigurationTest, TheEndOfTheFileInsideTheLastRecord) {
  const std::string lastFourLines = "Last\r\n/bbs/L\r\n/bbs/news/LNEWS\r\n/bbs/news/LNEWSG";
  const struct {
    const char* what;
    std::string tail;
    int conferences;
    std::optional<std::string> dropped;
  } cases[] = {
      {"password line left out after the CR LF", lastFourLines + "\r\n", 2, std::nullopt},
      {"the same before a Ctrl-Z", lastFourLines + "\r\n\x1a", 2, std::nullopt},
      {"graphics NEWS line without its line end", lastFourLines, 1, "Last"},
      {"two lines only", "Cut\r\n/bbs/cut\r\n", 1, "Cut"},
      {"the name line only, unended", "  Cut  ", 1, "  Cut  "},
      {"blank lines after the last record", "\r\n  \r\n", 1, std::nullopt},
  };
  for (const auto& c : cases) {
    TempDirectory dir;
    TextLineReader file;
    OpenConfiguration(dir, kApplicationLines + Record("Whole", "/bbs/W", "SECRET") + c.tail, file);
    ReadApplicationLines(file);
    conferences[2] = {"stale", "stale", "stale", "stale", "stale"};
    EXPECT_EQ(ReadConferenceTable(file, false), c.dropped) << c.what;
    ASSERT_EQ(conferenceCount, c.conferences) << c.what;
    EXPECT_EQ(conferences[1].password, "SECRET") << c.what;
    if (c.conferences == 2) {
      EXPECT_EQ(conferences[2].name, "Last");
      EXPECT_EQ(conferences[2].graphicsNewsFile, "/bbs/news/LNEWSG");
      EXPECT_EQ(conferences[2].password, "") << c.what;  // no password asked
    }
  }
}
