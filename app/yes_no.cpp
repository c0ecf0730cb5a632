/*
 * Takes keys in a loop until one counts as an answer.
 */
#include "app/yes_no.h"

#include "app/screen_colours.h"
#include "door/console/keyboard.h"
#include "door/session/input.h"
#include "door/session/output.h"

int ReadYesNoKey() {
  for (;;) {
    const int key = WaitForKey(IdleCheck::Off);
    if (key == kKeyEnter) return key;
    // Compares capitals only; a key returned as 'y' goes round again.
    if (key == 'Y' || key == 'N') {
      PrintIfGraphics(kWhite);
      PrintLine(key == 'Y' ? "Yes" : "No");
      return key;
    }
  }
}
