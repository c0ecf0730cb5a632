#include "app/web_publish.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <regex>

#include "app/ansi_html.h"
#include "app/daily.h"
#include "app/entry_layout.h"
#include "app/news_builder.h"
#include "app/web_options.h"
#include "app/web_pages.h"
#include "app/web_render.h"
#include "door/system/file_operations.h"
#include "door/system/file_times.h"
#include "news_fixture.h"
#include "test_support.h"

namespace {

const std::string kHeading = "Noticor Version #3.20\n\nDaily Maintenance Routines\n\n";
const std::string kEnd = "End of Noticor Daily Event!\n";
const std::string kDone = "Check Expiration Dates & Renumbering... Done!\nCreating News File... Done!\n";
const std::string kWebDone = "Creating Web Pages... Done!\n";
const std::string kIndexDone = "Creating Web Index... Done!\n";
const std::string kHeadLines =
    "C:\\PCB\r\nThe Test Board\r\n1\r\n-\r\nRED\r\nGREEN\r\nYELLOW\r\nWHITE\r\nCYAN\r\n1\r\n-\r\n";
const std::vector<std::string> kColours = {"\x1b[31;1m", "\x1b[32;1m", "\x1b[33;1m", "\x1b[34;1m", "\x1b[35;1m"};

class WebPublishTest : public NewsConference {
 protected:
  void SetUp() override {
    NewsConference::SetUp();
    // A zone two hours east of UTC, so that the feed's offsets show.
    const char* zone = std::getenv("TZ");
    savedZone = zone ? std::optional<std::string>(zone) : std::nullopt;
    setenv("TZ", "XST-2", 1);
    tzset();
  }
  void TearDown() override {
    if (savedZone) setenv("TZ", savedZone->c_str(), 1);
    else unsetenv("TZ");
    tzset();
    TestWebRenderingFails(false);
    NewsConference::TearDown();
  }

  // Returns a conference record's five lines for the entries and NEWS files under name.
  std::string Record(const std::string& title, const std::string& name, const std::string& password = "") {
    return title + "\r\n" + At(name) + "\r\n" + At(name + ".NWS") + "\r\n" + At(name + "G.NWS") + "\r\n" + password +
           "\r\n";
  }

  // Writes typed entry n of the conference under name, both copies.
  void WriteTyped(const std::string& name, int n, const TypedEntry& entry, int style) {
    WriteBytes(At(name + "." + EntryNumberText(n)), EntryFileBytes(PlainCopyLines(entry, style)));
    WriteBytes(At(name + "G." + EntryNumberText(n)), EntryFileBytes(GraphicsCopyLines(entry, style, kColours)));
  }

  // Runs the nightly run with the web output into web/ and returns what it printed.
  std::string RunDaily(bool web = true) {
    if (web) SetWebOptions({At("web"), "https://bbs.example.org/news/"});
    const std::string output = At("console.out");
    const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    exitCode = DailyMaintenance(At("news.cfg"), {fd, jobsAsked});
    close(fd);
    SetWebOptions({});
    std::string printed = ReadBytes(output);
    std::filesystem::remove(output);
    return printed;
  }

  // Returns every file of the web folder by name, with its bytes.
  std::map<std::string, std::string> WebFiles() {
    std::map<std::string, std::string> files;
    if (!std::filesystem::exists(At("web"))) return files;
    for (const auto& entry : std::filesystem::directory_iterator(At("web")))
      files[entry.path().filename().string()] = ReadBytes(entry.path().string());
    return files;
  }

  std::string Web(const std::string& name) { return ReadBytes(At("web/" + name)); }

  int exitCode = -1;
  // How many workers RunDaily asks for: 0 as many as the run would take.
  int jobsAsked = 0;
  std::optional<std::string> savedZone;
};

// Returns what stands between each <tag> and </tag> of text, in order.
std::vector<std::string> Elements(const std::string& text, const std::string& tag) {
  std::vector<std::string> found;
  const std::regex element("<" + tag + ">([^<]*)</" + tag + ">");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), element); it != std::sregex_iterator(); ++it)
    found.push_back((*it)[1]);
  return found;
}

std::vector<std::string> Names(const std::map<std::string, std::string>& files) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : files) names.push_back(name);
  return names;
}

}  // namespace

// One public and one passworded conference: the console says what was
// written, and nothing of the passworded one reaches the web folder.
TEST_F(WebPublishTest, OnlyConferencesWithoutAPasswordArePublished) {
  WriteBytes(At("news.cfg"), kHeadLines + Record("General News", "GEN") + Record("Sysop Corner", "SYS", "HUSH"));
  WriteTyped("GEN", 1, {"00-00-00", "03-01-25", "Welcome", {"First words."}}, 1);
  WriteTyped("GEN", 2, {"00-00-00", "03-14-25", "Second <b>", {"More & more."}}, 2);
  WriteBytes(At("GEN.000"), "General header\r\n");
  WriteBytes(At("GENG.000"), "\x1b[1;36mGeneral header\r\n");
  WriteTyped("SYS", 1, {"00-00-00", "03-02-25", "Private matters", {"Hidden-body-text"}}, 1);

  EXPECT_EQ(RunDaily(), kHeading + "General News\n" + kDone + kWebDone + "\n" + "Sysop Corner\n" + kDone + "\n" +
                            kIndexDone + kEnd);
  EXPECT_EQ(exitCode, 0);
  const auto files = WebFiles();
  EXPECT_EQ(Names(files),
            (std::vector<std::string>{"general-news.atom", "general-news.html", "index.html", "noticor.css"}));
  for (const auto& [name, bytes] : files)
    for (const char* secret : {"Sysop", "sysop", "Private", "Hidden-body-text", "HUSH", "SYS"})
      EXPECT_EQ(bytes.find(secret), std::string::npos) << secret << " in " << name;

  const std::string feed = Web("general-news.atom");
  EXPECT_EQ(Elements(feed, "title"), (std::vector<std::string>{"General News", "Second &lt;b&gt;", "Welcome"}));
  EXPECT_EQ(Elements(feed, "published"),
            (std::vector<std::string>{"2025-03-14T00:00:00+02:00", "2025-03-01T00:00:00+02:00"}));
  EXPECT_EQ(Elements(feed, "updated").front(), "2025-03-14T00:00:00+02:00");
  EXPECT_NE(feed.find("<name>The Test Board</name>"), std::string::npos);
  const std::string page = Web("general-news.html");
  EXPECT_NE(page.find("<pre class=\"screen\">\n<span class=\"f11\">General header</span>\n"), std::string::npos);
  EXPECT_NE(page.find("2 entries, newest <time datetime=\"2025-03-14\">"), std::string::npos);
  EXPECT_NE(Web("index.html")
                .find("<tr id=\"c-general-news\"><td><a href=\"general-news.html\">General News</a></td>"
                      "<td>2</td><td><time datetime=\"2025-03-14\">2025-03-14</time></td>"),
            std::string::npos);
  EXPECT_EQ(Web("noticor.css"), StyleSheet());
}

// A password added, a record renamed or removed: that conference's files go;
// the sysop's own files in the folder stay.
TEST_F(WebPublishTest, PagesGoWhenTheirConferenceIsNoLongerPublished) {
  WriteTyped("GEN", 1, {"00-00-00", "03-01-25", "Welcome", {"hello"}}, 1);
  WriteTyped("SYS", 1, {"00-00-00", "03-01-25", "Private", {"hush"}}, 2);
  WriteBytes(At("news.cfg"), kHeadLines + Record("General", "GEN") + Record("Sysop", "SYS"));
  RunDaily();
  EXPECT_EQ(Names(WebFiles()), (std::vector<std::string>{"general.atom", "general.html", "index.html", "noticor.css",
                                                         "sysop.atom", "sysop.html"}));
  WriteBytes(At("web/about.html"), "<p>The sysop's own page</p>\n");

  WriteBytes(At("news.cfg"), kHeadLines + Record("General", "GEN") + Record("Sysop", "SYS", "  secret"));
  RunDaily();
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(Names(WebFiles()),
            (std::vector<std::string>{"about.html", "general.atom", "general.html", "index.html", "noticor.css"}));
  EXPECT_EQ(Web("index.html").find("sysop"), std::string::npos);

  // A password of blanks is none: the conference is back.
  WriteBytes(At("news.cfg"), kHeadLines + Record("General, renamed", "GEN") + Record("Sysop", "SYS", "   "));
  RunDaily();
  EXPECT_EQ(Names(WebFiles()), (std::vector<std::string>{"about.html", "general-renamed.atom", "general-renamed.html",
                                                         "index.html", "noticor.css", "sysop.atom", "sysop.html"}));

  WriteBytes(At("news.cfg"), kHeadLines);
  RunDaily();
  EXPECT_EQ(Names(WebFiles()), (std::vector<std::string>{"about.html", "index.html", "noticor.css"}));
  EXPECT_NE(Web("index.html").find("<p>No conference is published.</p>"), std::string::npos);
  EXPECT_EQ(Web("about.html"), "<p>The sysop's own page</p>\n");
}

// A conference another run holds is not rebuilt: its page and feed stay as
// they were, and so does its row of the index.
TEST_F(WebPublishTest, AConferenceNotRebuiltKeepsItsPages) {
  WriteBytes(At("news.cfg"), kHeadLines + Record("Held", "HELD") + Record("Free", "FREE"));
  WriteTyped("HELD", 1, {"00-00-00", "03-01-25", "Old news", {"old"}}, 1);
  WriteTyped("FREE", 1, {"00-00-00", "03-01-25", "Free news", {"free"}}, 1);
  RunDaily();
  const auto before = WebFiles();
  const std::string heldRow = Web("index.html").substr(Web("index.html").find("<tr id=\"c-held\">"));

  WriteTyped("HELD", 2, {"00-00-00", "03-15-25", "New news", {"new"}}, 1);
  WriteTyped("FREE", 2, {"00-00-00", "03-15-25", "More free news", {"more"}}, 1);
  const int other = open(At("HELD.LCK").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  const std::string printed = RunDaily();
  close(other);
  EXPECT_EQ(printed, kHeading + "Held\n  Conference Held is busy in another run: left as it is\n\nFree\n" + kDone +
                         kWebDone + "\n" + kIndexDone + kEnd);
  EXPECT_EQ(exitCode, 1);
  const auto after = WebFiles();
  EXPECT_EQ(after.at("held.html"), before.at("held.html"));
  EXPECT_EQ(after.at("held.atom"), before.at("held.atom"));
  EXPECT_NE(after.at("free.atom"), before.at("free.atom"));
  EXPECT_NE(after.at("index.html").find(heldRow.substr(0, heldRow.find('\n'))), std::string::npos);
  EXPECT_NE(after.at("index.html").find("<td>2</td><td><time datetime=\"2025-03-15\">"), std::string::npos);
}

// A failure is a line of its own and exit code 1; what was there stays, and
// the NEWS files are built all the same.
TEST_F(WebPublishTest, AFailureIsReportedAndTheOldPagesStay) {
  // Above the NEWS files, the stylesheet and the index below, under the page and feed.
  constexpr size_t kLimitBetweenNewsAndWeb = 3000;
  WriteBytes(At("news.cfg"), kHeadLines + Record("General", "GEN"));
  WriteTyped("GEN", 1, {"00-00-00", "03-01-25", "Welcome", {"hello"}}, 1);
  RunDaily();
  const std::string oldFeed = Web("general.atom");
  WriteTyped("GEN", 2, {"00-00-00", "03-15-25", "Later", {"later"}}, 1);
  std::filesystem::remove(At("web/general.html"));
  std::filesystem::create_directory(At("web/general.html"));
  EXPECT_EQ(RunDaily(), kHeading + "General\n" + kDone + "Creating Web Pages...\n  Cannot create web page " +
                            At("web/general.html") + ": Is a directory\n\n" + kIndexDone + kEnd);
  EXPECT_EQ(exitCode, 1);
  EXPECT_EQ(Web("general.atom"), oldFeed);  // both or neither
  EXPECT_NE(ReadBytes(At("GEN.NWS")).find("Later"), std::string::npos);

  // The markup cannot be made (memory runs out on the renderer's thread): the same.
  std::filesystem::remove(At("web/general.html"));
  RunDaily();
  const std::string oldPage = Web("general.html");
  const std::string feedBefore = Web("general.atom");
  WriteTyped("GEN", 3, {"00-00-00", "03-16-25", "Latest", {"latest"}}, 2);
  TestWebRenderingFails(true);
  EXPECT_EQ(RunDaily(), kHeading + "General\n" + kDone + "Creating Web Pages...\n  Cannot make web page " +
                            At("web/general.html") + ": Cannot allocate memory\n\n" + kIndexDone + kEnd);
  TestWebRenderingFails(false);
  EXPECT_EQ(exitCode, 1);
  EXPECT_EQ(Web("general.html"), oldPage);
  EXPECT_EQ(Web("general.atom"), feedBefore);
  EXPECT_NE(ReadBytes(At("GEN.NWS")).find("Latest"), std::string::npos);

  // The disk refuses the page and the feed part-way as the renderer's thread
  // writes them, while the NEWS files fit (an entry of ampersands grows
  // fivefold on the page, ninefold in the feed): the same, and no temporary stays.
  const std::vector<std::string> webNames = Names(WebFiles());
  WriteTyped("GEN", 4, {"00-00-00", "03-17-25", "Ampersands", std::vector<std::string>(12, std::string(70, '&'))}, 1);
  {
    FileSizeLimit limit(kLimitBetweenNewsAndWeb);
    EXPECT_EQ(RunDaily(), kHeading + "General\n" + kDone + "Creating Web Pages...\n  Cannot write web page " +
                              At("web/general.html") + ": File too large\n  Cannot write web feed " +
                              At("web/general.atom") + ": File too large\n\n" + kIndexDone + kEnd);
  }
  EXPECT_EQ(exitCode, 1);
  EXPECT_LT(ReadBytes(At("GENG.NWS")).size(), kLimitBetweenNewsAndWeb);
  EXPECT_NE(ReadBytes(At("GEN.NWS")).find("Ampersands"), std::string::npos);
  EXPECT_EQ(Web("general.html"), oldPage);
  EXPECT_EQ(Web("general.atom"), feedBefore);
  EXPECT_EQ(Names(WebFiles()), webNames);

  // No folder to write into: no web output at all, the maintenance goes on.
  WriteBytes(At("plain-file"), "");
  SetWebOptions({});
  const std::string output = At("console.out");
  const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  SetWebOptions({At("plain-file"), "https://bbs.example.org/"});
  exitCode = DailyMaintenance(At("news.cfg"), {fd, jobsAsked});
  close(fd);
  EXPECT_EQ(ReadBytes(output), kHeading + "  Cannot use web folder " + At("plain-file") + ": Not a directory\n" +
                                   "General\n" + kDone + "\n" + kEnd);
  EXPECT_EQ(exitCode, 1);
}

// What the feed says of each entry: typed ones their frame's title and date,
// imported ones their first words and their file's day; ids stay with the text.
TEST_F(WebPublishTest, FeedEntriesKeepTheirIdsThroughRenumberingAndNewDates) {
  WriteBytes(At("news.cfg"), kHeadLines + Record("General", "GEN"));
  WriteTyped("GEN", 1, {"00-00-00", "12-31-94", "Old times", {"from last century"}}, 2);
  WriteTyped("GEN", 2, {"03-20-25", "03-10-25", "Same words", {"twice"}}, 1);
  WriteTyped("GEN", 3, {"00-00-00", "03-10-25", "Same words", {"twice"}}, 1);
  WriteBytes(At("GEN.004"), "00-00-00\r\n\r\n  Imported notice  \r\nbody\r\n");
  WriteBytes(At("GENG.004"), "00-00-00\r\n\x1b[1mImported notice\r\n");
  FileSetTime(At("GEN.004"), 2025, 3, 12, 15, 30, 0);
  RunDaily();
  const std::string first = Web("general.atom");
  const std::vector<std::string> ids = Elements(first, "id");
  ASSERT_EQ(ids.size(), 5u);  // the feed's own, then the entries newest first
  EXPECT_EQ(Elements(first, "title"),
            (std::vector<std::string>{"General", "Imported notice", "Same words", "Same words", "Old times"}));
  EXPECT_EQ(Elements(first, "published"),
            (std::vector<std::string>{"2025-03-12T00:00:00+02:00", "2025-03-10T00:00:00+02:00",
                                      "2025-03-10T00:00:00+02:00", "1994-12-31T00:00:00+02:00"}));
  EXPECT_NE(ids[2], ids[3]);  // the same text twice is two entries

  // Entry 2 expires and the rest move down; entry 4 is re-dated (its stamp rewritten).
  TestClockSet({2025, 3, 21, 10, 0, 0});
  WriteBytes(At("GEN.004"), "12-31-25\r\n\r\n  Imported notice  \r\nbody\r\n");
  FileSetTime(At("GEN.004"), 2025, 3, 12, 15, 30, 0);
  RunDaily();
  EXPECT_FALSE(FileExists(At("GEN.004")));
  const std::vector<std::string> later = Elements(Web("general.atom"), "id");
  EXPECT_EQ(later, (std::vector<std::string>{ids[0], ids[1], ids[2], ids[4]}));
}

// Conferences done in worker processes give the folder one process gives.
TEST_F(WebPublishTest, WorkersWriteWhatOneRunWrites) {
  std::string configuration = kHeadLines;
  for (int c = 1; c <= 6; ++c) {
    const std::string name = "C" + std::to_string(c);
    configuration += Record("Conference " + std::to_string(c), name, c == 4 ? "pw" : "");
    for (int n = 1; n <= c; ++n)
      WriteTyped(name, n, {n == 2 ? "01-01-20" : "00-00-00", "03-0" + std::to_string(n) + "-25", "Entry", {name}},
                 n % 2 + 1);
  }
  std::map<std::string, std::string> byJobs[2];
  for (int jobs : {1, 3}) {
    std::filesystem::remove_all(At("web"));
    for (int c = 1; c <= 6; ++c) {
      const std::string name = "C" + std::to_string(c);
      for (int n = 1; n <= c; ++n)
        WriteTyped(name, n, {n == 2 ? "01-01-20" : "00-00-00", "03-0" + std::to_string(n) + "-25", "Entry", {name}},
                   n % 2 + 1);
    }
    WriteBytes(At("news.cfg"), configuration);
    jobsAsked = jobs;
    RunDaily();
    EXPECT_EQ(exitCode, 0);
    byJobs[jobs == 3] = WebFiles();
  }
  EXPECT_EQ(byJobs[0], byJobs[1]);
  EXPECT_EQ(byJobs[1].size(), 2u + 2 * 5);
  EXPECT_NE(byJobs[1]
                .at("index.html")
                .find("<tr id=\"c-conference-6\"><td><a href=\"conference-6.html\">Conference 6"
                      "</a></td><td>5</td>"),
            std::string::npos);
}

// The page is made as the NEWS build writes the graphics file, its head
// (with the entry count) before the entries are read: whatever the build
// meets, the page is its graphics NEWS file as written, and the head counts
// the feed's entries.
TEST_F(WebPublishTest, ThePageIsTheGraphicsNewsFileAsTheBuildWroteIt) {
  const std::string art = "\x1b[2J\x1b[1;33m\xdb\xdb\x1b[5C\xb2\xb2 News \x1b[0;44m\xb3\r\n\x1b[3A\x1b[31mover\r\n";
  const struct {
    const char* what;
    bool plainHeader, secondEntry, secondGraphics;
    int count;    // what the build is told
    int entries;  // what the feed and the page's head give
  } cases[] = {
      {"a header, three entries, one without its graphics copy", true, true, false, 3, 3},
      {"a number counted whose plain copy is missing", true, false, false, 3, 2},
      {"a graphics header and nothing to show: no NEWS files", false, false, false, 0, 0},
  };
  for (const auto& c : cases) {
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) std::filesystem::remove_all(entry);
    WriteBytes(At("GENERAL.000"), c.plainHeader ? "Header\r\n" : "");
    WriteBytes(At("GENERALG.000"), art);
    if (c.count > 0) {
      WriteTyped("GENERAL", 1, {"00-00-00", "03-01-25", "First", {"one"}}, 1);
      WriteTyped("GENERAL", 3, {"00-00-00", "03-14-25", "Third", {"three", "\x1b[1mbold?"}}, 2);
    }
    if (c.secondEntry) WriteTyped("GENERAL", 2, {"00-00-00", "03-07-25", "Second", {"two"}}, 1);
    if (!c.secondGraphics) std::filesystem::remove(At("GENERALG.002"));
    news.entryCount = c.count;
    SetWebOptions({At("web"), "https://bbs.example.org/news/"});
    StartWebOutput("The Test Board");
    {
      WebPagesDuringBuild pages;
      BuildNewsFiles();
      PublishWebPages();
    }
    EXPECT_TRUE(news.fileProblems.empty()) << c.what;
    const std::string feed = Web("general.atom");
    EXPECT_EQ(Elements(feed, "published").size(), static_cast<size_t>(c.entries)) << c.what;
    const std::optional<FeedDate> newest =
        c.entries > 0 ? std::optional<FeedDate>(FeedDate{2025, 3, 14, 120}) : std::nullopt;
    const std::string rows = FileExists(At("NEWSG")) ? AnsiToHtml(ReadBytes(At("NEWSG"))) : "";
    EXPECT_EQ(Web("general.html"), ConferencePageStart("The Test Board", {"General", "general", c.entries, newest}) +
                                       rows + ConferencePageEnd(rows.empty()))
        << c.what;
  }
}
