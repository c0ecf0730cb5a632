#include "app/name_uuid.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Hex(const std::array<uint8_t, 20>& digest) {
  static const char* const kDigits = "0123456789abcdef";
  std::string text;
  for (uint8_t byte : digest) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

std::string DigestOf(const std::string& bytes) {
  Sha1 hash;
  hash.Add(bytes);
  return Hex(hash.Digest());
}

}  // namespace

// The FIPS 180 examples, by the portable code and by the processor's SHA
// instructions where it has them; and both alike on every length to three blocks.
TEST(NameUuidTest, Sha1GivesTheStandardDigests) {
  for (bool portable : {true, false}) {
    Sha1PortableOnly(portable);
    EXPECT_EQ(DigestOf(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709") << portable;
    EXPECT_EQ(DigestOf("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d") << portable;
    EXPECT_EQ(DigestOf("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1")
        << portable;
    EXPECT_EQ(DigestOf(std::string(1000000, 'a')), "34aa973cd4c4daa4f61eeb2bdbad27316534016f") << portable;
  }
  std::string text;
  for (int i = 0; i < 192; ++i) {
    Sha1PortableOnly(true);
    const std::string portable = DigestOf(text);
    Sha1PortableOnly(false);
    EXPECT_EQ(DigestOf(text), portable) << text.size();
    text += static_cast<char>(i * 37 + 11);
  }
}

TEST(NameUuidTest, PiecesDigestAsTheWhole) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += static_cast<char>(i * 7);
  const std::string whole = DigestOf(text);
  constexpr size_t kCuts[] = {0, 1, 55, 56, 63, 64, 65, 128, 200, 299};
  for (size_t cut : kCuts) {
    Sha1 hash;
    hash.Add(text.substr(0, cut));
    EXPECT_NE(Hex(hash.Digest()), whole) << cut;  // a digest on the way leaves the rest to come
    hash.Add(text.substr(cut));
    EXPECT_EQ(Hex(hash.Digest()), whole) << cut;
  }
}

// The example that RFC 4122's implementations share: the DNS namespace and "python.org".
TEST(NameUuidTest, NameUuidsAreVersionFive) {
  const std::array<uint8_t, 16> dns = {0x6b, 0xa7, 0xb8, 0x10, 0x9d, 0xad, 0x11, 0xd1,
                                       0x80, 0xb4, 0x00, 0xc0, 0x4f, 0xd4, 0x30, 0xc8};
  EXPECT_EQ(NameUuidUrn(dns, "python.org"), "urn:uuid:886313e1-3b8a-5372-9b90-0c9aee199e5d");
  EXPECT_NE(NameUuidUrn(dns, "python.org"), NameUuidUrn(dns, "python.orh"));
}
