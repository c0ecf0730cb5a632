#pragma once
// Name-based UUIDs (version 5: SHA-1 of a namespace and a name), so that the
// same name gives the same identifier on every run and on every machine.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The SHA-1 digest of bytes given in pieces.
class Sha1 {
 public:
  // Appends bytes to what is digested.
  void Add(std::string_view bytes);
  // Returns the digest of everything added so far; more may be added after.
  std::array<uint8_t, 20> Digest() const;

 private:
  uint32_t state_[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  uint8_t block_[64] = {};
  uint64_t length_ = 0;  // bytes added
};

// Returns true when the digests are made with the processor's SHA
// instructions (an x86 processor that has them); either way they are the same.
bool Sha1OnProcessorInstructions();

// For tests: makes the digests use the portable code alone (true), or what the processor offers (false).
void Sha1PortableOnly(bool portable);

// Returns the version 5 UUID of the name digested (after the namespace UUID's
// 16 bytes) into hash, as "urn:uuid:" + 36 lower-case characters.
std::string NameUuidUrn(const Sha1& hash);

// Returns the version 5 UUID of name within the namespace space, as NameUuidUrn gives it.
std::string NameUuidUrn(const std::array<uint8_t, 16>& space, std::string_view name);
