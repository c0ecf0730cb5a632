#include "door/console/console_reset.h"

#include "door/console/keyboard.h"
#include "door/console/renderer.h"
#include "door/console/screen.h"
#include "door/console/terminal.h"
#include "door/system/system_reset.h"

void ResetConsole() {
  // The terminal first: its restore draws through the renderer as it stands.
  TerminalReset();
  RendererReset();
  KeyboardReset();
  ScreenReset();
  ResetSystem();
}
