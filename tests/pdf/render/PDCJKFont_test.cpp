// Composite fonts with predefined CMaps on fixtures made by mutool create
// (Japanese, simplified and traditional Chinese, Korean; horizontal and
// vertical; hex and literal strings): code to CID to Unicode through our
// CMaps equals what pdftotext extracts, character for character.

#include "OpenDocument.h"
#include "PDBaseDoc.h"
#include "PDCIDFont.h"
#include "PDCMap.h"
#include "PDDictionary.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace orivant::test;

namespace {

// Trusts the lead byte for the sequence length and validates nothing, which is enough for the
// test's own literals and pdftotext's output.
std::u32string FromUtf8(const std::string& s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // The shifted mask keeps the payload bits of the lead byte. E6 97 A5 has n = 3 and mask
        // 0x0F, so v goes 6, 0x197, 0x65E5.
        char32_t v = n == 1 ? c : c & (0x7F >> n);
        // The second bound stops a sequence cut short at the end from reading past the string.
        for (int k = 1; k < n && i + k < s.size(); ++k) v = (v << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out += v;
        i += n;
    }
    return out;
}

// High byte first and without a byte order mark, which would be read as a character code of its
// own.
std::string Utf16Bytes(const std::u32string& text) {
    std::string b;
    auto unit = [&](char16_t u) {
        b += static_cast<char>(u >> 8);
        b += static_cast<char>(u & 0xFF);
    };
    for (char32_t c : text) {
        if (c >= 0x10000) {
            // Beyond U+FFFF a character becomes a surrogate pair: U+20000 leaves 0x10000 after the
            // subtraction, giving D840 DC00.
            unit(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            unit(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            unit(static_cast<char16_t>(c));
        }
    }
    return b;
}

std::string Hex(const std::string& bytes) {
    static const char* d = "0123456789ABCDEF";
    std::string out = "<";
    // The bytes must be unsigned here, or one from 0x80 up could give a negative index into the
    // digits.
    for (unsigned char c : bytes) {
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out + ">";
}

// A literal string with every byte written as an octal escape where it
// could end or bend the string.
std::string Literal(const std::string& bytes) {
    std::string out = "(";
    for (unsigned char c : bytes) {
        if (c == '(' || c == ')' || c == '\\' || c < 32 || c > 126) {
            char buf[5];
            // Always three digits, so that a digit following in the text is not drawn into the
            // escape: byte 5 before "1" gives \0051. The longest, \377, fills buf with its
            // terminating null.
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + ")";
}

// Used on both sides of the comparison, since pdftotext adds line ends and a form feed that the
// page's string does not hold.
bool IsSpace(char32_t c) { return c == ' ' || c == '\n' || c == '\f' || c == '\r' || c == '\t'; }

}  // namespace

TEST(PDCJKFont, CodeToUnicodeEqualsPdftotext) {
    ORIVANT_REQUIRE_TOOL("mutool");
    ORIVANT_REQUIRE_TOOL("pdftotext");
    // One CMap is probed on behalf of all four languages.
    if (!TqzPDCMap::MakeCMap("", "UniJIS-UTF16-H", "")) GTEST_SKIP() << "poppler-data missing";
    struct Lang {
        const char* code;
        const char* text;  // UTF-8
    };
    const std::vector<Lang> langs = {
        {"ja", "日本語のテキスト、漢字とかな。（括弧）「引用」ー"},
        {"zh-Hans", "简体中文文本，汉字。（括号）“引号”"},
        {"zh-Hant", "繁體中文文字，漢字。（括號）「引號」"},
        {"ko", "한국어 텍스트, 한글과 漢字. (괄호)"},
    };
    TempDir dir;
    int compared = 0;
    for (const Lang& lang : langs) {
        for (const char* wmode : {"H", "V"}) {
            for (bool hex : {true, false}) {
                std::u32string text;
                for (char32_t c : FromUtf8(lang.text))
                    if (!IsSpace(c)) text += c;
                const std::string bytes = Utf16Bytes(text);
                // The %% lines tell mutool which page size and font resource to make. The longest
                // text, 24 characters at 12 points, takes 288 points and so fits the page running
                // right or down.
                const std::string content = std::string("%%MediaBox 0 0 600 600\n%%CJKFont F1 ") + lang.code + " " +
                                            wmode + " serif\nBT /F1 12 Tf 50 560 Td " +
                                            (hex ? Hex(bytes) : Literal(bytes)) + " Tj ET\n";
                const auto src = dir / "c.txt";
                const auto pdf = dir / "c.pdf";
                writeFile(src, content);
                ASSERT_EQ(run({"mutool", "create", "-o", pdf.string(), src.string()}).exitCode, 0);
                const CommandResult t = run({"pdftotext", pdf.string(), "-"});
                ASSERT_EQ(t.exitCode, 0);
                std::u32string expected;
                for (char32_t c : FromUtf8(t.out))
                    if (!IsSpace(c)) expected += c;

                auto doc = OpenDocument(pdf);
                auto* page = doc->GetPage(1);
                ASSERT_TRUE(page);
                auto* res = static_cast<TqzPDDictionary*>(page->GetDict()->LookUp("Resources"));
                auto* fonts = static_cast<TqzPDDictionary*>(res->LookUp("Font"));
                auto font = TqzPDFont::MakeFont(doc.get(), "F1", static_cast<TqzPDDictionary*>(fonts->LookUp("F1")));
                ASSERT_TRUE(font && font->IsCIDFont());
                EXPECT_EQ(font->WritingMode() == TqzWritingMode::wmVertical, std::string(wmode) == "V");
                std::u32string ours;
                // Walks the raw bytes rather than the page's string, so hex or literal form
                // affects only what pdftotext reads. The step is what the font consumed; the check
                // that it is above zero keeps the loop from running forever.
                for (size_t i = 0; i < bytes.size();) {
                    TqzNextChar c;
                    ASSERT_EQ(font->GetNextChar(bytes, i, c), 1);
                    ASSERT_GT(c.Processed, 0);
                    // Vertical writing advances along y, so its horizontal advance must be zero.
                    if (std::string(wmode) == "V") EXPECT_EQ(c.Dx, 0);
                    else EXPECT_GT(c.Dx, 0);
                    ours += static_cast<char32_t>(c.Code);
                    i += static_cast<size_t>(c.Processed);
                }
                // Fatal, because the loop below indexes both strings by the length of ours.
                ASSERT_EQ(ours.size(), expected.size()) << lang.code << " " << wmode;
                for (size_t k = 0; k < ours.size(); ++k)
                    EXPECT_EQ(uint32_t(ours[k]), uint32_t(expected[k])) << lang.code << " " << wmode << " #" << k;
                ++compared;
            }
        }
    }
    // Four languages, two writing modes and two string forms; a language added above changes this
    // number.
    EXPECT_EQ(compared, 16);
}
