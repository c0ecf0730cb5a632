#include "app/name_uuid.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

uint32_t RotateLeft(uint32_t value, int bits) { return (value << bits) | (value >> (32 - bits)); }

// The round functions of the four quarters of a block, and their constants.
constexpr uint32_t Choose(uint32_t b, uint32_t c, uint32_t d) { return (b & c) | (~b & d); }
constexpr uint32_t Parity(uint32_t b, uint32_t c, uint32_t d) { return b ^ c ^ d; }
constexpr uint32_t Majority(uint32_t b, uint32_t c, uint32_t d) { return (b & c) | (b & d) | (c & d); }

// Mixes one 64-byte block into the digest state; the message schedule is kept
// as a ring of 16 words, so the block is read once and nothing else is stored.
void Sha1Block(const uint8_t* block, uint32_t state[5]) {
  uint32_t words[16];
  for (int i = 0; i < 16; ++i)
    words[i] = static_cast<uint32_t>(block[4 * i]) << 24 | static_cast<uint32_t>(block[4 * i + 1]) << 16 |
               static_cast<uint32_t>(block[4 * i + 2]) << 8 | block[4 * i + 3];
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
  auto word = [&](int i) {
    if (i < 16) return words[i];
    uint32_t& w = words[i & 15];
    w = RotateLeft(words[(i - 3) & 15] ^ words[(i - 8) & 15] ^ words[(i - 14) & 15] ^ w, 1);
    return w;
  };
  auto quarter = [&](int first, auto mix, uint32_t constant) {
    for (int i = first; i < first + 20; ++i) {
      const uint32_t next = RotateLeft(a, 5) + mix(b, c, d) + e + constant + word(i);
      e = d;
      d = c;
      c = RotateLeft(b, 30);
      b = a;
      a = next;
    }
  };
  quarter(0, Choose, 0x5A827999);
  quarter(20, Parity, 0x6ED9EBA1);
  quarter(40, Majority, 0x8F1BBCDC);
  quarter(60, Parity, 0xCA62C1D6);
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
}

}  // namespace

void Sha1::Add(std::string_view bytes) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  size_t at = 0;
  size_t filled = static_cast<size_t>(length_ % 64);
  length_ += bytes.size();
  if (filled > 0) {
    const size_t taken = std::min(bytes.size(), 64 - filled);
    std::memcpy(block_ + filled, data, taken);
    at = taken;
    if (filled + taken < 64) return;
    Sha1Block(block_, state_);
  }
  for (; bytes.size() - at >= 64; at += 64) Sha1Block(data + at, state_);
  std::memcpy(block_, data + at, bytes.size() - at);
}

std::array<uint8_t, 20> Sha1::Digest() const {
  // The 0x80 marker, zeros, and the length in bits end the last block, on a copy.
  Sha1 end = *this;
  const uint64_t bits = length_ * 8;
  const size_t filled = static_cast<size_t>(length_ % 64);
  uint8_t tail[72] = {0x80};
  const size_t padding = (filled < 56 ? 56 : 120) - filled;
  for (int i = 0; i < 8; ++i) tail[padding + static_cast<size_t>(i)] = static_cast<uint8_t>(bits >> (56 - 8 * i));
  end.Add(std::string_view(reinterpret_cast<const char*>(tail), padding + 8));
  std::array<uint8_t, 20> digest;
  for (int i = 0; i < 20; ++i) digest[static_cast<size_t>(i)] = static_cast<uint8_t>(end.state_[i / 4] >> (24 - 8 * (i % 4)));
  return digest;
}

std::string NameUuidUrn(const Sha1& hash) {
  std::array<uint8_t, 20> digest = hash.Digest();
  digest[6] = static_cast<uint8_t>((digest[6] & 0x0F) | 0x50);  // version 5
  digest[8] = static_cast<uint8_t>((digest[8] & 0x3F) | 0x80);  // the RFC 4122 variant
  char text[48];
  std::snprintf(text, sizeof text,
                "urn:uuid:%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", digest[0],
                digest[1], digest[2], digest[3], digest[4], digest[5], digest[6], digest[7], digest[8], digest[9],
                digest[10], digest[11], digest[12], digest[13], digest[14], digest[15]);
  return text;
}

std::string NameUuidUrn(const std::array<uint8_t, 16>& space, std::string_view name) {
  Sha1 hash;
  hash.Add(std::string_view(reinterpret_cast<const char*>(space.data()), space.size()));
  hash.Add(name);
  return NameUuidUrn(hash);
}
