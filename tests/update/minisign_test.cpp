#include "update/minisign.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/support/temp_dir.h"
#include "tests/update/update_test_support.h"

namespace trevolan::update {
namespace {

using trevolan::test::TempDir;
using trevolan::test::writeFile;

// The suite's two key pairs, and a file to sign.
class MinisignTest : public test::TwoKeysTest {
protected:
    MinisignKey key() const { return *parseMinisignKey(signer->publicKeyLine()); }

    std::filesystem::path fileWith(const std::string& bytes) {
        const auto file = m_dir / "release.bin";
        writeFile(file, bytes);
        return file;
    }

    TempDir m_dir;
};

const std::string kRelease = std::string("\x7f" "ELF\0\1\2 release bytes", 22);

TEST_F(MinisignTest, AcceptsBothFormsFromTheFileAndFromMemory) {
    for (const bool legacy : {false, true}) {
        const auto file = fileWith(kRelease);
        const std::string signature = signer->sign(file, legacy);
        EXPECT_EQ(verifyMinisignFile(file, signature, key()), SignatureCheck::Valid) << legacy;
        EXPECT_EQ(verifyMinisign(kRelease, signature, key()), SignatureCheck::Valid) << legacy;
    }
}

TEST_F(MinisignTest, RefusesAChangedFile) {
    for (const bool legacy : {false, true}) {
        const std::string signature = signer->sign(fileWith(kRelease), legacy);
        std::string changed = kRelease;
        changed.back() ^= 1;
        EXPECT_EQ(verifyMinisign(changed, signature, key()), SignatureCheck::Invalid) << legacy;
        EXPECT_EQ(verifyMinisign(kRelease + "x", signature, key()), SignatureCheck::Invalid) << legacy;
    }
}

TEST_F(MinisignTest, RefusesAChangedTrustedComment) {
    std::string signature = signer->sign(fileWith(kRelease), false, "version 1.0");
    signature.replace(signature.find("version 1.0"), 11, "version 9.9");
    EXPECT_EQ(verifyMinisign(kRelease, signature, key()), SignatureCheck::Invalid);
}

TEST_F(MinisignTest, RefusesASignatureOfAnotherKey) {
    const std::string signature = stranger->sign(fileWith(kRelease));
    EXPECT_EQ(verifyMinisign(kRelease, signature, key()), SignatureCheck::OtherKey);
}

TEST_F(MinisignTest, TakesWindowsLineEnds) {
    std::string signature = signer->sign(fileWith(kRelease));
    std::string crlf;
    for (const char c : signature) {
        if (c == '\n') {
            crlf += '\r';
        }
        crlf += c;
    }
    EXPECT_EQ(verifyMinisign(kRelease, crlf, key()), SignatureCheck::Valid);
}

TEST_F(MinisignTest, RefusesWhatIsNoSignature) {
    const std::string good = signer->sign(fileWith(kRelease));
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < good.size();) {
        const std::size_t end = good.find('\n', start);
        lines.push_back(good.substr(start, end - start));
        start = end == std::string::npos ? good.size() : end + 1;
    }
    ASSERT_EQ(lines.size(), 4u);
    std::string wrongAlgorithm = lines[1];
    wrongAlgorithm[1] = 'X';  // "RU" / "RW" base64 of "ED"/"Ed" becomes something else
    const std::string cases[] = {
        "",
        "<html>404</html>",
        lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n",
        lines[0] + "\n" + lines[1] + "!\n" + lines[2] + "\n" + lines[3] + "\n",
        lines[0] + "\n" + wrongAlgorithm + "\n" + lines[2] + "\n" + lines[3] + "\n",
        "comment\n" + lines[1] + "\n" + lines[2] + "\n" + lines[3] + "\n",
        lines[0] + "\n" + lines[1] + "\n" + "comment: x\n" + lines[3] + "\n",
    };
    for (const std::string& text : cases) {
        EXPECT_EQ(verifyMinisign(kRelease, text, key()), SignatureCheck::Malformed) << text;
    }
}

TEST_F(MinisignTest, AFileThatCannotBeReadIsNotValid) {
    const std::string signature = signer->sign(fileWith(kRelease));
    EXPECT_EQ(verifyMinisignFile(m_dir / "gone", signature, key()), SignatureCheck::Unreadable);
}

TEST(MinisignKeyLine, ReadsOnlyAKeyLine) {
    const test::MinisignKeys keys;
    EXPECT_TRUE(parseMinisignKey(keys.publicKeyLine()));
    EXPECT_TRUE(parseMinisignKey(keys.publicKeyLine() + "\n"));
    const std::string cases[] = {
        "",
        "untrusted comment: minisign public key 0123456789ABCDEF",
        keys.publicKeyLine().substr(4),
        keys.publicKeyLine() + "AAAA",
        "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef",
    };
    for (const std::string& line : cases) {
        EXPECT_FALSE(parseMinisignKey(line)) << line;
    }
}

}  // namespace
}  // namespace trevolan::update
