#include "app/renumber_command.h"

#include <algorithm>

#include "app/conference_now.h"
#include "app/entry_store.h"
#include "app/news_state.h"
#include "app/screen_colours.h"
#include "app/yes_no.h"
#include "door/session/door_state.h"
#include "door/session/input.h"
#include "door/session/output.h"
#include "door/system/numbers.h"

void RenumberCommand() {
  const bool graphics = door.caller.graphicsMode;
  PrintText(Coloured(graphics, kCyan, "Check expiration dates before renumbering (") + Coloured(graphics, kBlue, "Enter") +
                Coloured(graphics, kCyan, ")=no? "),
            0, 0);
  const int key = ReadYesNoKey();
  if (key == 13) PrintText(Coloured(graphics, kWhite, "No"), 0, 1);
  if (key == 'Y') {
    PrintText(Coloured(graphics, kMagenta, "Checking expiration dates & Renumbering..."), 0, 0);
    ExpireAsItStands();
    PrintText(Coloured(graphics, kWhite, " Done!"), 0, 1);
    return;
  }
  // What stands now: another node or the nightly run may have changed the conference since it was counted.
  const std::string highestNow = std::to_string(HighestEntryNow(news.entryCount));
  PrintText(Coloured(graphics, kGreen, "Renumber: Highest News (#), (Q)uit, or (Enter)=" + highestNow + "? "), 0, 0);
  std::string reply(3, ' ');
  InputLine(reply);
  if (reply == "Q") return;
  // A number past a gap lets the renumbering reach entries the count stops short of.
  const long long typed = WholeValue(reply);
  const int highest = typed > 0 ? static_cast<int>(std::min<long long>(typed, kMostEntries)) : news.entryCount;
  NewLines(1);
  PrintText(Coloured(graphics, kMagenta, "Renumbering..."), 0, 0);
  RenumberAsItStands(highest);
  PrintText(Coloured(graphics, kWhite, " Done!"), 0, 1);
}
