#pragma once
// Name-based UUIDs (version 5: SHA-1 of a namespace and a name), so that the
// same name gives the same identifier on every run and on every machine.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// Returns the SHA-1 digest of bytes.
std::array<uint8_t, 20> Sha1(std::string_view bytes);

// Returns the version 5 UUID of name within the namespace UUID space, as
// "urn:uuid:" + 36 lower-case characters.
std::string NameUuidUrn(const std::array<uint8_t, 16>& space, std::string_view name);
