#include "door/session/chat.h"

#include <algorithm>
#include <string>

#include "door/console/keyboard.h"
#include "door/session/door_exit.h"
#include "door/session/door_state.h"
#include "door/session/input.h"
#include "door/session/output.h"
#include "door/session/screen_colours.h"
#include "door/system/clock.h"

namespace {

constexpr int kWordBufferSize = 90;

bool EndsChat(int key) { return key == kKeyEscape || key == kKeyCtrlX; }

bool IsChatCharacter(int key) { return key == kKeyBackspace || key == kKeyEnter || (key >= 32 && key <= 255); }

// Shows byte on both screens.
void Echo(unsigned char byte) {
  const std::string text(1, static_cast<char>(byte));
  SendByteToCaller(byte);
  LocalWrite(text);
}

// Counts an Enter's line as the paging check does, without its taking of
// waiting keys in non-stop mode: those are the chat's next characters.
void CountChatLine() {
  if (++door.lineCount >= door.caller.pageLength) door.lineCount = 0;
}

void ClearWord() {
  door.wordBuffer.assign(kWordBufferSize, ' ');
}

}  // namespace

void Chat() {
  const bool savedMore = door.moreEnabled;
  door.moreEnabled = false;
  ClearWord();
  door.chatActive = true;
  door.chatColumn = 0;
  door.wordPos = 0;
  FreezeStart();
  PrintIfGraphics(kCyan);
  PrintLineWithBell("\r\n\r\nHi, This is " + door.sysopName + "\r\n");

  int key = 0;
  while (!EndsChat(key)) {
    if (LocalKeyWaiting()) {
      PrintIfGraphics(kGreen);
      while (LocalKeyWaiting()) {
        key = PollKey();
        if (EndsChat(key)) break;
        if (IsChatCharacter(key)) ChatChar(key);
      }
      // The sysop's ESC or Ctrl-X ends the chat at once, whatever the caller sent meanwhile.
      if (EndsChat(key)) break;
    }
    if (CallerByteWaiting()) {
      PrintIfGraphics(kWhite);
      while (CallerByteWaiting()) {
        key = TakeCallerByte();
        if (IsChatCharacter(key) || key == kKeyRubout) ChatChar(key);
      }
    }
    // Nothing from either side: block until something arrives.
    if (!EndsChat(key)) WaitForKeyOrSecond();
  }

  door.chatActive = false;
  door.idleStart = SecondsNow();
  FreezeEnd();
  PrintIfGraphics(kYellow);
  door.moreEnabled = savedMore;
  door.wordBuffer.clear();
}

void ChatChar(int key) {
  if (key == ' ') {
    ClearWord();
    door.wordPos = 1;  // a new word begins after this blank
    if (door.chatColumn >= kChatWidth) {
      key = 13;
      door.wordPos = 0;
      door.chatColumn = 0;
    }
  }
  if (key != kKeyBackspace && key != ' ' && key != kKeyRubout && door.wordPos > 0 && door.wordPos <= kWordBufferSize) {
    door.wordBuffer[static_cast<size_t>(door.wordPos - 1)] = static_cast<char>(key);
    ++door.wordPos;
  }
  if (key == kKeyBackspace || key == kKeyRubout) {
    if (door.chatColumn > 0) {
      EraseBack(1);
      --door.chatColumn;
      door.wordPos = std::max(0, door.wordPos - 1);
    }
    return;
  }
  // Enter on a full line ends it: there is no word to carry over.
  if (door.chatColumn >= kChatWidth && key != kKeyEnter) {
    if (door.wordPos == 0) {
      door.wordBuffer[0] = static_cast<char>(key);
      door.wordPos = 2;
    }
    // The character reaches the screens as part of the moved word.
    WrapWord();
  } else {
    Echo(static_cast<unsigned char>(key));
  }
  ++door.chatColumn;
  if (key == kKeyEnter) {
    SendByteToCaller('\n');
    LocalWrite("\n");
    door.chatColumn = 0;
    door.wordPos = 0;
    CountChatLine();
  }
}

void WrapWord() {
  if (door.wordPos <= 0) door.wordPos = 1;
  // The word: what was typed since the blank, less what backspace took back.
  std::string word = door.wordBuffer.substr(0, static_cast<size_t>(door.wordPos - 1));
  // The last character of the word overflowed the line and is not shown yet.
  const int shown = std::max(0, static_cast<int>(word.size()) - 1);
  if (shown > 0) EraseBack(shown);
  word.erase(word.find_last_not_of(' ') + 1);
  if (!word.empty()) {
    const std::string moved = "\r\n" + word;
    SendToCaller(moved);
    LocalWrite(moved);
    ++door.lineCount;
  }
  // ChatChar counts the overflowing character after this: the column then
  // counts every character of the new line.
  door.chatColumn = static_cast<int>(word.size()) - 1;
  door.wordPos = 0;
  ClearWord();
}
