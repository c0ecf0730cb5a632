/*
 * Tests how a configuration file is read into host lines, application settings and conference
 * records, and how colour names become terminal codes. Most tests join text blocks, write them to
 * a temporary folder, read them back with ReadConfiguration and compare the fields. The
 * interactive and the daily reading are both covered, since they treat conference names
 * differently. Damaged files have tests of their own: mixed line ends, a file that stops early, a
 * last record cut short and more than 99 records. One test sets the application's global state and
 * catches through a pipe what is sent to the caller.
 */
#include "app/configuration.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "app/application.h"
#include "app/news_state.h"
#include "door/port/port.h"
#include "door/session/door_state.h"
#include "test_support.h"

namespace {

// Writes a configuration file of the three host lines and body (CR LF ends); returns it as read.
Configuration Read(const TempDirectory& dir, const std::string& body, bool dailyRun = false) {
  WriteBytes(dir / "noticor.cfg", "/bbs\r\nMY BOARD\r\n2\r\n" + body);
  Configuration configuration;
  // EXPECT_TRUE and not ASSERT_TRUE, which cannot be used in a function that returns a value.
  EXPECT_TRUE(ReadConfiguration(dir / "noticor.cfg", dailyRun, configuration));
  return configuration;
}

// Returns the five lines of one conference record.
std::string Record(const std::string& name, const std::string& prefix = "/bbs/news/GEN",
                   const std::string& password = "") {
  // An empty password still gives its line end, so the record keeps its five lines and the next
  // one starts in the right place.
  return name + "\r\n" + prefix + "\r\n/bbs/news/NEWS\r\n/bbs/news/NEWSG\r\n" + password + "\r\n";
}

const std::string kApplicationLines = "unused\r\n  green \r\n\x1b[0;1;33m\r\npink\r\n\r\nBlue\r\n2\r\nunused\r\n";

}  // namespace

TEST(ConfigurationTest, HostLinesWithTheTypeReadAsANumber) {
  const struct {
    const char* third;
    HostType type;
  } cases[] = {{"1", HostType::Pcboard},  {"2", HostType::Local}, {"3", HostType::Door32},
               {"7", HostType::Gap},      {"0", HostType::Gap},   {"1,x", HostType::Pcboard},
               {" 2.4", HostType::Local}, {"", HostType::Gap},    {"PCB", HostType::Gap}};
  TempDirectory dir;
  for (const auto& c : cases) {
    // The blanks after the directory and before the board's name are there to show that host lines
    // are kept exactly, unlike the application lines.
    WriteBytes(dir / "door.cfg", "/bbs/host \r\n My Board\r\n" + std::string(c.third) + "\r\nLINE 4\r\nRED\r\n");
    Configuration configuration;
    ASSERT_TRUE(ReadConfiguration(dir / "door.cfg", false, configuration)) << c.third;
    EXPECT_EQ(configuration.host.hostDirectory, "/bbs/host ");
    EXPECT_EQ(configuration.host.bbsName, " My Board");
    EXPECT_EQ(configuration.host.hostType, c.type) << c.third;
    EXPECT_EQ(configuration.settings.Colour(1), "RED");  // line 4 is skipped, line 5 is colour 1
  }
  Configuration untouched;
  // A value set beforehand shows that a failed read leaves the caller's configuration as it was.
  untouched.host.bbsName = "KEPT";
  EXPECT_FALSE(ReadConfiguration(dir / "missing.cfg", false, untouched));
  EXPECT_FALSE(ReadConfiguration(dir.path(), false, untouched));  // a directory is no configuration file
  EXPECT_EQ(untouched.host.bbsName, "KEPT");
}

TEST(ConfigurationTest, ApplicationLinesAreTrimmedAndUpperCased) {
  TempDirectory dir;
  const Configuration configuration = Read(dir, kApplicationLines);
  const NewsSettings& settings = configuration.settings;
  EXPECT_EQ(settings.Colour(1), "GREEN");
  // Upper-casing also reaches the sequence's last letter, so m is stored as M; ColourCode makes it
  // small again.
  EXPECT_EQ(settings.Colour(2), "\x1b[0;1;33M");
  EXPECT_EQ(settings.Colour(3), "PINK");
  // An empty line still takes its place as colour 4, so BLUE stays colour 5.
  EXPECT_EQ(settings.Colour(4), "");
  EXPECT_EQ(settings.Colour(5), "BLUE");
  EXPECT_EQ(settings.defaultStyle, "2");
}

// A name has to match whole, so GREENISH is invalid, while a value starting with ESC [ is taken as
// it is apart from its final M. Anything else gives bright white and valid set to false.
TEST(ConfigurationTest, ColourValuesNameTheirCodes) {
  const struct {
    const char* value;
    const char* code;
    bool valid;
  } cases[] = {
      {"RED", "\x1b[31;1m", true},     {"BLUE", "\x1b[34;1m", true},
      {"MAGENTA", "\x1b[35;1m", true}, {"CYAN", "\x1b[36;1m", true},
      {"YELLOW", "\x1b[33;1m", true},  {"WHITE", "\x1b[37;1m", true},
      {"GREEN", "\x1b[32;1m", true},   {"\x1b[0;1;33M", "\x1b[0;1;33m", true},
      {"\x1b[", "\x1b[", true},        {"PINK", "\x1b[37;1m", false},
      {"", "\x1b[37;1m", false},       {"GREENISH", "\x1b[37;1m", false},
      {"\x1bX", "\x1b[37;1m", false},
  };
  for (const auto& c : cases) {
    // Starts as the opposite of what is expected, so the test fails if ColourCode leaves it unset.
    bool valid = !c.valid;
    EXPECT_EQ(ColourCode(c.value, valid), c.code) << c.value;
    EXPECT_EQ(valid, c.valid) << c.value;
  }
}

// Each field has its own rule: names are cut to 50 characters and trimmed, prefixes are trimmed,
// passwords keep their blanks.
TEST(ConfigurationTest, ConferenceRecordsAreTakenFieldByField) {
  TempDirectory dir;
  std::string sixty(60, 'N');
  Configuration configuration =
      Read(dir, kApplicationLines + Record(sixty) + Record("   " + std::string(60, 'B'), "  /bbs/B  ", "   ") +
                    Record("  Sysop Corner  ", "/bbs/S", " SECRET "));
  const NewsSettings& settings = configuration.settings;
  ASSERT_EQ(settings.ConferenceCount(), 3);
  EXPECT_EQ(settings.Conference(1).name, std::string(50, 'N'));  // first 50 characters only
  // Shows that the cut comes before the trimming: of 3 blanks and 60 letters the first 50
  // characters are kept, and 47 remain without the blanks. Trimming first would leave 50.
  EXPECT_EQ(settings.Conference(2).name, std::string(47, 'B'));  // 3 blanks leave 47 of text
  EXPECT_EQ(settings.Conference(2).entryPrefix, "/bbs/B");
  EXPECT_EQ(settings.Conference(2).password, "   ");
  EXPECT_EQ(settings.Conference(3).name, "Sysop Corner");
  EXPECT_EQ(settings.Conference(3).plainNewsFile, "/bbs/news/NEWS");
  EXPECT_EQ(settings.Conference(3).graphicsNewsFile, "/bbs/news/NEWSG");
  EXPECT_EQ(settings.Conference(3).password, " SECRET ");  // stored exactly

  // The daily run only prints the name, and takes it whole.
  configuration = Read(dir, kApplicationLines + Record("  " + sixty + " "), true);
  ASSERT_EQ(configuration.settings.ConferenceCount(), 1);
  // All 63 characters are kept, blanks included.
  EXPECT_EQ(configuration.settings.Conference(1).name, "  " + sixty + " ");
}

// Returns the lines of text (each ending in CR LF) with the line end ends(n) gives line n instead.
template <typename Ends>
std::string WithLineEnds(const std::string& text, Ends ends) {
  std::string bytes;
  // Raised before it is handed to ends, so the first line is number 1.
  int number = 0;
  // Each round takes the text up to the next CR LF and goes on 2 bytes after it. Text behind the
  // last CR LF would not be copied, so the input has to end in one.
  for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
    bytes += text.substr(at, end - at) + ends(++number);
  return bytes;
}

// Reads the same 21 lines with different line ends and expects the fields that the CR LF file
// gives, in both kinds of run.
TEST(ConfigurationTest, MixedLineEndsReadAsTheCrLfFileInBothRuns) {
  const std::string crLf = "/bbs/gap\r\nMY BOARD\r\n1\r\n" + kApplicationLines + Record("General", "/bbs/news/GEN") +
                           Record(" Local ", "/bbs/news/LOC", " pass ");
  const struct {
    const char* what;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    std::string (*end)(int line);
    int firstOther;  // the first line ending otherwise than line 1
  } cases[] = {
      {"lines 1-3 saved again with LF alone", [](int line) { return std::string(line <= 3 ? "\n" : "\r\n"); }, 4},
      // Not CR then LF: before an empty line that would be one CR LF.
      {"LF, CR and CR LF in turn",
       [](int line) { return std::string(line % 3 == 1   ? "\n"
                                         : line % 3 == 2 ? "\r"
                                                         : "\r\n"); }, 2},
      {"CR alone", [](int) { return std::string("\r"); }, 0},
      {"LF alone but the last line", [](int line) { return std::string(line < 21 ? "\n" : "\r"); }, 21},
  };
  // Both runs are tried because they read the conference name differently: " Local " is trimmed in
  // one and kept whole in the other.
  for (const bool dailyRun : {false, true}) {
    TempDirectory dir;
    WriteBytes(dir / "noticor.cfg", crLf);
    // The reference is read anew for each kind of run, so names are compared with names read by
    // the same rule.
    Configuration expected;
    ASSERT_TRUE(ReadConfiguration(dir / "noticor.cfg", dailyRun, expected));
    // Guards the reference itself: if it had lost a record, comparing against it would prove
    // little.
    ASSERT_EQ(expected.settings.ConferenceCount(), 2);
    EXPECT_FALSE(expected.lineEnds.Mixed());
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (dailyRun ? ", daily run" : ", interactive run"));
      WriteBytes(dir / "noticor.cfg", WithLineEnds(crLf, c.end));
      // A new object for each case, so nothing from the case before can hide a field that was not
      // read.
      Configuration read;
      ASSERT_TRUE(ReadConfiguration(dir / "noticor.cfg", dailyRun, read));
      EXPECT_EQ(read.host.hostDirectory, "/bbs/gap");
      EXPECT_EQ(read.host.bbsName, "MY BOARD");
      EXPECT_EQ(read.host.hostType, HostType::Pcboard);
      for (int colour = 1; colour <= 5; ++colour)
        EXPECT_EQ(read.settings.Colour(colour), expected.settings.Colour(colour));
      EXPECT_EQ(read.settings.defaultStyle, "2");
      ASSERT_EQ(read.settings.ConferenceCount(), 2);
      for (int n = 1; n <= 2; ++n) {
        const ConferenceRecord& got = read.settings.Conference(n);
        const ConferenceRecord& want = expected.settings.Conference(n);
        EXPECT_EQ(got.name, want.name);
        EXPECT_EQ(got.entryPrefix, want.entryPrefix);
        EXPECT_EQ(got.plainNewsFile, want.plainNewsFile);
        EXPECT_EQ(got.graphicsNewsFile, want.graphicsNewsFile);
        EXPECT_EQ(got.password, want.password);
      }
      EXPECT_FALSE(read.droppedRecord);
      // 0 stands for a file with one kind of line end, which is why Mixed is expected to be true
      // just when this is not 0.
      EXPECT_EQ(read.lineEnds.FirstOtherLine(), c.firstOther);
      EXPECT_EQ(read.lineEnds.Mixed(), c.firstOther != 0);
    }
  }
}

TEST(ConfigurationTest, AtMost99ConferencesAreRead) {
  TempDirectory dir;
  std::string records;
  for (int i = 1; i <= 100; ++i) records += Record("Conference " + std::to_string(i));
  const Configuration configuration = Read(dir, kApplicationLines + records);
  EXPECT_EQ(configuration.settings.ConferenceCount(), 99);
  // The last one kept is the 99th of the file, so the 100th neither replaces it nor pushes out an
  // earlier one.
  EXPECT_EQ(configuration.settings.Conference(99).name, "Conference 99");
}

// The records after the 99th are counted, so that the nightly run can say how many it left out.
TEST(ConfigurationTest, TheRecordsAfterThe99thAreCounted) {
  // With 101 whole records and one cut short, records 100, 101 and the cut one are left out, which
  // makes 3. With 98 whole ones the cut record is the 99th: it is dropped as incomplete and not
  // counted here.
  const struct {
    int whole;
    std::string after;  // what follows the whole records
    int leftOut;
  } cases[] = {
      {99, "", 0},
      {99, "\r\n\r\n  \r\n", 0},  // blank lines at the end are no record
      {100, "", 1},
      {102, "\r\n\r\n", 3},
      {101, "Cut\r\n/bbs/cut\r\n", 3},  // one cut short counts too
      {98, "Cut\r\n/bbs/cut\r\n", 0},   // dropped within the 99, not left out
  };
  for (const auto& c : cases) {
    TempDirectory dir;
    std::string records;
    for (int i = 1; i <= c.whole; ++i) records += Record("Conference " + std::to_string(i));
    const Configuration configuration = Read(dir, kApplicationLines + records + c.after);
    EXPECT_EQ(configuration.recordsLeftOut, c.leftOut) << c.whole << " records, then " << c.after;
    // With 98 whole records the count stays 98, as the incomplete 99th is not kept.
    EXPECT_EQ(configuration.settings.ConferenceCount(), std::min(c.whole, 99)) << c.whole;
  }
}

TEST(ConfigurationTest, ShortFilesReadAsEmptyAndDropAPartialRecord) {
  TempDirectory dir;
  {
    // Lines past the end of the file read as empty, and reading still succeeds.
    const Configuration configuration = Read(dir, "");  // ends after the host lines
    EXPECT_EQ(configuration.settings.Colour(1), "");
    EXPECT_EQ(configuration.settings.defaultStyle, "");
    EXPECT_EQ(configuration.settings.ConferenceCount(), 0);
  }
  {
    // Two of five lines are too few for a record; the whole one before it is kept.
    const Configuration configuration = Read(dir, kApplicationLines + Record("Whole") + "Cut\r\n/bbs/cut\r\n");
    ASSERT_EQ(configuration.settings.ConferenceCount(), 1);
    EXPECT_EQ(configuration.settings.Conference(1).name, "Whole");
  }
  {
    const Configuration configuration = Read(dir, kApplicationLines);  // no records at all
    EXPECT_EQ(configuration.settings.ConferenceCount(), 0);
  }
}

// A pipe stands in for the caller's connection, so the error lines can be read back and compared
// byte for byte.
TEST(ConfigurationTest, InvalidColoursPrintTheErrorLineAndBecomeBrightWhite) {
  // door and news are global, so they are reset to keep earlier tests from showing through.
  ResetApplication();
  int callerSide[2];
  ASSERT_EQ(pipe(callerSide), 0);
  // The write end is still open when the pipe is read, so if nothing was sent a blocking read
  // would wait forever.
  fcntl(callerSide[0], F_SETFL, O_NONBLOCK);
  PortUseDevice(callerSide[1]);
  door.localOnly = false;
  news.settings.Colour(1) = "GREEN";
  news.settings.Colour(2) = "PINK";
  news.settings.Colour(3) = "\x1b[0;1;33M";
  news.settings.Colour(4) = "";
  news.settings.Colour(5) = "RED";
  // Replaces each colour value in the settings with its code and sends an error line for each
  // invalid one: here colour 2 (PINK) and colour 4 (empty), in that order.
  MapColours(news.settings);
  // The port lets go of the pipe before its ends are closed below, so that it does not keep a
  // closed descriptor.
  PortUseDevice(-1);
  std::string sent(4096, '\0');
  ssize_t got = read(callerSide[0], sent.data(), sent.size());
  // A read that fails or finds nothing gives an empty string, and the comparison below then
  // reports it.
  sent.resize(got > 0 ? static_cast<size_t>(got) : 0);
  close(callerSide[0]);
  close(callerSide[1]);
  EXPECT_EQ(sent,
            "Error in configuration file!  Color --> PINK <-- invalid\r\n"
            "Error in configuration file!  Color -->  <-- invalid\r\n");
  EXPECT_EQ(news.settings.Colour(1), "\x1b[32;1m");
  EXPECT_EQ(news.settings.Colour(2), "\x1b[37;1m");
  EXPECT_EQ(news.settings.Colour(3), "\x1b[0;1;33m");
  EXPECT_EQ(news.settings.Colour(4), "\x1b[37;1m");
  EXPECT_EQ(news.settings.Colour(5), "\x1b[31;1m");
}

// Marks the line between a record that counts and one that is dropped. Once the fourth line has
// its line end, a missing password line reads as an empty password; without that line end the
// record is incomplete.
TEST(ConfigurationTest, TheEndOfTheFileInsideTheLastRecord) {
  // Ends without a CR LF, so each case can add its own ending.
  const std::string lastFourLines = "Last\r\n/bbs/L\r\n/bbs/news/LNEWS\r\n/bbs/news/LNEWSG";
  const struct {
    const char* what;
    std::string tail;
    int conferences;
    // The dropped record's name just as it stands in the file, blanks included, or nothing when no
    // record was cut. Blank lines alone are not a record.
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
    // A whole record always comes first, so each case also shows that the damaged end leaves it
    // unharmed.
    const Configuration configuration = Read(dir, kApplicationLines + Record("Whole", "/bbs/W", "SECRET") + c.tail);
    const NewsSettings& settings = configuration.settings;
    EXPECT_EQ(configuration.droppedRecord, c.dropped) << c.what;
    ASSERT_EQ(settings.ConferenceCount(), c.conferences) << c.what;
    EXPECT_EQ(settings.Conference(1).password, "SECRET") << c.what;
    if (c.conferences == 2) {
      EXPECT_EQ(settings.Conference(2).name, "Last");
      EXPECT_EQ(settings.Conference(2).graphicsNewsFile, "/bbs/news/LNEWSG");
      EXPECT_EQ(settings.Conference(2).password, "") << c.what;  // no password asked
    } else {
      EXPECT_EQ(settings.conferences.back().name, "Whole") << c.what;  // nothing of a dropped record is kept
    }
  }
}
