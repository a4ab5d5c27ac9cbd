#include "update/minisign.h"

#include <sodium.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace trevolan::update {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::size_t kSignatureBytes = crypto_sign_BYTES;
constexpr std::size_t kHashBytes = crypto_generichash_BYTES_MAX;  // BLAKE2b-512

bool sodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Exactly `size` bytes of standard base64, the whole text consumed.
std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text, std::size_t size) {
    std::vector<std::uint8_t> bytes(size + 1);
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size() || length != size) {
        return std::nullopt;
    }
    bytes.resize(size);
    return bytes;
}

struct SignatureFile {
    bool prehashed = false;
    std::array<std::uint8_t, 8> keyId{};
    std::array<std::uint8_t, kSignatureBytes> signature{};
    std::string trustedComment;
    std::array<std::uint8_t, kSignatureBytes> globalSignature{};
};

std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return lines;
}

std::optional<SignatureFile> parseSignature(std::string_view text) {
    const std::vector<std::string_view> lines = splitLines(text);
    if (lines.size() < 4 || !lines[0].starts_with(kUntrustedPrefix) || !lines[2].starts_with(kTrustedPrefix)) {
        return std::nullopt;
    }
    const auto signature = decodeBase64(lines[1], 2 + 8 + kSignatureBytes);
    const auto global = decodeBase64(lines[3], kSignatureBytes);
    if (!signature || !global) {
        return std::nullopt;
    }
    SignatureFile parsed;
    if ((*signature)[0] != 'E' || ((*signature)[1] != 'd' && (*signature)[1] != 'D')) {
        return std::nullopt;
    }
    parsed.prehashed = (*signature)[1] == 'D';
    std::memcpy(parsed.keyId.data(), signature->data() + 2, parsed.keyId.size());
    std::memcpy(parsed.signature.data(), signature->data() + 10, parsed.signature.size());
    parsed.trustedComment = std::string(lines[2].substr(kTrustedPrefix.size()));
    std::memcpy(parsed.globalSignature.data(), global->data(), parsed.globalSignature.size());
    return parsed;
}

bool verifyDetached(const std::uint8_t* signature, const std::uint8_t* message, std::size_t size,
                    const MinisignKey& key) {
    return crypto_sign_verify_detached(signature, message, size, key.key.data()) == 0;
}

// The trusted comment is bound to the signature by a second signature over both.
bool verifyTrustedComment(const SignatureFile& signature, const MinisignKey& key) {
    std::vector<std::uint8_t> signedPart(signature.signature.begin(), signature.signature.end());
    signedPart.insert(signedPart.end(), signature.trustedComment.begin(), signature.trustedComment.end());
    return verifyDetached(signature.globalSignature.data(), signedPart.data(), signedPart.size(), key);
}

// Where the message comes from: whole in memory, or read from a file. The
// prehashed form streams the file; the plain form needs it whole.
struct MessageSource {
    std::string_view bytes;
    const std::filesystem::path* file = nullptr;
};

std::optional<std::array<std::uint8_t, kHashBytes>> hashOf(const MessageSource& source) {
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, kHashBytes);
    if (source.file == nullptr) {
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(source.bytes.data()),
                                  source.bytes.size());
    } else {
        std::ifstream in(*source.file, std::ios::binary);
        if (!in) {
            return std::nullopt;
        }
        std::vector<char> buffer(1 << 16);
        while (in) {
            in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            const auto got = static_cast<std::size_t>(in.gcount());
            crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()), got);
        }
        if (in.bad()) {
            return std::nullopt;
        }
    }
    std::array<std::uint8_t, kHashBytes> hash{};
    crypto_generichash_final(&state, hash.data(), hash.size());
    return hash;
}

std::optional<std::string> wholeOf(const MessageSource& source) {
    if (source.file == nullptr) {
        return std::string(source.bytes);
    }
    std::ifstream in(*source.file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        return std::nullopt;
    }
    return bytes;
}

SignatureCheck verify(const MessageSource& source, std::string_view signatureText, const MinisignKey& key) {
    if (!sodiumReady()) {
        return SignatureCheck::Invalid;
    }
    const std::optional<SignatureFile> signature = parseSignature(signatureText);
    if (!signature) {
        return SignatureCheck::Malformed;
    }
    if (signature->keyId != key.keyId) {
        return SignatureCheck::OtherKey;
    }
    bool messageMatches = false;
    if (signature->prehashed) {
        const auto hash = hashOf(source);
        if (!hash) {
            return SignatureCheck::Unreadable;
        }
        messageMatches = verifyDetached(signature->signature.data(), hash->data(), hash->size(), key);
    } else {
        const auto bytes = wholeOf(source);
        if (!bytes) {
            return SignatureCheck::Unreadable;
        }
        messageMatches = verifyDetached(signature->signature.data(),
                                        reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size(), key);
    }
    return messageMatches && verifyTrustedComment(*signature, key) ? SignatureCheck::Valid : SignatureCheck::Invalid;
}

}  // namespace

std::optional<MinisignKey> parseMinisignKey(std::string_view keyLine) {
    while (!keyLine.empty() && (keyLine.back() == '\n' || keyLine.back() == '\r' || keyLine.back() == ' ')) {
        keyLine.remove_suffix(1);
    }
    if (keyLine.empty() || !sodiumReady()) {
        return std::nullopt;
    }
    const auto bytes = decodeBase64(keyLine, 2 + 8 + 32);
    if (!bytes || (*bytes)[0] != 'E' || (*bytes)[1] != 'd') {
        return std::nullopt;
    }
    MinisignKey key;
    std::memcpy(key.keyId.data(), bytes->data() + 2, key.keyId.size());
    std::memcpy(key.key.data(), bytes->data() + 10, key.key.size());
    return key;
}

SignatureCheck verifyMinisign(std::string_view message, std::string_view signatureText, const MinisignKey& key) {
    return verify({.bytes = message}, signatureText, key);
}

SignatureCheck verifyMinisignFile(const std::filesystem::path& file, std::string_view signatureText,
                                  const MinisignKey& key) {
    return verify({.file = &file}, signatureText, key);
}

}  // namespace trevolan::update
