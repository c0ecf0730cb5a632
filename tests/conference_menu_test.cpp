/*
 * Tests the menu in which a caller picks a conference, again with scripted keys and a check of the
 * bytes received. ChooseConference shows the list, reads a number, asks for a password where one
 * is set, and on success leaves the choice in news.currentConference and the number of entries in
 * news.entryCount. Replies that choose nothing bring the list back. Quitting, or too many wrong
 * passwords in one call, ends in a ProgramEnd exception instead of a return.
 */
#include "app/conference_menu.h"

#include <gtest/gtest.h>

#include "app/renumber_journal.h"
#include "door/session/paging.h"
#include "door/session/program_end.h"
#include "tests/menu_fixture.h"

namespace {

const std::string kListHeading = " (#)  Conference Name";

class ConferenceMenuTest : public MenuFixture {
 protected:
  // Fills the table with count conferences named "Conference <n>"; those in protectedOnes get password.
  void Conferences(int count, std::initializer_list<int> protectedOnes = {}, const std::string& password = "SECRET") {
    // Conference numbers start at 1 while the vector starts at 0, so count elements serve the
    // numbers 1 to count.
    news.settings.conferences.resize(static_cast<size_t>(count));
    for (int n = 1; n <= count; ++n)
      news.settings.Conference(n) = {"Conference " + std::to_string(n), dir / ("C" + std::to_string(n)), "", "", ""};
    // Comes after the loop above, which assigns whole records and would wipe a password set
    // earlier.
    for (int n : protectedOnes) news.settings.Conference(n).password = password;
    // Zero is no conference's number, so a test sees whether a choice was really made.
    news.currentConference = 0;
  }
};

// The number is padded to four places after two blanks: "  7   " and "  12  " are both six
// characters, which puts the name in column seven. Names are shown trimmed and in capitals,
// whatever the configuration holds.
TEST_F(ConferenceMenuTest, RowsLineTheNamesUpInColumnSeven) {
  Conferences(12, {12});
  news.settings.Conference(7).name = "  Local News ";
  news.settings.Conference(3).password = "   ";  // blanks: no password
  EXPECT_EQ(ConferenceRow(7, false), "  7   LOCAL NEWS");
  EXPECT_EQ(ConferenceRow(12, false), "  12  CONFERENCE 12 <Password>");
  EXPECT_EQ(ConferenceRow(3, false), "  3   CONFERENCE 3");
  EXPECT_EQ(ConferenceRow(12, true), "\x1b[0;1;32m  12  CONFERENCE 12\x1b[0;1;31m <Password>");
  EXPECT_EQ(ConferencePrompt(42, false), "(42 min left) (#), (Q)uit, Noticor Command? ");
  EXPECT_EQ(ConferencePrompt(42, true),
            "\x1b[0;1;33m(\x1b[0;1;31m42 min left\x1b[0;1;33m) \x1b[0;1;35m(#), (Q)uit, \x1b[0;1;36mNoticor Command? ");
}

TEST_F(ConferenceMenuTest, TwentyFiveConferencesPauseBefore21Only) {
  Conferences(25);
  // The blank answers the pause in the list; only then is the number read.
  CallerAnswers({" ", "1\r"});
  ChooseConference();
  const std::string shown = CallerReceived();
  EXPECT_EQ(Occurrences(shown, std::string(PressAnyKeyText(false))), 1);
  const size_t pause = shown.find(std::string(PressAnyKeyText(false)));
  EXPECT_LT(shown.find("  20  CONFERENCE 20\r\n"), pause);
  EXPECT_GT(shown.find("  21  CONFERENCE 21\r\n"), pause);
  EXPECT_EQ(news.currentConference, 1);
}

TEST_F(ConferenceMenuTest, RepliesThatChooseNothingShowTheMenuAgain) {
  Conferences(5);
  for (const char* reply : {"0", "", "X", "-1", "6", "9"}) {
    // The first reply must be refused and the second accepted. With five conferences, 6 is the
    // first number out of range, and "05" shows that a leading zero is allowed.
    CallerAnswers({std::string(reply) + "\r", "05\r"});
    ChooseConference();
    // One heading for the first list and one for the list shown again.
    EXPECT_EQ(Occurrences(CallerReceived(), kListHeading), 2) << reply;
    EXPECT_EQ(news.currentConference, 5) << reply;
  }
}

TEST_F(ConferenceMenuTest, ChoosingSetsTheEntryCountAndShowsTheSummary) {
  Conferences(2);
  WriteBytes(dir / "C2.001", "00-00-00\r\n");
  WriteBytes(dir / "C2.002", "00-00-00\r\n");
  // Number 3 is left out on purpose, so this entry lies behind a gap and is not counted.
  WriteBytes(dir / "C2.004", "00-00-00\r\n");
  CallerAnswers({"2\r"});
  ChooseConference();
  EXPECT_EQ(news.entryCount, 2) << "the count stops at the gap";
  EXPECT_NE(CallerReceived().find("(V)iew/Delete News"), std::string::npos);
}

// A renumbering that a killed run left behind is finished before the caller
// sees the conference: entry 3 had moved to 2 but for its graphics copy.
TEST_F(ConferenceMenuTest, ChoosingFinishesARenumberingAStoppedRunLeft) {
  Conferences(1);
  WriteBytes(dir / "C1.001", "00-00-00\r\none\r\n");
  WriteBytes(dir / "C1G.001", "00-00-00\r\nG:one\r\n");
  // The state partway through the move: the plain copy of the old entry 3 already stands at 2,
  // while its graphics copy below is still at 3.
  WriteBytes(dir / "C1.002", "00-00-00\r\nthree\r\n");
  WriteBytes(dir / "C1G.003", "00-00-00\r\nG:three\r\n");
  news.currentConference = 1;
  std::string journal;
  // The journal says that entry 2 was removed and that 3 moves to 2.
  for (const std::string& line : JournalLines({{2}, {{3, 2, true}}})) journal += line + "\r\n";
  WriteBytes(dir / "C1.JNL", journal);
  CallerAnswers({"1\r"});
  ChooseConference();
  EXPECT_EQ(news.entryCount, 2);
  EXPECT_EQ(ReadBytes(dir / "C1G.002"), "00-00-00\r\nG:three\r\n") << "the pair is together again";
  EXPECT_FALSE(std::filesystem::exists(dir / "C1G.003"));
  // The journal goes once its work is done.
  EXPECT_FALSE(std::filesystem::exists(dir / "C1.JNL"));
}

TEST_F(ConferenceMenuTest, QuitTakesTheDoorExit) {
  Conferences(2);
  CallerAnswers({"q\r"});
  EXPECT_THROW(ChooseConference(), ProgramEnd);
  EXPECT_NE(CallerReceived().find("Returning to MY BOARD."), std::string::npos);
}

TEST_F(ConferenceMenuTest, TheRightPasswordInLowerCaseIsAcceptedAndNeverShown) {
  Conferences(2, {2});
  CallerAnswers({"2\r", "secret\r"});
  ChooseConference();
  EXPECT_EQ(news.currentConference, 2);
  const std::string shown = CallerReceived();
  // Six dots for the six letters typed.
  EXPECT_NE(shown.find("        (----------------)\r\nPassword ......\r\n"), std::string::npos) << shown;
  // The first letter is left out of the search, so a leak is found even if only that letter was
  // masked.
  EXPECT_EQ(shown.find("ECRET"), std::string::npos);
  EXPECT_EQ(shown.find("ecret"), std::string::npos);
  for (int line = 1; line <= kScreenLines; ++line) EXPECT_EQ(ScreenLine(line).find("ECRET"), std::string::npos) << line;
}

// The reply is trimmed and put in capitals before the comparison, but the stored password is used
// as it is. So " secret " matches "SECRET", while a stored " SECRET" can't be matched, because the
// reply has lost its blanks.
TEST_F(ConferenceMenuTest, PasswordsCompareAsStored) {
  const struct {
    const char* reply;
    const char* stored;
    bool matches;
  } cases[] = {
      {"SECRET", "SECRET", true},   {" secret ", "SECRET", true},
      {"SECRE", "SECRET", false},   {"SECRET", "secret", false},  // a stored password in lower case never matches
      {"SECRET", " SECRET", false}, {"", "SECRET", false},
  };
  for (const auto& c : cases) EXPECT_EQ(PasswordMatches(c.reply, c.stored), c.matches) << c.reply << "/" << c.stored;
}

TEST_F(ConferenceMenuTest, ThreeWrongPasswordsAcrossTwoConferencesEndTheCall) {
  Conferences(3, {2, 3});
  news.settings.Conference(3).password = "OTHER";
  // Two wrong tries, then the right password on the third.
  CallerAnswers({"2\r", "wrong\r", "bad\r", "secret\r"});
  ChooseConference();
  EXPECT_EQ(news.currentConference, 2);
  // The right password does not reset the count, which runs for the whole call. That is why one
  // more failure in another conference ends it.
  EXPECT_EQ(PasswordFailuresThisCall(), 2);
  const std::string first = CallerReceived();
  EXPECT_EQ(Occurrences(first, "Incorrect Password!\r\n\x07"), 2);
  // The next protected conference gets one try only.
  CallerAnswers({"3\r", "nope\r"});
  EXPECT_THROW(ChooseConference(), ProgramEnd);
  const std::string second = CallerReceived();
  // The literal is split after \x07 because a hex escape takes in every hex digit that follows,
  // and the A of "Access" would become part of it.
  EXPECT_NE(second.find("Incorrect Password!\r\n\x07"
                        "Access Denied, Excessive password failures!\r\n\r\n\r\nReturning to MY BOARD."),
            std::string::npos)
      << second;
}

// The first row begins with a backspace on an empty reply, which changes nothing and echoes
// nothing. Of its twenty letters the first sixteen are kept, and the rest give no dots. In the
// second row the backspace wipes the dot of the b on the screen and the letter from the reply,
// leaving "AC".
TEST_F(ConferenceMenuTest, TheMaskedReplyKeepsSixteenCharacters) {
  const struct {
    std::string typed;
    std::string reply;
    std::string echo;
  } cases[] = {
      {"\babcdefghijklmnopqrst\r", "ABCDEFGHIJKLMNOP", std::string(16, '.') + "\r\n"},
      {"ab\bc\r", "AC", "..\b \b.\r\n"},
      {"\r", "", "\r\n"},
  };
  for (const auto& c : cases) {
    CallerAnswers({c.typed});
    EXPECT_EQ(ReadMaskedPassword(), c.reply) << c.reply;
    EXPECT_EQ(CallerReceived(), c.echo) << c.reply;
  }
  // Each dot in white in graphics mode.
  door.caller.graphicsMode = true;
  CallerAnswers({"z\r"});
  ReadMaskedPassword();
  // The colour goes out before the dot, and the line end adds no colour of its own.
  EXPECT_EQ(CallerReceived(), "\x1b[0;1;37m.\r\n");
}

TEST_F(ConferenceMenuTest, ThePasswordWaitHasNoIdleLimit) {
  // Ten minutes without a key: the menu's own key loops leave the caller alone.
  for (int i = 0; i < 600; ++i) KeyScript::Current().chunks.push_back({keyboardWriter_, ""});
  CallerAnswers({"x\r"});
  EXPECT_EQ(ReadMaskedPassword(), "X");
  EXPECT_GE(SecondsSinceStart(), 600);
}

}  // namespace
