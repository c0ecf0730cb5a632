#include "app/command_menu.h"

#include <exception>

#include "app/add_news.h"
#include "app/conference_now.h"
#include "app/configuration.h"
#include "app/expiry.h"
#include "app/fixed_screens.h"
#include "app/news_builder.h"
#include "app/news_state.h"
#include "app/news_viewer.h"
#include "app/renumber_command.h"
#include "app/screen_colours.h"
#include "app/yes_no.h"
#include "door/console/keyboard.h"
#include "door/session/door_exit.h"
#include "door/session/door_state.h"
#include "door/session/input.h"
#include "door/session/output.h"
#include "door/session/sysop_page.h"

namespace {

void ToggleGraphics() {
  if (!door.caller.graphicsMode) {
    door.caller.graphicsMode = true;
    NewLines(1);
  } else {
    door.caller.graphicsMode = false;
  }
}

// Closes the gaps that deletions in the viewer left, over the entries as they
// stand now, also when the call ends inside the viewer (a hang-up, the time
// used up): a gap left behind would hide every entry above it from each later
// count and nightly run.
class RenumberWhenViewerEnds {
 public:
  RenumberWhenViewerEnds() : unwinding_(std::uncaught_exceptions()) {}
  RenumberWhenViewerEnds(const RenumberWhenViewerEnds&) = delete;
  RenumberWhenViewerEnds& operator=(const RenumberWhenViewerEnds&) = delete;
  ~RenumberWhenViewerEnds() noexcept(false) {
    if (std::uncaught_exceptions() == unwinding_) {
      RenumberAsItStands(news.entryCount);
      return;
    }
    // The call is ending: nothing may be thrown while it unwinds.
    try {
      RenumberAsItStands(news.entryCount);
    } catch (...) {
    }
  }

 private:
  int unwinding_;
};

void ViewThenRenumber() {
  NewLines(1);
  RenumberWhenViewerEnds renumber;
  ViewNews();
}

// One row per command; "Q" and "QU" end the menu and are handled apart.
const struct {
  const char* reply;
  void (*run)();
} kCommands[] = {
    {"?", ShowCommandSummary},
    {"", [] {}},
    {"H",
     [] {
       NewLines(1);
       ShowHelpBox();
     }},
    {"A",
     [] {
       NewLines(2);
       AddNews();
     }},
    {"G", ToggleGraphics},
    {"V", ViewThenRenumber},
    {"R",
     [] {
       NewLines(1);
       RenumberCommand();
     }},
    {"*", ShowInfoScreen},
    {"P", PageSysop},
};

}  // namespace

std::string CommandMenuTitle(const std::string& conferenceName, bool graphics) {
  return Coloured(graphics, kWhite, "(" + conferenceName + ")");
}

std::string CommandMenuPrompt(int minutesLeft, bool graphics) {
  return Coloured(graphics, kYellow, "(") + Coloured(graphics, kRed, std::to_string(minutesLeft) + " min left") +
         Coloured(graphics, kYellow, ") ") + Coloured(graphics, kCyan, "(") + Coloured(graphics, kBlue, "?") +
         Coloured(graphics, kCyan, ")=Help, ") + Coloured(graphics, kGreen, "Noticor Command? ") +
         Coloured(graphics, kWhite, "");
}

void BuildQuestion() {
  const bool graphics = door.caller.graphicsMode;
  PrintText(Coloured(graphics, kCyan, "Create NEWS File Now (") + Coloured(graphics, kBlue, "Enter") +
            Coloured(graphics, kCyan, ")=yes? "));
  const int key = ReadYesNoKey();
  if (key == kKeyEnter) PrintLine(Coloured(door.caller.graphicsMode, kWhite, "Yes"));
  if (key != 'N') BuildNewsAsItStands();
}

void RunCommandMenu() {
  for (;;) {
    NewLines(1);
    const bool graphics = door.caller.graphicsMode;
    PrintLine(CommandMenuTitle(news.settings.Conference(news.currentConference).name, graphics));
    PrintText(CommandMenuPrompt(door.minutesLeft, graphics));
    std::string reply(2, ' ');
    InputLine(reply);
    reply = TrimBlanks(reply);
    if (reply == "Q" || reply == "QU") {
      BuildQuestion();
      if (reply == "QU") DoorExit();
      return;
    }
    bool known = false;
    for (const auto& command : kCommands) {
      if (reply == command.reply) {
        command.run();
        known = true;
        break;
      }
    }
    if (!known) NewLines(1);
  }
}
