#include "door/session/chat.h"

#include <algorithm>
#include <string>

#include "door/console/keyboard.h"
#include "door/session/door_exit.h"
#include "door/session/door_state.h"
#include "door/session/input.h"
#include "door/session/output.h"
#include "door/session/paging.h"
#include "door/session/screen_colours.h"
#include "door/session/sysop_keys.h"
#include "door/system/clock.h"

namespace {

constexpr int kWordBufferSize = 90;

// The chat's line: characters on it, the word being typed (blank-filled) and
// where its next character goes, counted from 1 (0: no word tracked).
struct ChatLine {
  int column = 0;
  std::string wordBuffer;
  int wordPos = 0;
};

ChatLine chatLine;

bool EndsChat(int key) { return key == kKeyEscape || key == kKeyCtrlX; }

bool IsChatCharacter(int key) { return key == kKeyBackspace || key == kKeyEnter || (key >= 32 && key <= 255); }

// Shows byte on both screens.
void Echo(unsigned char byte) {
  const std::string text(1, static_cast<char>(byte));
  SendByteToCaller(byte);
  LocalWrite(text);
}

void ClearWord() { chatLine.wordBuffer.assign(kWordBufferSize, ' '); }

}  // namespace

void Chat() {
  const bool savedMore = PagingMoreEnabled();
  PagingEnableMore(false);
  ClearWord();
  door.chatActive = true;
  chatLine.column = 0;
  chatLine.wordPos = 0;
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
  PagingEnableMore(savedMore);
  chatLine.wordBuffer.clear();
}

void ChatChar(int key) {
  if (key == ' ') {
    ClearWord();
    chatLine.wordPos = 1;  // a new word begins after this blank
    if (chatLine.column >= kChatWidth) {
      key = 13;
      chatLine.wordPos = 0;
      chatLine.column = 0;
    }
  }
  if (key != kKeyBackspace && key != ' ' && key != kKeyRubout && chatLine.wordPos > 0 &&
      chatLine.wordPos <= kWordBufferSize) {
    chatLine.wordBuffer[static_cast<size_t>(chatLine.wordPos - 1)] = static_cast<char>(key);
    ++chatLine.wordPos;
  }
  if (key == kKeyBackspace || key == kKeyRubout) {
    if (chatLine.column > 0) {
      EraseBack(1);
      --chatLine.column;
      chatLine.wordPos = std::max(0, chatLine.wordPos - 1);
    }
    return;
  }
  // Enter on a full line ends it: there is no word to carry over.
  if (chatLine.column >= kChatWidth && key != kKeyEnter) {
    if (chatLine.wordPos == 0) {
      chatLine.wordBuffer[0] = static_cast<char>(key);
      chatLine.wordPos = 2;
    }
    // The character reaches the screens as part of the moved word.
    WrapWord();
  } else {
    Echo(static_cast<unsigned char>(key));
  }
  ++chatLine.column;
  if (key == kKeyEnter) {
    SendByteToCaller('\n');
    LocalWrite("\n");
    chatLine.column = 0;
    chatLine.wordPos = 0;
    PagingCountLineQuietly();
  }
}

void WrapWord() {
  if (chatLine.wordPos <= 0) chatLine.wordPos = 1;
  // The word: what was typed since the blank, less what backspace took back.
  std::string word = chatLine.wordBuffer.substr(0, static_cast<size_t>(chatLine.wordPos - 1));
  // The last character of the word overflowed the line and is not shown yet.
  const int shown = std::max(0, static_cast<int>(word.size()) - 1);
  if (shown > 0) EraseBack(shown);
  word.erase(word.find_last_not_of(' ') + 1);
  if (!word.empty()) {
    const std::string moved = "\r\n" + word;
    SendToCaller(moved);
    LocalWrite(moved);
    PagingCountLine();
  }
  // ChatChar counts the overflowing character after this: the column then
  // counts every character of the new line.
  chatLine.column = static_cast<int>(word.size()) - 1;
  chatLine.wordPos = 0;
  ClearWord();
}

int ChatColumn() { return chatLine.column; }

const std::string& ChatWordBuffer() { return chatLine.wordBuffer; }

void ChatStartCall() {
  SysopKeySet(kKeyF10, [] {
    if (door.chatActive) return 0;
    Chat();
    // A waiting answer ends as if Enter was typed.
    return kKeyEnter;
  });
}

void ChatReset() { chatLine = ChatLine{}; }
