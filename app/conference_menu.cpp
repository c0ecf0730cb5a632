#include "app/conference_menu.h"

#include "app/command_menu.h"
#include "app/configuration.h"
#include "app/entry_store.h"
#include "app/expiry.h"
#include "app/fixed_screens.h"
#include "app/news_state.h"
#include "app/screen_colours.h"
#include "door/console/keyboard.h"
#include "door/session/door_exit.h"
#include "door/session/door_state.h"
#include "door/session/input.h"
#include "door/session/output.h"
#include "door/session/paging.h"
#include "door/system/numbers.h"

namespace {

constexpr size_t kMostPasswordCharacters = 16;
constexpr int kMostPasswordFailures = 3;

// What the menu keeps through a call.
struct ConferenceMenu {
  // Wrong conference passwords in this call, in any conference; the third ends it.
  int passwordFailures = 0;
};

ConferenceMenu menu;

// The list pauses before rows 21, 43, 65 and 87: the first screen holds the
// heading's two lines and 20 rows, each one after it 22 rows.
constexpr int kListRowsPerScreen = 22;

bool IsListPause(int number) { return number % kListRowsPerScreen == kListRowsPerScreen - 1; }

bool HasPassword(const ConferenceRecord& conference) { return !TrimBlanks(conference.password).empty(); }

void ShowConferenceList() {
  const bool graphics = door.caller.graphicsMode;
  ClearScreen();
  PrintLine(Coloured(graphics, kYellow, " (#)  Conference Name"));
  PrintLine(Coloured(graphics, kYellow, " ---  " + std::string(40, '-')));
  for (int number = 1; number <= news.settings.ConferenceCount(); ++number) {
    // The list's only pauses: outside a file display the paging check never stops.
    if (IsListPause(number)) PressAnyKey();
    PrintLine(ConferenceRow(number, graphics));
  }
  NewLines(1);
  PrintText(ConferencePrompt(door.minutesLeft, graphics));
}

// Asks for the password of conference; returns true once it was given, false when the asking is over.
bool PasswordGiven(const ConferenceRecord& conference) {
  const bool graphics = door.caller.graphicsMode;
  for (int attempt = 0; attempt < kMostPasswordFailures; ++attempt) {
    NewLines(1);
    PrintLine(Coloured(graphics, kRed, "        (" + std::string(kMostPasswordCharacters, '-') + ")"));
    PrintText(Coloured(graphics, kCyan, "Password "));
    if (PasswordMatches(ReadMaskedPassword(), conference.password)) return true;
    ++menu.passwordFailures;
    PrintLineWithBell(Coloured(graphics, kYellow, "Incorrect Password!"));
    if (menu.passwordFailures == kMostPasswordFailures) {
      PrintLine(Coloured(graphics, kYellow, "Access Denied, Excessive password failures!"));
      DoorExit();
    }
  }
  return false;
}

}  // namespace

int PasswordFailuresThisCall() { return menu.passwordFailures; }

void ResetConferenceMenu() { menu = ConferenceMenu{}; }

std::string ConferenceRow(int number, bool graphics) {
  const ConferenceRecord& conference = news.settings.Conference(number);
  std::string numberText = std::to_string(number);
  if (numberText.size() == 1) numberText += ' ';
  std::string row = Coloured(graphics, kGreen, "  " + numberText + "  ") + UpperCase(TrimBlanks(conference.name));
  if (HasPassword(conference)) row += Coloured(graphics, kRed, " <Password>");
  return row;
}

std::string ConferencePrompt(int minutesLeft, bool graphics) {
  return Coloured(graphics, kYellow, "(") + Coloured(graphics, kRed, std::to_string(minutesLeft) + " min left") +
         Coloured(graphics, kYellow, ") ") + Coloured(graphics, kMagenta, "(#), (Q)uit, ") +
         Coloured(graphics, kCyan, "Noticor Command? ");
}

bool PasswordMatches(const std::string& reply, const std::string& password) {
  return UpperCase(TrimBlanks(reply)) == password;
}

std::string ReadMaskedPassword() {
  std::string reply;
  for (;;) {
    const int key = WaitForKey(IdleCheck::Off);
    if (key < 0 || key >= kFirstExtendedKey) continue;
    if (key == kKeyBackspace) {
      if (!reply.empty()) {
        EraseBack(1);
        reply.pop_back();
      }
      continue;
    }
    if (key == kKeyEnter) {
      NewLines(1);
      return reply;
    }
    if (reply.size() >= kMostPasswordCharacters) continue;
    reply += static_cast<char>(key);
    PrintIfGraphics(kWhite);
    PrintText(".");
  }
}

void ChooseConference() {
  for (;;) {
    ShowConferenceList();
    std::string reply(2, ' ');
    InputLine(reply);
    if (reply == "Q") DoorExit();
    const long long number = WholeValue(reply);
    if (!news.settings.HasConference(number)) continue;
    const ConferenceRecord& conference = news.settings.Conference(static_cast<int>(number));
    if (HasPassword(conference) && !PasswordGiven(conference)) continue;
    // A renumbering that a stopped run left is finished first; a conference busy
    // in another run can still be read, and its writers wait for their own lock.
    OpenConference(static_cast<int>(number));
    ClearScreen();
    ShowCommandSummary();
    return;
  }
}

void RunMenus() {
  for (;;) {
    ChooseConference();
    RunCommandMenu();
  }
}
