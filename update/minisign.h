#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace trevolan::update {

// An Ed25519 public key as minisign writes it: the base64 line of a ".pub"
// file holds "Ed", an 8-byte key id and the 32-byte key.
struct MinisignKey {
    std::array<std::uint8_t, 8> keyId{};
    std::array<std::uint8_t, 32> key{};
};

// The key of a base64 key line; nothing when the line is not one (empty,
// not base64, wrong length or algorithm).
std::optional<MinisignKey> parseMinisignKey(std::string_view keyLine);

enum class SignatureCheck {
    Valid,
    Malformed,     // not the four lines of a minisign signature
    OtherKey,      // made with a key whose id differs from the given one
    Invalid,       // the file or the trusted comment does not match the signature
    Unreadable,    // the file could not be read
};

// Checks a minisign signature file's text against the bytes of a message or a
// file: the plain form ("Ed", the message signed) and the prehashed form ("ED",
// its BLAKE2b-512 hash signed), and the global signature over the trusted
// comment. Uses libsodium.
SignatureCheck verifyMinisign(std::string_view message, std::string_view signatureText, const MinisignKey& key);
SignatureCheck verifyMinisignFile(const std::filesystem::path& file, std::string_view signatureText,
                                  const MinisignKey& key);

}  // namespace trevolan::update
