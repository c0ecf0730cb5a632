// The local keyboard's decoder on any bytes: every key code lies in 1..511,
// every printable ASCII byte in ground state gives itself alone, and a
// timeout always brings the decoder back to ground state.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "door/console/keyboard.h"

namespace {

void CheckCodes(const std::vector<int>& keys) {
  for (int key : keys)
    if (key < 1 || key > 511) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KeyDecoder decoder;
  std::vector<int> keys;
  for (size_t i = 0; i < size; ++i) {
    const unsigned char byte = data[i];
    // A byte of 0xFF stands for a pause longer than an escape sequence may take.
    if (byte == 0xFF) {
      keys.clear();
      DecodeKeyTimeout(decoder, keys);
      CheckCodes(keys);
      if (DecodePending(decoder) || decoder.state != DecodeState::Ground) abort();
      continue;
    }
    const bool ground = decoder.state == DecodeState::Ground;
    keys.clear();
    DecodeKeyByte(decoder, byte, keys);
    CheckCodes(keys);
    if (ground && byte >= 0x20 && byte <= 0x7E) {
      if (keys.size() != 1 || keys[0] != byte || decoder.state != DecodeState::Ground) abort();
    }
    if (decoder.parameters.size() > 64) abort();  // a long sequence is not kept whole
  }
  return 0;
}
