#include "app/answer.h"

#include "door/session/door_state.h"
#include "door/session/input.h"

MixedCaseInput::MixedCaseInput() { door.mixedCase = true; }

// The program may end inside the input: the flag is off again for whatever runs next.
MixedCaseInput::~MixedCaseInput() { door.mixedCase = false; }

std::string Answer(size_t most) {
  std::string reply(most, ' ');
  InputLine(reply);
  return reply;
}

std::string MixedCaseAnswer(size_t most) {
  MixedCaseInput mixed;
  return Answer(most);
}
