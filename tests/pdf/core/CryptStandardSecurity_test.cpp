// The password algorithms against qpdf: the file key for user and owner
// passwords, refusal of wrong ones, permissions for qpdf's restriction flags,
// and decryption of a string and a stream of qpdf-encrypted files.

#include "EncryptedFixture.h"
#include "CryptStandardSecurity.h"

#include <gtest/gtest.h>

#include <set>

using namespace orivant::test::security;
namespace t = orivant::test;
namespace sec = StandardSecurity;
using T = TqzUserPermissionsType;
using namespace std::string_literals;

namespace {

// The key length decides first and the AES flag only counts for longer keys. RC4 files of revision
// 3 and revision 4 both give elRC4_128Bit, so the level alone does not tell the revision.
TqzPDFEncryptionLevel levelOf(const EncryptedPdf& e) {
    if (e.Length == 40) return TqzPDFEncryptionLevel::elRC4_40Bit;
    return e.aes ? TqzPDFEncryptionLevel::elAES_128Bit : TqzPDFEncryptionLevel::elRC4_128Bit;
}

// The document's settings as the base document fills them from the file.
TqzEncryptionSettings settingsOf(const EncryptedPdf& e) {
    // At this stage the two password fields carry the text of the file's /O and /U entries, not
    // passwords someone typed. ValuesFromSettings turns them into key bytes, and the password to
    // try is passed to the checks separately.
    TqzEncryptionSettings s;
    s.SetOwnerPassword(e.oText);
    s.SetUserPassword(e.uText);
    s.SetPermission(e.P);
    s.SetFileID(e.idHex);
    s.SetEncryptMetadata(e.encryptMetadata);
    s.SetLevel(levelOf(e));
    s.SetAlgorithm(e.aes ? TqzCryptAlgorithm::cryptAES : TqzCryptAlgorithm::cryptRC4);
    return s;
}

// One way of having qpdf encrypt a file: bits and extra go to makeEncrypted, and R is the handler
// revision the result is expected to have.
struct Config {
    const char* name;
    std::string bits;
    std::vector<std::string> extra;
    int R;
};

// The list is built at the first call and lives until the program ends, so the returned reference
// stays valid. Leaving metadata in clear text needs revision 4, which is why RC4 at 128 bits
// appears twice, once with revision 3 and once with 4; that separates the effect of the revision
// from that of the cipher.
const std::vector<Config>& configs() {
    static const std::vector<Config> c = {
        {"rc4-40", "40", {}, 2},
        {"rc4-128", "128", {"--use-aes=n"}, 3},
        {"aes-128", "128", {"--use-aes=y"}, 4},
        {"rc4-128-r4", "128", {"--use-aes=n", "--cleartext-metadata"}, 4},
        {"aes-128-clear-metadata", "128", {"--use-aes=y", "--cleartext-metadata"}, 4},
    };
    return c;
}

}  // namespace

TEST(StandardSecurity, FileKeyAndPasswordsAgreeWithQpdf) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    t::TempDir dir;
    // Besides the plain pair, these cover an empty user password, one password in both roles, and
    // a pair longer than the 32 bytes the algorithms use.
    const struct {
        std::string user, owner;
    } passwords[] = {{"user", "owner"}, {"", "owner pw"}, {"same", "same"},
                     {"0123456789abcdef0123456789ABCDEF and beyond", "an owner password longer than thirty-two bytes"}};
    int n = 0;
    for (const auto& c : configs()) {
        for (const auto& pw : passwords) {
            SCOPED_TRACE(std::string(c.name) + " user='" + pw.user + "' owner='" + pw.owner + "'");
            // The running number keeps file names apart in the shared directory: five
            // configurations with four password pairs give f0.pdf to f19.pdf.
            const auto e = makeEncrypted(dir, "f" + std::to_string(n++) + ".pdf", pw.user, pw.owner, c.bits, c.extra);
            // Stops early if qpdf chose another revision, because the number of /U bytes compared
            // further down depends on c.R.
            ASSERT_EQ(e.R, c.R);
            const auto v = sec::ValuesFromSettings(settingsOf(e));
            const std::string expected = qpdfKey(e, pw.user);
            // qpdfKey gives an empty text when qpdf does not open the file, and an empty reference
            // would make the comparisons below meaningless.
            ASSERT_FALSE(expected.empty());

            auto userKey = sec::UserCheck(v, pw.user);
            ASSERT_TRUE(userKey.has_value());
            EXPECT_EQ(tohex(*userKey), expected);
            // UserCheck tests the password against /U before giving the key, while ComputeFileKey
            // derives a key from whatever it is handed. For a right password the two must agree.
            EXPECT_EQ(tohex(sec::ComputeFileKey(v, pw.user)), expected);

            auto owner = sec::OwnerCheck(v, pw.owner);
            ASSERT_TRUE(owner.has_value());
            // The owner password reaches the file key by a detour: it decrypts /O to the user
            // password, and the key is then derived from that. Both passwords therefore end at the
            // same key.
            EXPECT_EQ(tohex(owner->FileKey), expected);
            EXPECT_EQ(qpdfKey(e, pw.owner), expected);
            // The user password comes back out of /O (cut to 32 bytes).
            EXPECT_EQ(owner->UserPassword, pw.user.substr(0, 32));

            // The user password is no owner password, unless they are one.
            EXPECT_EQ(sec::OwnerCheck(v, pw.user).has_value(), pw.user == pw.owner);
            // /U is what the file key gives (at 128 bits: the first 16 bytes).
            const auto u = sec::ComputeUserKey(v, *userKey);
            // At revision 2 all 32 bytes of /U follow from the key. From revision 3 on only the
            // first 16 do; the rest is filler each writer may choose, so comparing it with qpdf's
            // would prove nothing.
            const std::size_t cmp = c.R == 2 ? 32 : 16;
            EXPECT_EQ(tohex(std::string(reinterpret_cast<const char*>(u.data()), cmp)), tohex(e.U.substr(0, cmp)));
        }
    }
}

TEST(StandardSecurity, WrongPasswordsAreRefusedLikeQpdfRefusesThem) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    t::TempDir dir;
    int n = 0;
    for (const auto& c : configs()) {
        SCOPED_TRACE(c.name);
        const auto e = makeEncrypted(dir, "w" + std::to_string(n++) + ".pdf", "user", "owner", c.bits, c.extra);
        const auto v = sec::ValuesFromSettings(settingsOf(e));
        // Each entry is a near miss: empty, wrong case, one character short, one too many, a
        // trailing blank, a trailing NUL. The s suffix keeps the NUL, giving five bytes; a plain
        // literal would end at it and become the correct user password. With the NUL kept, the
        // padded block holds zero where the right one holds the first padding byte.
        for (const std::string& wrong : {""s, "User"s, "use"s, "userx"s, "owner "s, "user\0"s}) {
            EXPECT_FALSE(sec::UserCheck(v, wrong)) << wrong;
            EXPECT_FALSE(sec::OwnerCheck(v, wrong)) << wrong;
            // (A password with a NUL byte cannot pass through qpdf's argv.)
            if (wrong.find('\0') == std::string::npos) {
                // An empty result here means that qpdf refused the password too.
                EXPECT_TRUE(qpdfKey(e, wrong).empty()) << wrong;
            }
        }
    }
}

TEST(StandardSecurity, PermissionsMatchQpdfRestrictions) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    t::TempDir dir;
    const struct {
        std::string bits;
        std::vector<std::string> extra;
    } cases[] = {
        {"40", {}},
        {"40", {"--print=n"}},
        {"40", {"--modify=n"}},
        {"40", {"--extract=n"}},
        {"40", {"--annotate=n"}},
        {"40", {"--print=n", "--modify=n", "--extract=n", "--annotate=n"}},
        {"128", {"--use-aes=n", "--print=none"}},
        {"128", {"--use-aes=n", "--print=low"}},
        {"128", {"--use-aes=n", "--modify=none"}},
        {"128", {"--use-aes=n", "--modify=form"}},
        {"128", {"--use-aes=n", "--modify=assembly"}},
        {"128", {"--use-aes=n", "--extract=n"}},
        {"128", {"--use-aes=n", "--annotate=n"}},
        {"128", {"--use-aes=n", "--accessibility=n"}},
        {"128", {"--use-aes=n", "--assemble=n"}},
        {"128", {"--use-aes=n", "--form=n"}},
        {"128", {"--use-aes=y", "--print=none"}},
        {"128", {"--use-aes=y", "--print=low"}},
        {"128", {"--use-aes=y", "--modify=none"}},
        {"128", {"--use-aes=y", "--extract=n"}},
        {"128", {"--use-aes=y", "--annotate=n"}},
        {"128", {"--use-aes=y", "--accessibility=n"}},
        {"128", {"--use-aes=y", "--assemble=n", "--form=n"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        std::string label = c.bits;
        for (const auto& x : c.extra) label += " " + x;
        SCOPED_TRACE(label);
        // The restriction flags are qpdf's own, so the /P value tested is one that qpdf wrote and
        // not one assembled here.
        const auto e = makeEncrypted(dir, "p" + std::to_string(n++) + ".pdf", "u", "o", c.bits, c.extra);
        const auto p = sec::PermissionsFromP(levelOf(e), e.P);
        const auto caps = qpdfCapabilities(e, "u");
        // Without this check a failed qpdf query would leave nothing to compare the permissions
        // with.
        ASSERT_FALSE(caps.empty());
        expectPermissionsEqualQpdf(p, e.R, caps);
        if (e.R < 3) {
            // 40 bits: the four later permissions are not governed by /P.
            for (auto t : {T::AllowFormFill, T::AllowAccessibility, T::AllowDocAssembly, T::AllowHighResPrint})
                EXPECT_TRUE(p.Contains(t));
        }
    }
}

// Works without qpdf: fixed /P values are decoded directly. A cleared bit denies its permission,
// so -24, which is ~23 with 23 = 16 + 4 + 2 + 1, denies copy and print; bits 1 and 2 stand for no
// permission. Likewise -44 is ~43, with 43 = 32 + 8 + 2 + 1.
TEST(StandardSecurity, PermissionBitsTable) {
    const auto all = TqzUserPermissions::All();
    for (auto level : {TqzPDFEncryptionLevel::elRC4_128Bit, TqzPDFEncryptionLevel::elAES_128Bit}) {
        // /P = -24: print (4) and copy (16) denied.
        EXPECT_EQ(sec::PermissionsFromP(level, -24),
                  TqzUserPermissions({T::AllowModify, T::AllowAnnotation, T::AllowFormFill, T::AllowAccessibility,
                                      T::AllowDocAssembly, T::AllowHighResPrint}));
        // /P = -44 (...1101 0100): modify (8) and annotate (32) denied.
        EXPECT_EQ(sec::PermissionsFromP(level, -44),
                  TqzUserPermissions({T::AllowCopy, T::AllowPrint, T::AllowFormFill, T::AllowAccessibility,
                                      T::AllowDocAssembly, T::AllowHighResPrint}));
        // Bit 12 clear: no high-resolution printing, at AES as at RC4.
        EXPECT_FALSE(sec::PermissionsFromP(level, -4 & ~2048).Contains(T::AllowHighResPrint));
        // -1 has every bit set and 0 has none, so these are the two extremes: all permissions and
        // none.
        EXPECT_EQ(sec::PermissionsFromP(level, -1), all);
        EXPECT_TRUE(sec::PermissionsFromP(level, 0).Empty());
    }
    // Even with no bit set, four permissions remain at 40 bits, since revision 2 has no bits that
    // could deny them. Only print, modify, copy and annotate are lost.
    EXPECT_EQ(sec::PermissionsFromP(TqzPDFEncryptionLevel::elRC4_40Bit, 0),
              TqzUserPermissions({T::AllowFormFill, T::AllowAccessibility, T::AllowDocAssembly, T::AllowHighResPrint}));
}

TEST(StandardSecurity, StringsAndStreamsDecryptLikeQpdf) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    t::TempDir dir;
    int n = 0;
    for (const auto& c : configs()) {
        SCOPED_TRACE(c.name);
        const auto e = makeEncrypted(dir, "d" + std::to_string(n++) + ".pdf", "u", "o", c.bits, c.extra);
        const auto key = sec::UserCheck(sec::ValuesFromSettings(settingsOf(e)), "u");
        ASSERT_TRUE(key);
        const auto level = levelOf(e);

        // Strings: the /Info dictionary's title and author.
        const int info = objectHolding(e, "/Title");
        // The object number is part of the key for each string, so the test cannot go on without a
        // valid one.
        ASSERT_GT(info, 0);
        const std::string dict = rawObject(e, info);
        const std::string title = stringValue(dict, "Title");
        const std::string author = stringValue(dict, "Author");
        // The title must be decrypted with the number of the object that holds it, here with
        // generation 0.
        EXPECT_EQ(sec::DecryptData(level, *key, title, info, 0), kTitle);
        // Hex text that decrypts to FE FF ... stays bytes.
        EXPECT_EQ(sec::DecryptData(level, *key, author, info, 0), kAuthor);
        // qpdf prints the string in PDF syntax, where parentheses inside the text are escaped with
        // a backslash; that is why the expected text has them and the decrypted title is compared
        // separately.
        const auto shown = t::run({"qpdf", "--password=u", "--show-object=" + std::to_string(info), e.file.string()});
        EXPECT_NE(shown.out.find("/Title (Hello \\(secret\\) world)"), std::string::npos) << shown.out;

        // The content stream against qpdf's decrypted raw data.
        const int contents = toInt(match1(e.bytes, R"(/Contents (\d+) 0 R)"), -1);
        // The pattern accepts only references with generation 0, which matches the generation
        // passed to DecryptData below.
        ASSERT_GT(contents, 0);
        const std::string raw = rawStreamData(e, contents);
        ASSERT_FALSE(raw.empty());
        // With --raw-stream-data qpdf decrypts the stream but leaves its filters unapplied, which
        // is the same stage DecryptData reaches.
        const auto ref = t::run({"qpdf", "--password=u", "--show-object=" + std::to_string(contents),
                                 "--raw-stream-data", e.file.string()});
        ASSERT_EQ(ref.exitCode, 0) << ref.err;
        // Checking qpdf's output against the known content first makes it a sound reference for
        // the next comparison.
        EXPECT_EQ(ref.out, kContent);
        EXPECT_EQ(sec::DecryptData(level, *key, raw, contents, 0), ref.out);
        // The wrong object number gives other bytes.
        EXPECT_NE(sec::DecryptData(level, *key, raw, contents + 1, 0), ref.out);
    }
}

// The key for an object is the MD5 of the file key, the low three bytes of the object number and
// the low two of the generation, lowest byte first. Its length is that of the file key plus 5, but
// at most 16: five bytes give 10, and sixteen give 16 instead of 21.
TEST(StandardSecurity, ObjectKeyAt40Bits) {
    const std::string fileKey("\x01\x02\x03\x04\x05", 5);
    const auto d = TqzCryptPrimitives::MD5(fileKey + std::string("\x05\x00\x00\x00\x00", 5));
    EXPECT_EQ(sec::RC4ObjectKey(fileKey, 5, 0), std::string(reinterpret_cast<const char*>(d.data()), 10));
    // Only three bytes of the object number and two of the generation count.
    EXPECT_EQ(sec::RC4ObjectKey(fileKey, 0x01000005, 0x10000), sec::RC4ObjectKey(fileKey, 5, 0));
    const std::string key16(16, 'k');
    EXPECT_EQ(sec::RC4ObjectKey(key16, 7, 1).size(), 16u);
}

TEST(StandardSecurity, KeyAndIdentifierTexts) {
    // One block is carried through all the calls below, so their order matters: a later check may
    // rely on what an earlier call left in it.
    TqzPasswordBlock k{};
    // Blanks between hex digits are skipped, and a missing last digit counts as 0, so the lone 4
    // becomes 0x40, the character @.
    sec::SetKeyFromText(k, "<41 42 4>");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(k.data()), 4), std::string("AB@\0", 4));
    sec::SetKeyFromText(k, "");  // nothing changes
    EXPECT_EQ(k[0], 'A');
    sec::SetKeyFromText(k, "(raw)");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(k.data()), 4), std::string("raw\0", 4));
    // 80 digits are 40 bytes, of which 32 fit. The block is now full of 0xFF, so the zeros
    // expected after the next call show that the old key was really replaced.
    sec::SetKeyFromText(k, "<" + std::string(80, 'f') + ">");  // more than 32 bytes: cut
    EXPECT_EQ(k[31], 0xFF);
    sec::SetKeyFromText(k, "x");  // no inner text: the key becomes zeros
    EXPECT_EQ(k, TqzPasswordBlock{});

    const struct {
        std::string text, bytes;
    } ids[] = {
        {"<0102ff>", std::string("\x01\x02\xff", 3)},
        {"(abc)", "abc"},
        {"abc", "abc"},
        {std::string(32, 'a'), std::string(16, '\xaa')},
        {std::string(31, 'a'), std::string(31, 'a')},
        // Long text that cannot be hex is the identifier's own bytes.
        {std::string(32, 'z'), std::string(32, 'z')},
        {"", ""},
    };
    // Text without delimiters is read as hex only in some cases: 32 digits become 16 bytes,
    // whereas 31 digits and the short "abc", though also made of hex digits, are kept as they are.
    for (const auto& c : ids) EXPECT_EQ(sec::FileIDFromText(c.text), c.bytes) << c.text;
}

// The metadata flag affects only streams of type Metadata. A cross-reference stream stays
// unencrypted even with the flag on, because a reader needs it to find the encryption dictionary
// in the first place. A stream without a type is treated like an ordinary one.
TEST(StandardSecurity, SettingsSayWhichStreamsAreEncrypted) {
    TqzEncryptionSettings s;
    s.SetEncryptMetadata(true);
    EXPECT_TRUE(s.IsStreamEncrypted("Metadata"));
    EXPECT_TRUE(s.IsStreamEncrypted(""));
    EXPECT_FALSE(s.IsStreamEncrypted("XRef"));
    s.SetEncryptMetadata(false);
    EXPECT_FALSE(s.IsStreamEncrypted("Metadata"));
    EXPECT_TRUE(s.IsStreamEncrypted("XObject"));
}

// The owner password a user-password opening is given: the brand word, 14
// digits of local time and a random number; new at every call.
TEST(StandardSecurity, FreshOwnerPasswordIsNewEachTime) {
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        const std::string fresh = StandardSecurity::FreshOwnerPassword();
        // regex_match must cover the whole string, so nothing may follow the number, and the
        // number has no leading zeros.
        EXPECT_TRUE(std::regex_match(fresh, std::regex("Pendrake[0-9]{14}(0|[1-9][0-9]{0,9})"))) << fresh;
        // The bounds come from the parts: 8 letters and 14 digits make 22, and the number adds 1
        // to 10 digits, giving 23 to 32. At 32 bytes the password still fits the padded block
        // without being cut.
        EXPECT_GE(fresh.size(), 23u);
        EXPECT_LE(fresh.size(), 32u);
        seen.insert(fresh);
    }
    // Calls within the same second differ only in the random number, and the set drops repeats.
    // Asking for more than 15 out of 20 leaves room for a few equal draws.
    EXPECT_GT(seen.size(), 15u);
}
