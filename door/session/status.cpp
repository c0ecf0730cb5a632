#include "door/session/status.h"

#include "door/console/screen.h"
#include "door/session/door_state.h"
#include "door/session/local_screen.h"
#include "door/system/clock.h"

namespace {

constexpr int kStatusColumns = 80;
constexpr int kClockColumn = 75;

struct StatusState {
  bool normalShown = false;  // the normal view is on the screen
  bool clockArmed = false;
  int32_t clockStamp = 0;  // the seconds value of the clock's last refresh
};

StatusState status;

// Returns text padded with blanks in front to width (wider texts stay whole).
std::string RightAligned(const std::string& text, size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// Returns text padded with blanks behind, or cut, to exactly width.
std::string LeftAligned(const std::string& text, size_t width) {
  std::string field = text.substr(0, width);
  field.resize(width, ' ');
  return field;
}

// Returns the number with one leading blank unless it is negative.
std::string Spaced(long number) { return (number < 0 ? "" : " ") + std::to_string(number); }

// Drops the seconds: "14:07:32" gives "14:07".
std::string ClockText() { return TimeOfDayText().substr(0, 5); }

}  // namespace

std::string StatusLine(StatusView view, int line, const std::string& clockText) {
  const CallerRecord& caller = door.caller;
  std::string text;
  switch (view) {
    case StatusView::Normal:
      if (line == 24) {
        std::string speed =
            door.localOnly ? std::string("Local") : RightAligned(std::to_string(caller.connectSpeed), 5);
        // With a two-digit node number and a five-character speed these fields fill 41 columns,
        // padded to 67 below. A five-character logonClock and two blanks then bring the time to
        // column 75.
        text =
            RightAligned(std::to_string(caller.nodeNumber), 2) + " (" + speed + ") " + LeftAligned(caller.userName, 30);
        // A wider node number or speed takes room from the blanks, so the times stay in columns 70-79.
        text = LeftAligned(text, kClockColumn - 8) + door.logonClock + "  " + clockText;
      } else {
        text = " " + caller.lastDateOn + "  TO =" + Spaced(caller.timesOn) +
               "    Level =" + Spaced(caller.securityLevel) + "    U =" + Spaced(caller.uploads) +
               "    D =" + Spaced(caller.downloads) + "      [End]=Keys";
      }
      break;
    case StatusView::KeyHelp:
      text = line == 24 ? "            [F5] = Dos Shell        [F8] = Twit            [F10] = Chat"
                        : "          [Home] = User Info      [CF10] = Answer Page      [\x18\x19] = Time";
      break;
    case StatusView::CallerInformation:
      if (line == 24)
        text =
            " " + LeftAligned(caller.city, 29) + "   Home : " + caller.homePhone + "   Bus : " + caller.businessPhone;
      else
        text = " Pwrd : " + LeftAligned(caller.passwordText, 12) + "     Subscription : " + caller.subscriptionDate +
               "       Page :" + Spaced(caller.pageLength);
      break;
  }
  return text.substr(0, kStatusColumns);
}

void DrawStatus(StatusView view) {
  std::string clock = ClockText();
  CursorPosition noted = ConsoleCursor();
  LiftConversationLimit();
  ClearConsoleLines(24, 25, kStatusAttribute);
  SetConsoleCursor({24, 1});
  ShowConsoleCursor(false);
  StatusWrite(StatusLine(view, 24, clock));
  SetConsoleCursor({25, 1});
  StatusWrite(StatusLine(view, 25, clock));
  status.normalShown = view == StatusView::Normal;
  LimitToConversation();
  // Set after LimitToConversation, so the noted position holds whatever the calls before it did to
  // the cursor.
  SetConsoleCursor(noted);
  ShowConsoleCursor(true);
}

void RefreshClock() {
  int32_t now = SecondsNow();
  if (!status.clockArmed) {
    status.clockStamp = now;
    status.clockArmed = true;
    return;
  }
  // With a stamp of 1000, a call at 1059 returns and one at 1060 writes. Another view leaves the
  // stamp alone, so once the normal view is back an overdue time is rewritten at the next call.
  if (!status.normalShown || now - status.clockStamp < 60) return;
  status.clockStamp = now;
  CursorPosition noted = ConsoleCursor();
  LiftConversationLimit();
  SetConsoleCursor({24, kClockColumn});
  ShowConsoleCursor(false);
  StatusWrite(ClockText());
  LimitToConversation();
  SetConsoleCursor(noted);
  ShowConsoleCursor(true);
}

bool StatusNormalShown() { return status.normalShown; }

bool StatusClockArmed() { return status.clockArmed; }

void StatusReset() { status = StatusState{}; }
