#include "app/name_uuid.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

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

#if defined(__x86_64__)
// Returns true when the processor has the SHA extensions and the SSE4.1 and SSSE3 that go with them.
bool ProcessorHasSha() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_SSE4_1) || !(c & bit_SSSE3)) return false;
  return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_SHA) != 0;
}

// One group of four rounds on the SHA instructions; the function (0-3) must be a constant.
template <int kFunction>
__attribute__((target("sha,sse4.1"))) inline __m128i Rounds(__m128i abcd, __m128i e) {
  return _mm_sha1rnds4_epu32(abcd, e, kFunction);
}

// Sha1Block on the processor's SHA instructions: the 20 groups of four rounds,
// the message schedule kept in four registers that take turns.
__attribute__((target("sha,sse4.1"))) void Sha1BlockByInstructions(const uint8_t* block, uint32_t state[5]) {
  const __m128i byteOrder = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
  __m128i e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0), e1 = _mm_setzero_si128();
  const __m128i abcdBefore = abcd, eBefore = e0;
  __m128i message[4];
  for (int i = 0; i < 4; ++i)
    message[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i)), byteOrder);
    // Unrolled, every choice below is made when compiling.
#pragma GCC unroll 20
  for (int group = 0; group < 20; ++group) {
    __m128i& words = message[group % 4];
    __m128i& e = group % 2 == 0 ? e0 : e1;
    e = group == 0 ? _mm_add_epi32(e0, words) : _mm_sha1nexte_epu32(e, words);
    (group % 2 == 0 ? e1 : e0) = abcd;
    switch (group / 5) {
      case 0:
        abcd = Rounds<0>(abcd, e);
        break;
      case 1:
        abcd = Rounds<1>(abcd, e);
        break;
      case 2:
        abcd = Rounds<2>(abcd, e);
        break;
      default:
        abcd = Rounds<3>(abcd, e);
        break;
    }
    // The schedule of the groups to come: each step only as long as a group is left to need it.
    if (group >= 3 && group <= 18) message[(group + 1) % 4] = _mm_sha1msg2_epu32(message[(group + 1) % 4], words);
    if (group >= 1 && group <= 16) message[(group + 3) % 4] = _mm_sha1msg1_epu32(message[(group + 3) % 4], words);
    if (group >= 2 && group <= 17) message[(group + 2) % 4] = _mm_xor_si128(message[(group + 2) % 4], words);
  }
  e0 = _mm_sha1nexte_epu32(e0, eBefore);
  abcd = _mm_add_epi32(abcd, abcdBefore);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
  state[4] = static_cast<uint32_t>(_mm_extract_epi32(e0, 3));
}
#endif

// The block function of this run: the processor's SHA instructions where it has them.
using BlockFunction = void (*)(const uint8_t*, uint32_t*);
BlockFunction ChosenBlockFunction() {
#if defined(__x86_64__)
  if (ProcessorHasSha()) return Sha1BlockByInstructions;
#endif
  return Sha1Block;
}
BlockFunction blockFunction = ChosenBlockFunction();

}  // namespace

bool Sha1OnProcessorInstructions() { return blockFunction != Sha1Block; }

void Sha1PortableOnly(bool portable) { blockFunction = portable ? Sha1Block : ChosenBlockFunction(); }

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
    blockFunction(block_, state_);
  }
  for (; bytes.size() - at >= 64; at += 64) blockFunction(data + at, state_);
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
  for (int i = 0; i < 20; ++i)
    digest[static_cast<size_t>(i)] = static_cast<uint8_t>(end.state_[i / 4] >> (24 - 8 * (i % 4)));
  return digest;
}

std::string NameUuidUrn(const Sha1& hash) {
  std::array<uint8_t, 20> digest = hash.Digest();
  digest[6] = static_cast<uint8_t>((digest[6] & 0x0F) | 0x50);  // version 5
  digest[8] = static_cast<uint8_t>((digest[8] & 0x3F) | 0x80);  // the RFC 4122 variant
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text = "urn:uuid:";
  for (size_t i = 0; i < 16; ++i) {
    // The groups of 8, 4, 4, 4 and 12 digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kDigits[digest[i] >> 4];
    text += kDigits[digest[i] & 15];
  }
  return text;
}

std::string NameUuidUrn(const std::array<uint8_t, 16>& space, std::string_view name) {
  Sha1 hash;
  hash.Add(std::string_view(reinterpret_cast<const char*>(space.data()), space.size()));
  hash.Add(name);
  return NameUuidUrn(hash);
}
