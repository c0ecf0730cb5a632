// A caller's session with the program's nightly run started at each of its key
// waits in turn, the moments when the session holds no lock, as cron may start
// it while callers are on; and the same with another node deleting or adding an
// entry there. The caller answers each prompt as it comes, and every screen,
// message and file is checked against a model of the conference.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "app/add_news.h"
#include "app/command_menu.h"
#include "app/conference_lock.h"
#include "app/expiry.h"
#include "app/line_editor.h"
#include "door/port/port.h"
#include "door/session/paging.h"
#include "door/system/clock.h"
#include "door/system/file_operations.h"
#include "tests/adding_fixture.h"

namespace {

const std::string kHeadLines =
    "C:\\PCB\r\nTest Board\r\n1\r\n-\r\nRED\r\nGREEN\r\nYELLOW\r\nWHITE\r\nCYAN\r\n1\r\n-\r\n";
const std::string kExpired = "01-01-20";
const std::string kNever = "00-00-00";
const std::string kRedated = "12-31-99";
const std::regex kRenumberQuestion("Renumber: Highest News \\(#\\), \\(Q\\)uit, or \\(Enter\\)=(\\d+)\\? $");

// An entry of the model: what marks it on its screen and in both its copies,
// its stamp, and its place in the order of posting.
struct Entry {
  std::string marker;
  std::string stamp;
  int order = 0;
};

// The conference as the session must find it: numbered slots, empty where
// this session deleted an entry and nothing has renumbered since.
struct Conference {
  std::vector<std::optional<Entry>> slots;

  // Returns the highest number that holds an entry.
  int Highest() const {
    int highest = 0;
    for (size_t n = 1; n <= slots.size(); ++n)
      if (slots[n - 1]) highest = static_cast<int>(n);
    return highest;
  }
  // Returns the number that holds marker; 0 when none does.
  int NumberOf(const std::string& marker) const {
    for (size_t n = 1; n <= slots.size(); ++n)
      if (slots[n - 1] && slots[n - 1]->marker == marker) return static_cast<int>(n);
    return 0;
  }
  // The nightly run: it counts up to the first empty number, removes the
  // expired entries among them and closes those up; what lies beyond stays.
  void Nightly() {
    size_t counted = 0;
    while (counted < slots.size() && slots[counted]) ++counted;
    std::vector<std::optional<Entry>> after;
    for (size_t i = 0; i < counted; ++i)
      if (slots[i]->stamp != kExpired) after.push_back(slots[i]);
    after.resize(counted);
    after.insert(after.end(), slots.begin() + static_cast<long>(counted), slots.end());
    slots = after;
  }
  // A renumbering: every empty number closed.
  void CloseUp() {
    std::erase_if(slots, [](const std::optional<Entry>& slot) { return !slot; });
  }
  // A new entry: at the first empty number, the one after the unbroken run from 1.
  int Add(const Entry& entry) {
    size_t n = 0;
    while (n < slots.size() && slots[n]) ++n;
    if (n == slots.size()) slots.emplace_back();
    slots[n] = entry;
    return static_cast<int>(n) + 1;
  }
};

// What happens at the chosen key wait besides the caller.
enum class Happening { NightlyRun, AnotherNodeDeletesNumber6, AnotherNodeAdds };

// Where the walk must go after a step: a number, or the entry after one, wherever it stands.
struct WalkTarget {
  int number = 0;
  std::optional<Entry> after;
};

class NightlyRaceTest : public AddingFixture {
 protected:
  void SetUp() override {
    AddingFixture::SetUp();
    DoorRunsInConferenceDirectory();
    news.settings.Conference(1).name = "General";
    WriteBytes(board / "noticor.cfg", kHeadLines + "General\r\n" + (dir / "GENERAL") + "\r\n" + (dir / "NEWS") +
                                          "\r\n" + (dir / "NEWSG") + "\r\n\r\n");
    running = this;
    TestClockOnSleep(AtKeyWait);
  }
  void TearDown() override {
    running = nullptr;
    AddingFixture::TearDown();
  }

  // The session of the test: in the viewer from 6 (an expired entry), re-date,
  // go on, delete, leave; add a typed entry (listed before it is saved), import one, renumber, walk through every entry
  // and build the NEWS files. What happens comes at key wait at (-1: never);
  // returns false when the session had no such wait.
  bool Session(Happening what, int at) {
    for (const auto& file : std::filesystem::directory_iterator(dir.path())) std::filesystem::remove_all(file);
    conference = {};
    for (int n = 1; n <= 10; ++n) {
      const std::string marker = "[e" + std::to_string(n) + "]";
      const std::string stamp = n == 2 || n == 3 || n == 6 ? kExpired : kNever;
      WriteEntry(n, stamp, marker);
      conference.slots.push_back(Entry{marker, stamp, n});
    }
    WriteBytes(dir / "a.txt", "[imported] 1\r\n");
    WriteBytes(dir / "a.ans", "\x1b[31m[imported] 1\r\n");
    nextOrder = 11;
    menu = {"v", "a", "a", "r", "v", "q"};
    styles = {"1", "i"};
    editorCommands = {"L", "S"};
    walks = {{"6", {"e", "", "d", "n"}}, {"", {}}};
    wait = 0;
    happening = what;
    happenAt = at;
    happened = false;
    transcript.clear();
    checked = 0;
    expect = {};
    TestClockSet({2024, 5, 6, 14, 2, 0});
    door.doorStart = door.idleStart = SecondsNow();
    InputStartCall(door.doorStart);
    if (!OpenConference(1)) {
      ADD_FAILURE() << "the conference cannot be opened";
      return false;
    }
    RunCommandMenu();
    Look();  // what the build said
    if (happenAt >= 0 && !happened) return false;
    CheckFiles();
    return true;
  }

  // Runs the program's nightly run on the test's configuration to its end, as cron would start it.
  void RunNightly() {
    const int status = WaitStatusOf(StartDailyRun(board / "noticor.cfg"));
    // A session holding a lock now would make it wait and then leave the conference busy.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Where() << DescribeStatus(status);
    conference.Nightly();
  }

  // Another node, holding the lock as every node does, deletes entry 6 or adds
  // one after the unbroken run, as its caller asked while this one was reading.
  void AnotherNode() {
    ConferenceLock lock;
    ASSERT_TRUE(lock.Acquire());
    if (happening == Happening::AnotherNodeDeletesNumber6) {
      RemoveFile(PlainName(6));
      RemoveFile(GraphicsName(6));
      if (conference.slots.size() >= 6) conference.slots[5].reset();
      return;
    }
    const int number = conference.Add(Entry{"[other]", kNever, nextOrder++});
    ASSERT_EQ(number, CountEntries() + 1) << Where();
    WriteEntry(number, kNever, "[other]");
  }

  // The door waits for a key: check what it showed since the last wait, let
  // the nightly run or the other node in when this is their wait, and answer the prompt.
  static void AtKeyWait() { running->Answer(); }

  void Answer() {
    Look();
    const std::string tail = transcript.substr(transcript.size() - std::min<size_t>(transcript.size(), 200));
    auto endsWith = [&tail](const std::string& text) { return tail.ends_with(text); };
    if (wait == happenAt) {
      happened = true;
      if (happening == Happening::NightlyRun) RunNightly();
      else AnotherNode();
    }
    ++wait;
    std::string reply;
    if (endsWith("Noticor Command? ")) {
      reply = Next(menu) + "\r";
    } else if (endsWith("News: (V)iew, (Q)uit, (#), or (Enter)=1? ")) {
      walk = walks.front();
      walks.pop_front();
      reply = walk.first + "\r";
      expect.target = {reply == "\r" ? 1 : std::stoi(reply), std::nullopt};
    } else if (endsWith("Continue: (Enter) or (Y)es, (N)o, (#), (E)dit, (D)elete? ")) {
      reply = Next(walk.second);
      expect.target = shown ? WalkTarget{0, shown} : WalkTarget{shownNumber + 1, std::nullopt};
      expect.walkLeft = reply == "n";
      if (reply == "e") ExpectDateQuestion();
      reply += "\r";
    } else if (endsWith("Delete (Enter)=yes? ")) {
      Delete();
      reply = "\r";
    } else if (endsWith(std::string(PressAnyKeyText(false)))) {
      reply = " ";
    } else if (endsWith(" News Expiration Date\r\n(00-00-00)\r\n ")) {
      reply = "\r";
      if (importing) ExpectSaved("Files imported as News Entry #");
    } else if (std::regex_search(tail, std::regex(" Expiration Date\r\n\\(.{8}\\)\r\n $"))) {
      Redate();
      reply = kRedated + "\r";
    } else if (endsWith(StylePromptText("1", false))) {
      reply = Next(styles) + "\r";
      importing = reply == "i\r";
    } else if (endsWith("(" + std::string(50, '-') + ")\r\n ")) {
      reply = "Typed\r";
    } else if (endsWith(LinePromptText(1, false))) {
      reply = "[typed] body\r";
    } else if (endsWith(LinePromptText(2, false))) {
      reply = "\r";
    } else if (endsWith(EditorCommandPromptText(false))) {
      reply = Next(editorCommands) + "\r";
      if (reply == "S\r") ExpectSaved("News #");
    } else if (endsWith(" Enter ASCII Name of News to Import: ")) {
      reply = "a.txt\r";
    } else if (endsWith(" Enter  ANSI Name of News to Import: ")) {
      reply = "a.ans\r";
    } else if (endsWith("Check expiration dates before renumbering (Enter)=no? ")) {
      reply = "\r";
    } else if (std::regex_search(tail, kRenumberQuestion)) {
      reply = "\r";
      conference.CloseUp();
    } else if (endsWith("Create NEWS File Now (Enter)=yes? ")) {
      reply = "\r";
    } else {
      ADD_FAILURE() << Where() << "a wait at no known prompt";
      reply = "\r";
    }
    ASSERT_EQ(write(callerEnd_, reply.data(), reply.size()), static_cast<ssize_t>(reply.size()));
    // Held by the port before the door looks again: the next wait is at the next prompt.
    ASSERT_TRUE(PortAwaitAllReceived(std::chrono::seconds(10)));
  }

  // Checks what the caller was shown since the last look against what the last answer must have led to.
  void Look() {
    transcript += CallerReceived();
    const std::string shownNow = transcript.substr(checked);
    checked = transcript.size();
    if (!expect.message.empty()) {
      EXPECT_NE(shownNow.find(expect.message), std::string::npos) << Where() << "expected " << expect.message;
      expect.message.clear();
    }
    if (!expect.absent.empty()) {
      EXPECT_EQ(shownNow.find(expect.absent), std::string::npos) << Where() << "unexpected " << expect.absent;
      expect.absent.clear();
    }
    if (std::smatch count; std::regex_search(shownNow, count, kRenumberQuestion)) {
      EXPECT_EQ(std::stoi(count[1]), conference.Highest())
          << Where() << "the renumbering offers the count as it is now";
    }
    if (std::smatch number; std::regex_search(shownNow, number, std::regex("News #: (\\d+)\r\n"))) {
      Conference after = conference;
      EXPECT_EQ(std::stoi(number[1]), after.Add({})) << Where() << "the editor's list offers the number as it is now";
    }
    const bool atScreen = shownNow.ends_with("Continue: (Enter) or (Y)es, (N)o, (#), (E)dit, (D)elete? ");
    if (!atScreen && inWalk && shownNow.ends_with("Noticor Command? ")) {
      // The walk has ended: the menu renumbers the conference.
      if (!expect.walkLeft) {
        EXPECT_GT(ExpectedNumber(), ExpectedLast()) << Where() << "the walk ended early";
      }
      conference.CloseUp();
      inWalk = false;
      highestDeleted = 0;
    }
    if (!atScreen) return;
    const size_t start = shownNow.rfind("\x0cNews #");
    ASSERT_NE(start, std::string::npos) << Where() << "no entry screen";
    const std::string screen = shownNow.substr(start);
    std::smatch header;
    ASSERT_TRUE(std::regex_search(screen, header, std::regex("^\x0cNews #(\\d{3}) of (\\d{3})"))) << Where();
    inWalk = true;
    const int number = ExpectedNumber();
    EXPECT_EQ(std::stoi(header[1]), number) << Where() << "the number shown";
    EXPECT_EQ(std::stoi(header[2]), ExpectedLast()) << Where() << "the count shown";
    shownNumber = std::stoi(header[1]);
    shown = number <= static_cast<int>(conference.slots.size()) ? conference.slots[static_cast<size_t>(number - 1)]
                                                                : std::nullopt;
    if (shown) {
      EXPECT_TRUE(screen.find(", Expires (" + shown->stamp + ")\r\n") != std::string::npos &&
                  screen.find(shown->marker) != std::string::npos)
          << Where() << "the entry shown: " << shown->marker;
    } else {
      EXPECT_NE(screen.find(" of " + EntryNumberText(ExpectedLast()) + "\r\n\r\n\r\n\r\n"), std::string::npos)
          << Where() << "an empty number";
    }
  }

  // Returns the number that the walk must show next, as the conference stands now.
  int ExpectedNumber() const {
    if (!expect.target.after) return expect.target.number;
    const int at = conference.NumberOf(expect.target.after->marker);
    if (at > 0) return at + 1;
    // Gone: the first entry posted after it.
    for (size_t n = 1; n <= conference.slots.size(); ++n)
      if (conference.slots[n - 1] && conference.slots[n - 1]->order > expect.target.after->order)
        return static_cast<int>(n);
    return ExpectedLast() + 1;
  }

  // Returns the walk's last number: the highest entry, and no lower than a number this walk emptied.
  int ExpectedLast() const { return std::max(conference.Highest(), highestDeleted); }

  // Returns the line that tells the caller the entry shown is gone.
  std::string GoneLine() const {
    return "News #" + EntryNumberText(shownNumber) + " is gone or changed: nothing done!\r\n";
  }

  // Returns the number at which the entry shown stands now: 0 when it is gone;
  // the number shown while it stays empty when it showed no entry.
  int ShownNumberNow() const {
    if (shown) return conference.NumberOf(shown->marker);
    const bool taken = shownNumber <= static_cast<int>(conference.slots.size()) &&
                       conference.slots[static_cast<size_t>(shownNumber - 1)];
    return taken ? 0 : shownNumber;
  }

  // At the delete question: the entry shown goes where it stands now, or the caller is told it is gone.
  void Delete() {
    const int at = ShownNumberNow();
    if (at == 0) {
      expect.message = GoneLine();
      return;
    }
    if (shown) expect.message = "News Deleted!\r\n";
    if (at <= static_cast<int>(conference.slots.size())) conference.slots[static_cast<size_t>(at - 1)].reset();
    highestDeleted = std::max(highestDeleted, at);
    expect.target = {at + 1, std::nullopt};
  }

  // At E: the date question shows the entry's own stamp, or the caller is told it is gone.
  void ExpectDateQuestion() {
    const int at = ShownNumberNow();
    if (at == 0) {
      expect.message = GoneLine();
      return;
    }
    expect.message = " Expiration Date\r\n(" + (shown ? shown->stamp : std::string(8, ' ')) + ")\r\n ";
  }

  // At the new date: it goes into the entry shown, or the caller is told it is gone.
  void Redate() {
    const int at = ShownNumberNow();
    if (at == 0) {
      expect.message = GoneLine();
      return;
    }
    expect.absent = GoneLine();
    if (shown) conference.slots[static_cast<size_t>(at - 1)]->stamp = kRedated;
  }

  // At the save: the new entry takes the number after the entries as they stand now.
  void ExpectSaved(const std::string& text) {
    const int number = conference.Add(Entry{importing ? "[imported]" : "[typed]", kNever, nextOrder++});
    expect.message = text + EntryNumberText(number) + (importing ? "\r\n" : " saved!\r\n");
    importing = false;
  }

  // Every entry of the model once, in order, both copies under its number,
  // nothing beyond (an empty number only where another node deleted last);
  // both NEWS files hold every one, newest first.
  void CheckFiles() {
    const int count = static_cast<int>(conference.slots.size());
    std::string plainNews, graphicsNews;
    for (int n = 1; n <= count; ++n) {
      const std::optional<Entry>& entry = conference.slots[static_cast<size_t>(n - 1)];
      const std::string plain = ReadBytes(PlainName(n)), graphics = ReadBytes(GraphicsName(n));
      if (!entry) {
        EXPECT_TRUE(plain.empty() && graphics.empty()) << Where() << "number " << n << " holds " << plain;
        continue;
      }
      EXPECT_TRUE(plain.starts_with(entry->stamp + "\r\n") && plain.find(entry->marker) != std::string::npos)
          << Where() << "entry " << n << " is " << entry->marker << ", found " << plain;
      EXPECT_TRUE(graphics.starts_with(entry->stamp + "\r\n") && graphics.find(entry->marker) != std::string::npos)
          << Where() << "graphics copy " << n << " is " << entry->marker << ", found " << graphics;
      plainNews = plain.substr(std::min(plain.size(), plain.find("\r\n") + 2)) + plainNews;
      graphicsNews = graphics.substr(std::min(graphics.size(), graphics.find("\r\n") + 2)) + graphicsNews;
    }
    for (const std::string& name : Files()) {
      if (!name.starts_with("GENERAL")) continue;
      const std::string extension = name.substr(name.rfind('.') + 1);
      const bool numbered = extension.size() == 3 && extension.find_first_not_of("0123456789") == std::string::npos;
      EXPECT_TRUE(numbered && std::stoi(extension) <= count) << Where() << name << " is left beside the entries";
    }
    EXPECT_EQ(ReadBytes(dir / "NEWS"), plainNews) << Where();
    EXPECT_EQ(ReadBytes(dir / "NEWSG"), graphicsNews) << Where();
  }

  // Returns the next answer of answers, Enter when none is left.
  static std::string Next(std::deque<std::string>& answers) {
    if (answers.empty()) return "";
    std::string answer = answers.front();
    answers.pop_front();
    return answer;
  }

  // Returns where the session is, for a failure's message: the waits and the last of what the caller saw.
  std::string Where() const {
    std::string seen = transcript.substr(transcript.size() - std::min<size_t>(transcript.size(), 400));
    for (char& c : seen)
      if (c == '\x0c' || c == '\x1b') c = '~';
    const char* const names[] = {"nightly run", "other node's deletion", "other node's addition"};
    return std::string(names[static_cast<int>(happening)]) + " at wait " + std::to_string(happenAt) + ", now at wait " +
           std::to_string(wait) + ", after:\n" + seen + "\n";
  }

  static inline NightlyRaceTest* running = nullptr;
  TempDirectory board;
  Conference conference;
  int nextOrder = 0;
  std::deque<std::string> menu, styles, editorCommands;
  // Each walk: the answer at its first question, then those at the Continue question.
  using WalkAnswers = std::pair<std::string, std::deque<std::string>>;
  std::deque<WalkAnswers> walks;
  WalkAnswers walk;
  int wait = 0;
  Happening happening = Happening::NightlyRun;
  int happenAt = -1;
  bool happened = false;
  bool importing = false;
  bool inWalk = false;
  int highestDeleted = 0;
  // The entry on the caller's screen (none for an empty number), and its number.
  std::optional<Entry> shown;
  int shownNumber = 0;
  std::string transcript;
  size_t checked = 0;
  struct {
    WalkTarget target;
    bool walkLeft = false;
    std::string message, absent;
  } expect;
};

TEST_F(NightlyRaceTest, ANightlyRunAtAnyKeyWaitLosesHidesAndMisplacesNothing) {
  ASSERT_TRUE(Session(Happening::NightlyRun, -1));
  for (int at = 0; Session(Happening::NightlyRun, at); ++at) {
  }
  EXPECT_GE(wait, 34) << "the session went through";
}

TEST_F(NightlyRaceTest, AnotherNodesDeletionOrAdditionAtAnyKeyWaitIsFollowed) {
  for (Happening what : {Happening::AnotherNodeDeletesNumber6, Happening::AnotherNodeAdds}) {
    for (int at = 0; Session(what, at); ++at) {
    }
  }
}

}  // namespace
