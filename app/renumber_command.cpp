#include "app/renumber_command.h"

#include <algorithm>

#include "app/conference_now.h"
#include "app/entry_store.h"
#include "app/news_state.h"
#include "app/screen_colours.h"
#include "app/yes_no.h"
#include "door/console/keyboard.h"
#include "door/session/door_state.h"
#include "door/session/input.h"
#include "door/session/output.h"
#include "door/system/numbers.h"

void RenumberCommand() {
  const bool graphics = door.caller.graphicsMode;
  PrintText(Coloured(graphics, kCyan, "Check expiration dates before renumbering (") +
            Coloured(graphics, kBlue, "Enter") + Coloured(graphics, kCyan, ")=no? "));
  const int key = ReadYesNoKey();
  if (key == kKeyEnter) PrintLine(Coloured(graphics, kWhite, "No"));
  if (key == 'Y') {
    PrintText(Coloured(graphics, kMagenta, "Checking expiration dates & Renumbering..."));
    ExpireAsItStands();
    PrintLine(Coloured(graphics, kWhite, " Done!"));
    return;
  }
  // What stands now: another node or the nightly run may have changed the conference since it was counted.
  const std::string highestNow = std::to_string(HighestEntryNow(news.entryCount));
  PrintText(Coloured(graphics, kGreen, "Renumber: Highest News (#), (Q)uit, or (Enter)=" + highestNow + "? "));
  std::string reply(3, ' ');
  InputLine(reply);
  if (reply == "Q") return;
  // A number past a gap lets the renumbering reach entries the count stops short of.
  const long long typed = WholeValue(reply);
  const int highest = typed > 0 ? static_cast<int>(std::min<long long>(typed, kMostEntries)) : news.entryCount;
  NewLines(1);
  PrintText(Coloured(graphics, kMagenta, "Renumbering..."));
  RenumberAsItStands(highest);
  PrintLine(Coloured(graphics, kWhite, " Done!"));
}
