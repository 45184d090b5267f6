// Number, text, hash and date routines. The number tables run under the C,
// German and Persian locales (C and Qt), whose decimal separators differ, to
// show the conversions never depend on a locale.
#include "MemoryStream.h"
#include "TestSupport.h"
#include "qzCommon.h"
#include "qzPDFUtils.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <iconv.h>
#include <limits>
#include <random>
#include <map>
#include <regex>
#include <sstream>

namespace {

// Runs a test body once per locale name, with the C library and Qt both switched to that locale,
// and puts both back afterwards. The two are separate settings, so a conversion that leans on
// either one shows up as a wrong decimal separator.
class LocaleTest : public ::testing::TestWithParam<const char*> {
protected:
    // Saves both old locales before changing anything, because TearDown also runs after a skip and
    // needs valid values to restore. When the C locale is not installed the skip returns at once,
    // so Qt's default stays unchanged.
    void SetUp() override {
        // With a null name setlocale only reports the current locale. The text belongs to the C
        // library and a later call may overwrite it, so it is copied into a std::string.
        FOldC = std::setlocale(LC_ALL, nullptr);
        FOldQt = QLocale();
        if (!std::setlocale(LC_ALL, GetParam())) GTEST_SKIP() << GetParam() << " not installed";
        // Qt gets the name without its encoding: "de_DE.UTF-8" becomes "de_DE", while "C" has no
        // dot and stays whole.
        QLocale::setDefault(QLocale(QString::fromLatin1(GetParam()).section('.', 0, 0)));
    }
    void TearDown() override {
        std::setlocale(LC_ALL, FOldC.c_str());
        QLocale::setDefault(FOldQt);
    }
    std::string FOldC;
    QLocale FOldQt;
};

// Checks the two number writers against one table. The general form keeps 15 significant digits
// and writes no exponent, however small or large the value; the fixed form rounds to four
// decimals.
TEST_P(LocaleTest, FloatToText) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case { double value; const char* general; const char* fixed; };
    // 123456789012345678 shows the difference: the general form rounds to 15 digits and fills up
    // with zeros (...346000), the fixed form prints the nearest double (...345680). A value that
    // rounds to zero loses its minus sign, so -0.00001 is "0.0000" in the fixed form, and infinity
    // and NaN are written as zero because PDF has no notation for them.
    const Case cases[] = {
        {0.1, "0.1", "0.1000"},
        {1.5, "1.5", "1.5000"},
        {-2.25, "-2.25", "-2.2500"},
        {0.0, "0", "0.0000"},
        {-0.0, "0", "0.0000"},
        {100, "100", "100.0000"},
        {1e-6, "0.000001", "0.0000"},
        {-0.00001, "-0.00001", "0.0000"},
        {1e-20, "0.00000000000000000001", "0.0000"},
        {1e20, "100000000000000000000", "100000000000000000000.0000"},
        {123456789012345678.0, "123456789012346000", "123456789012345680.0000"},
        {1.0 / 3, "0.333333333333333", "0.3333"},
        {2.0 / 3, "0.666666666666667", "0.6667"},
        {595.276, "595.276", "595.2760"},
        {-3.14159, "-3.14159", "-3.1416"},
        {inf, "0", "0.0000"},
        {std::nan(""), "0", "0.0000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FloatToPDFStr(c.value), c.general) << c.value;
        EXPECT_EQ(FloatToFixedPDFStr(c.value), c.fixed) << c.value;
    }
    // The two integers are the precision in significant digits and then the decimals or exponent
    // digits. So ffGeneral with 3 turns 1234.5 into "1230", and ffExponent with 5 and 2 gives five
    // digits and an exponent padded to two, "1.2346E+04".
    EXPECT_EQ(FormatFloatPDF(ffFixed, 10, 3, 1.23456), "1.235");
    EXPECT_EQ(FormatFloatPDF(ffFixed, 18, 8, 0.5), "0.50000000");
    EXPECT_EQ(FormatFloatPDF(ffGeneral, 15, 0, 0.1), "0.1");
    EXPECT_EQ(FormatFloatPDF(ffGeneral, 3, 0, 1234.5), "1230");
    // The thousands separator is a comma and the decimal mark a point in the German and Persian
    // runs too.
    EXPECT_EQ(FormatFloatPDF(ffNumber, 18, 2, -1234567.891), "-1,234,567.89");
    EXPECT_EQ(FormatFloatPDF(ffExponent, 5, 2, 12345.678), "1.2346E+04");
    EXPECT_EQ(FormatFloatPDF(ffExponent, 3, 0, 0.00123), "1.23E-3");
    // Color components are scaled from 0..255 to 0..1: 128 / 255 = 0.50196, written as 0.5020.
    EXPECT_EQ(RGBToPDFColorStr(255, 0, 128), "1.0000 0.0000 0.5020");
    // The smallest int is spelled as a subtraction because 2147483648 does not fit an int. It is
    // the value whose negation overflows, so a writer that negates first would fail here.
    EXPECT_EQ(IntToAnsiStr(-2147483647 - 1), "-2147483648");
    EXPECT_EQ(IntToAnsiStr(1234567), "1234567");
}

TEST_P(LocaleTest, TextToNumber) {
    struct Case { const char* text; double value; };
    // Blanks around the number, a leading plus, an exponent and a missing digit group on one side
    // of the point are accepted.
    const Case good[] = {{"1.5", 1.5}, {"-.5", -0.5}, {"+2", 2}, {" 3.25 ", 3.25},
                         {"1e3", 1000}, {"5.", 5}, {"0.000001", 1e-6}, {"-0", 0}};
    for (const auto& c : good) EXPECT_DOUBLE_EQ(PDFStrToFloat(c.text), c.value) << c.text;
    // Several of these would get through a plain strtod: "inf", "nan" and "0x10" are valid to it,
    // and "1,5" would be read as 1.5 under the German locale. "1e999" is well formed but overflows
    // a double, which is an error too.
    for (const char* bad : {"abc", "", " ", "1,5", "--1", "+-1", "1.2.3", "inf", "nan", "1e999",
                            ".", "-", "1 2", "0x10"})
        EXPECT_THROW(PDFStrToFloat(bad), EConvertError) << bad;

    struct IntCase { const char* text; int32_t value; };
    // Blanks may lead but not trail. Hexadecimal text may use all 32 bits, so "$FFFFFFFF" wraps to
    // -1, whereas decimal 2147483648 is out of range and gives 0. Callers of StrToIntOrZero cannot
    // tell a failure from a real zero.
    const IntCase ints[] = {
        {"42", 42}, {"  42", 42}, {"42 ", 0}, {"-7", -7}, {"+5", 5}, {"$FF", 255},
        {"0x10", 16}, {"$FFFFFFFF", -1}, {"2147483647", 2147483647}, {"2147483648", 0},
        {"-2147483648", -2147483647 - 1}, {"abc", 0}, {"", 0}, {"12a", 0}, {"$", 0},
    };
    for (const auto& c : ints) EXPECT_EQ(StrToIntOrZero(c.text), c.value) << c.text;
    // Starts at a value no case produces, so the 0 below proves that a successful parse writes its
    // result.
    int32_t v = 99;
    EXPECT_TRUE(TryParseInteger("0", v));
    EXPECT_EQ(v, 0);
    EXPECT_FALSE(TryParseInteger("x1y", v));
    EXPECT_EQ(v, 0);
}

TEST_P(LocaleTest, LocaleIsLeftAsItWas) {
    // The locale really is active (so the tables above mean something) and
    // the conversions do not switch it.
    char buf[32];
    // snprintf follows the C locale and QLocale() the Qt default, so these two texts record the
    // state of both settings before the conversions run.
    std::snprintf(buf, sizeof buf, "%.1f", 0.5);
    std::string before = buf;
    QString qtBefore = QLocale().toString(0.5);
    FloatToPDFStr(0.5);
    // The failing path is run as well: a conversion that switched the locale and then threw could
    // leave it switched.
    EXPECT_THROW(PDFStrToFloat("abc"), EConvertError);
    std::snprintf(buf, sizeof buf, "%.1f", 0.5);
    EXPECT_EQ(before, buf);
    EXPECT_EQ(QLocale().toString(0.5), qtBefore);
    // Only the German separator is asserted, as proof that the fixture took effect; for the other
    // locales it is enough that before and after agree.
    if (std::string(GetParam()).rfind("de_DE", 0) == 0) {
        EXPECT_EQ(before, "0,5");
    }
}

INSTANTIATE_TEST_SUITE_P(Locales, LocaleTest,
                         ::testing::Values("C", "de_DE.UTF-8", "fa_IR.UTF-8"),
                         [](const auto& info) {
                             // GoogleTest allows letters, digits and underscores in a parameter
                             // name, so the dot and dash of "de_DE.UTF-8" must go; the first five
                             // characters, "de_DE", are kept.
                             std::string n = info.param;
                             return n.substr(0, n.find('.')) == "C" ? std::string("C")
                                                                    : n.substr(0, 5);
                         });

TEST(HexText, Conversions) {
    // The length is given because the text starts with a zero byte, at which a plain C string
    // would end.
    EXPECT_EQ(StrToHexText(std::string("\x00\xAB\x7F", 3)), "00AB7F");
    EXPECT_EQ(BytesToHexText("ABC", 2), "4142");
    EXPECT_EQ(WideToHexUTF16(u"A"), "FEFF0041");
    // Output starts with the byte order mark FEFF, and a character above U+FFFF is written as its
    // surrogate pair: U+1F600 becomes D83D DE00.
    EXPECT_EQ(WideToHexUTF16(u"\u00E9\U0001F600"), "FEFF00E9D83DDE00");
    EXPECT_TRUE(IsHexText("0aF9"));
    EXPECT_TRUE(IsHexText(""));
    EXPECT_FALSE(IsHexText("G1"));

    uint8_t b = 7;
    // Of "1FF" the byte receives 0xFF, without an error. Text that is not hexadecimal returns -1
    // and also clears the byte, so an old value does not survive a failure.
    EXPECT_EQ(HexPairToByte("1FF", b), 0);
    EXPECT_EQ(b, 0xFF);
    EXPECT_EQ(HexPairToByte("ZZ", b), -1);
    EXPECT_EQ(b, 0);

    struct Case { const char* in; std::string bytes; };
    // White space and angle brackets are skipped, and an odd last digit is taken as the high half
    // of a byte: "414" is 41 40, "A@". A wrong digit spoils the whole text here.
    const Case pairs[] = {
        {"41 42\n43", "ABC"}, {"414", "A@"}, {"<4142>", "AB"}, {"4G", ""}, {"", ""},
    };
    for (const auto& c : pairs) {
        // Filled beforehand to show that the result replaces the old content, also when the
        // conversion yields nothing.
        std::string out = "junk";
        HexTextToBytes(c.in, out);
        EXPECT_EQ(out, c.bytes) << c.in;
        EXPECT_EQ(HexTokenToAnsiStr(c.in), c.bytes) << c.in;
    }
    // A missing last digit is 0, as in a hex string of the file.
    EXPECT_EQ(HexTextToAnsiStr("414"), "A@");
    EXPECT_EQ(HexTextToWideStr("414"), u"A@");
    EXPECT_EQ(HexTextToAnsiStr("4142"), "AB");
    // Unlike HexTextToBytes, this routine goes on after a bad pair: "4G" becomes a zero byte and
    // "41" is still read.
    EXPECT_EQ(HexTextToAnsiStr("4G41"), std::string("\x00" "A", 2));
    EXPECT_EQ(HexTextToAnsiStr("feff00E9"), "\xC3\xA9");  // narrowed to UTF-8
    EXPECT_EQ(HexTextToWideStr("41E9"), u"A\u00E9");
    EXPECT_EQ(HexTextToWideStr("FEFF00E9"), u"\u00E9");
}

TEST(HexText, UTF16) {
    EXPECT_EQ(HexUTF16ToWideStr("FEFF0041"), u"A");
    // The mark is recognised in lower case too, and a character that is no hex digit between the
    // units is passed over.
    EXPECT_EQ(HexUTF16ToWideStr("feff0041.0042"), u"A.B");
    // A second mark in the middle, as left by joining two marked texts, is dropped instead of
    // becoming a character.
    EXPECT_EQ(HexUTF16ToWideStr("FEFF0041FEFF0042"), u"AB");
    EXPECT_EQ(HexUTF16ToWideStr("FEFF004"), u"\u0040");  // missing digits count as 0
    EXPECT_EQ(HexUTF16ToWideStr("4142"), u"AB");
    EXPECT_EQ(HexUTF16ToWideStr("80"), u"\u2022");  // PDFDocEncoding bullet
    // Long texts come back whole.
    std::u16string longText;
    // 3000 units cycle through U+0400 to U+04C7, so both bytes of each unit matter, and the hex
    // text is over 12000 digits long.
    for (int i = 0; i < 3000; ++i) longText.push_back(static_cast<char16_t>(0x400 + i % 200));
    EXPECT_EQ(HexUTF16ToWideStr(WideToHexUTF16(longText)), longText);

    EXPECT_EQ(UTF16BEToWideStr(std::string("\xFE\xFF\x00\x41\x00\x42", 6)), u"AB");
    // A single byte left at the end becomes a character of its own, 0x42, and is not padded to
    // 0x4200 as missing hex digits would be.
    EXPECT_EQ(UTF16BEToWideStr(std::string("\x00\x41\x42", 3)), u"A\x42");
    EXPECT_EQ(UTF16BEToWideStr(std::string("\x00\x41\xFE\xFF\x00\x42", 6)), u"AB");
}

TEST(PDFStrings, UnescapeAndDecode) {
    struct Case { std::string in, out; };
    // An octal escape takes at most three digits, so "\\0053" is byte 5 followed by the character
    // 3. An unknown escape such as "\\q" or "\\8" and a lone backslash at the end keep their
    // backslash.
    const Case cases[] = {
        {"a\\(b\\)\\101\\q", "a(b)A\\q"},
        {"\\777", "\xFF"},
        {"\\0053", std::string("\x05" "3")},
        {"\\8", "\\8"},
        {"x\\", "x\\"},
        {"\\n\\r\\t\\b\\f\\\\", "\n\r\t\b\f\\"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(UnescapePDFString(c.in), c.out) << c.in;

    struct WCase { std::string in; std::u16string out; };
    // Escapes are resolved before the byte order mark is looked for, so a mark written as
    // \\376\\377 counts like the raw bytes FE FF. Without a mark the bytes are read as
    // PDFDocEncoding, where 80 is the bullet and A0 the euro sign.
    const WCase wide[] = {
        {std::string("(\xFE\xFF\x00\x41)", 6), u"A"},
        {"(\\376\\377\\000A)", u"A"},
        {"()", u""},
        {"<>", u""},
        {"", u""},
        {"(Hello)", u"Hello"},
        {"(\x80\xA0)", u"\u2022\u20AC"},
        {"<FEFF0041>", u"A"},
        {std::string("(\xFE\xFF\x00\x41\x00\x00\x00\x42)", 10), u"A"},  // stops at code unit 0
    };
    for (const auto& c : wide) EXPECT_EQ(PDFStringToWideStr(c.in), c.out) << c.in;

    EXPECT_TRUE(IsOctalText("017"));
    EXPECT_FALSE(IsOctalText("8"));
    EXPECT_FALSE(IsOctalText("19"));
    uint8_t b = 1;
    // Octal 777 is 511, more than a byte holds, and gives 255. Text that is not octal gives 0.
    OctalTextToByte("777", b);
    EXPECT_EQ(b, 255);
    OctalTextToByte("101", b);
    EXPECT_EQ(b, 65);
    OctalTextToByte("8", b);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(ReplaceAllStr("aXbXc", "X", "YY"), "aYYbYYc");
    EXPECT_EQ(ReplaceAllStr("aaa", "a", "aa"), "aaaaaa");  // no endless loop
    EXPECT_EQ(ReplaceAllStr("abc", "", "z"), "abc");
}

TEST(PDFStrings, Encodings) {
    // One character for each length of UTF-8 sequence, from one to four bytes; the last is a
    // surrogate pair in UTF-16.
    std::u16string text = u"A\u00E9\u20AC\U0001F600";
    EXPECT_EQ(WideStrToUTF8(text), "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(UTF8ToWideStr(WideStrToUTF8(text)), text);
    // A byte that cannot start a sequence and a sequence cut off by the end each become U+FFFD,
    // and the valid "a" between them survives.
    EXPECT_EQ(UTF8ToWideStr("\xFF" "a\xC3"), u"\uFFFDa\uFFFD");
    // A high surrogate without its partner has no UTF-8 form, so it is written as U+FFFD (EF BF
    // BD).
    EXPECT_EQ(WideStrToUTF8(u"\xD800x"), "\xEF\xBF\xBDx");
    EXPECT_EQ(PDFDocToWideStr("\x18\x9F\xE9"), u"\u02D8\u009F\u00E9");
}

// Every byte glibc's Windows-1252 decoder knows maps back to itself; the
// five it leaves undefined, and characters outside the code page, have none.
TEST(PDFStrings, WinAnsiCodesAgreeWithIconv) {
    // The byte order is named in the encoding so that iconv writes no mark ahead of the character
    // and the low byte comes first.
    iconv_t cd = iconv_open("UTF-16LE", "CP1252");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    int defined = 0;
    for (int byte = 0; byte < 256; ++byte) {
        char in = static_cast<char>(byte);
        char out[4] = {};
        char* inp = &in;
        char* outp = out;
        size_t inLeft = 1, outLeft = sizeof out;
        // Returns the converter to its initial state, so a byte that failed before cannot affect
        // the next one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == static_cast<size_t>(-1)) continue;
        ++defined;
        // The casts to uint8_t stop a byte of 0x80 or more from being sign-extended and setting
        // the upper bits.
        const auto c = static_cast<char16_t>(uint8_t(out[0]) | uint8_t(out[1]) << 8);
        EXPECT_EQ(WinAnsiCode(c), byte) << std::hex << int(c);
    }
    iconv_close(cd);
    // 256 bytes less the five undefined ones. Without this count a decoder that failed on every
    // byte would let the loop pass unchecked.
    EXPECT_EQ(defined, 251);
    for (char16_t c : {u'\u0081', u'\u009D', u'\u0100', u'\u2212', u'\uFFFD'}) EXPECT_EQ(WinAnsiCode(c), -1) << int(c);
}

TEST(Characters, ClassesAndTokens) {
    // Starts below and ends above the byte range: -1 and 256 must be answered as not white without
    // reaching outside a table of 256 entries.
    for (int c = -1; c <= 256; ++c) {
        bool white = c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32;
        EXPECT_EQ(IsWhiteSpaceChar(c), white) << c;
    }
    int delimiters = 0;
    for (int c = 0; c < 256; ++c) delimiters += PDFCharClass[c] == 2;
    // The ten PDF delimiters are ( ) < > [ ] { } / and %.
    EXPECT_EQ(delimiters, 10);
    EXPECT_EQ(PDFCharClass[uint8_t('%')], 2);
    EXPECT_EQ(PDFCharClass[uint8_t('+')], 0);

    // Positions count from 1. White space at the start is skipped, then the token runs to the end
    // of the line, so the blank inside "12345 6" belongs to it.
    EXPECT_EQ(ExtractTokenAt("startxref\r\n  12345 6\r\n%%EOF", 10), "12345 6");
    EXPECT_EQ(ExtractTokenAt("abc", 1), "abc");
    EXPECT_EQ(ExtractTokenAt("abc", 9), "");
    TqzPlatformMemoryStream m(std::string_view("<<a>>"));
    // The result counts the bytes up to and including the first '>', which leaves 0 free to mean
    // that there is none.
    EXPECT_EQ(FindFirstGreaterThan(m), 4);
    TqzPlatformMemoryStream none(std::string_view("abc"));
    EXPECT_EQ(FindFirstGreaterThan(none), 0);
}

TEST(Murmur, PublishedVerificationValue) {
    // SMHasher's check: hash keys 0..i-1 of length i with seed 256-i, then
    // hash the 256 little-endian results with seed 0.
    std::string key, hashes;
    for (int i = 0; i < 256; ++i) {
        // The key grows after it is hashed, so at step i it holds exactly the bytes 0 to i-1.
        uint32_t h = MurmurHash2(key, static_cast<uint32_t>(256 - i));
        // Shifting the bytes out keeps the order little-endian on any machine.
        for (int k = 0; k < 4; ++k) hashes.push_back(static_cast<char>(h >> (8 * k)));
        key.push_back(static_cast<char>(i));
    }
    EXPECT_EQ(MurmurHash2(hashes, 0), 0x27864C1Eu);
}

TEST(Murmur, StreamHashEqualsMemoryHashAndKeepsPosition) {
    std::mt19937 gen(1);
    // The hash works on four-byte words with a tail of up to three bytes, so the small sizes cover
    // every tail length. Those around 65536 and the 200001 would expose a stream that is read in
    // pieces and joined wrongly.
    for (size_t n : {0, 1, 2, 3, 4, 5, 7, 8, 9, 65535, 65536, 65537, 200001}) {
        std::string data(n, '\0');
        for (auto& c : data) c = static_cast<char>(gen());
        TqzPlatformMemoryStream s(data);
        // Starting in the middle shows that the hash covers the whole stream, not just the rest,
        // and then returns to where it was.
        s.Seek(static_cast<int64_t>(n / 2), TSeekOrigin::soBeginning);
        EXPECT_EQ(MurmurHashStream(s, 0x9747B28C), MurmurHash2(data, 0x9747B28C)) << n;
        EXPECT_EQ(s.GetPosition(), static_cast<int64_t>(n / 2));
    }
    // No bytes: the seed goes through the finalisation alone.
    uint32_t h = 0x9747B28C;
    // MurmurHash2 starts from the seed xor the length; with length 0 that is the seed itself, and
    // these three steps are what remains.
    h ^= h >> 13;
    h *= 0x5BD1E995;
    h ^= h >> 15;
    TqzPlatformMemoryStream empty;
    EXPECT_EQ(MurmurHashStream(empty, 0x9747B28C), h);
}

TqzPDFDate date(int y, int mo, int d, int h, int mi, int s) {
    TqzPDFDate r;
    r.Year = static_cast<uint16_t>(y);
    r.Month = static_cast<uint16_t>(mo);
    r.Day = static_cast<uint16_t>(d);
    r.Hour = static_cast<uint16_t>(h);
    r.Minute = static_cast<uint16_t>(mi);
    r.Second = static_cast<uint16_t>(s);
    return r;
}

// Compares the formatted texts, so a failure shows two readable dates.
void expectDate(const TqzPDFDate& a, const TqzPDFDate& b, const std::string& what) {
    EXPECT_EQ(FormatPDFDate(a), FormatPDFDate(b)) << what;
}

TEST(Dates, ParseTable) {
    struct Case { const char* text; TqzPDFDate before, after; };
    const TqzPDFDate zero = date(0, 0, 0, 0, 0, 0);
    const TqzPDFDate some = date(1999, 9, 9, 9, 9, 9);
    // The starting date tells a field that was read from one that was left alone: a field the text
    // lacks, or gives out of range, keeps its old value. In "D:20211332257070" month 13, day 32,
    // hour 25, minute 70 and second 70 are all refused. A time zone is accepted but does not shift
    // the hour.
    const Case cases[] = {
        {"2021", some, some},                                      // no "D:": untouched
        {"D:2021", zero, date(2021, 1, 1, 0, 0, 0)},                // month/day 0 become 1
        {"D:2021", some, date(2021, 9, 9, 9, 9, 9)},
        {"D:20210304", zero, date(2021, 3, 4, 0, 0, 0)},            // hour 0 stays 0
        {"D:20210304051617Z", zero, date(2021, 3, 4, 5, 16, 17)},
        {"D:20210304051617", zero, date(2021, 3, 4, 5, 16, 17)},
        {"D:20210304051617+01'00'", zero, date(2021, 3, 4, 5, 16, 17)},
        {"D:20210304051617-05'00'", zero, date(2021, 3, 4, 5, 16, 17)},
        {"D:202103040516Z", zero, date(2021, 3, 4, 5, 16, 0)},
        {"D:2021030405Z", zero, date(2021, 3, 4, 5, 0, 0)},
        {"D:20211332257070", zero, date(2021, 1, 1, 0, 0, 0)},      // out of range fields
        {"D:19900428000000+02'00'", some, date(1990, 4, 28, 0, 0, 0)},
        {"xxD:2021", zero, date(2021, 1, 1, 0, 0, 0)},    // only what follows "D:" counts
        {"D:2021-03-04", some, date(2021, 9, 9, 9, 9, 9)},  // a mark ends the digits
        {"D:2021030405+01'00'", some, date(2021, 3, 4, 5, 9, 9)},
        {"D:2021030405-01'30'Z", some, date(2021, 3, 4, 5, 9, 9)},
        {"D:20210304051617Z+-", zero, date(2021, 3, 4, 5, 16, 17)},
        {"D:2021030405161", zero, date(2021, 3, 4, 5, 16, 0)},      // a lone digit is no field
        {"D:", some, date(1999, 9, 9, 9, 9, 9)},
    };
    for (const auto& c : cases) {
        // ParsePDFDate changes the date in place, so each case works on its own copy.
        TqzPDFDate d = c.before;
        ParsePDFDate(c.text, d);
        expectDate(d, c.after, c.text);
    }
    EXPECT_EQ(FormatPDFDate(date(2021, 3, 4, 5, 6, 7)), "D:20210304050607");
}

TEST(Dates, AgreeWithPdfinfoOnTheCorpus) {
    ORIVANT_REQUIRE_FIXTURE(::orivant::test::corpusDir());
    ORIVANT_REQUIRE_TOOL("pdfinfo");
    const std::regex raw(R"(^(CreationDate|ModDate):\s+(D:\S*)\s*$)");
    // Stops after the seconds and is used with regex_search, because the line goes on with a zone,
    // which ParsePDFDate does not apply either.
    const std::regex iso(R"(^(CreationDate|ModDate):\s+(\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d))");
    int compared = 0;
    for (const auto& file : orivant::test::corpusFiles()) {
        auto rawOut = orivant::test::run({"pdfinfo", "-rawdates", file.string()});
        // "Date:" is part of both keys, so this passes over files without dates as well as those
        // pdfinfo cannot read.
        if (rawOut.exitCode != 0 || rawOut.out.find("Date:") == std::string::npos) continue;
        auto isoOut = orivant::test::run({"pdfinfo", "-isodates", file.string()});
        if (isoOut.exitCode != 0) continue;
        std::map<std::string, std::string> raws;
        std::map<std::string, TqzPDFDate> isos;
        std::istringstream rs(rawOut.out), is(isoOut.out);
        std::smatch m;
        for (std::string line; std::getline(rs, line);)
            if (std::regex_match(line, m, raw)) raws[m[1]] = m[2];
        for (std::string line; std::getline(is, line);)
            if (std::regex_search(line, m, iso))
                isos[m[1]] = date(std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4]),
                                  std::stoi(m[5]), std::stoi(m[6]), std::stoi(m[7]));
        for (const auto& [key, text] : raws) {
            // "D:" and 14 digits make 16 characters. Shorter dates leave fields to defaults, on
            // which the two programs need not agree.
            if (!isos.count(key) || text.size() < 16) continue;  // full dates only
            TqzPDFDate d;
            ParsePDFDate(text, d);
            expectDate(d, isos[key], file.string() + " " + text);
            ++compared;
        }
    }
    // Without a minimum, a corpus or pdfinfo output that matched nothing would pass unnoticed.
    EXPECT_GT(compared, 10);
}

TEST(Units, FactorsFollowTheScreen) {
    const double dpis[] = {96, 120, 144};
    for (double D : dpis) {
        SetScreenDPI(D);
        EXPECT_DOUBLE_EQ(GetUnitFactor(muInches, muPixels), D);
        EXPECT_DOUBLE_EQ(GetUnitFactor(muPixels, muTwips), 15);  // always a 96-DPI screen
        // Not the inverse of the line above unless D is 96: at 120 dpi, 15 * 120 / 1440 = 1.25.
        // That is why the round trip below leaves this pair out.
        EXPECT_DOUBLE_EQ(GetUnitFactor(muTwips, muPixels), D / 1440);
        EXPECT_DOUBLE_EQ(GetUnitFactor(muPoints, muTwips), 20);
        EXPECT_DOUBLE_EQ(GetUnitFactor(muMM, muInches), 1 / 25.4);
        // Walks the enumerators as integers, which needs muPixels to be the first unit and muTwips
        // the last, with no gaps between.
        for (int a = muPixels; a <= muTwips; ++a)
            for (int b = muPixels; b <= muTwips; ++b) {
                bool pixelTwips = (a == muPixels && b == muTwips) || (a == muTwips && b == muPixels);
                if (pixelTwips && D != 96) continue;
                EXPECT_NEAR(GetUnitFactor(TqzMeasurementUnit(a), TqzMeasurementUnit(b)) *
                                GetUnitFactor(TqzMeasurementUnit(b), TqzMeasurementUnit(a)),
                            1.0, 1e-12) << a << "->" << b << " at " << D;
            }
        EXPECT_DOUBLE_EQ(PointsToPixels(72), D);
        EXPECT_DOUBLE_EQ(PixelsToPoints(D), 72);
    }
    // The resolution outlives this test, and the text sizes measured further down expect 96 dpi.
    SetScreenDPI(96);
}

TEST(Utils, SmallStringRoutines) {
    // Positions count from 1 and 0 means not found, also when the start lies beyond the text. The
    // result is counted from the beginning of the text, not from the start position.
    EXPECT_EQ(PosFrom("b", "abcabc", 1), 2);
    EXPECT_EQ(PosFrom("b", "abcabc", 3), 5);
    EXPECT_EQ(PosFrom("z", "abcabc", 1), 0);
    EXPECT_EQ(PosFrom("b", "abc", 9), 0);
    EXPECT_EQ(ReplaceTextAll(u"Hello hello HELLO!", u"hello", u"x"), u"x x x!");
    EXPECT_EQ(ReplaceTextAll(u"", u"a", u"b"), u"");
    EXPECT_EQ(ReplaceTextAll(u"\u00E4\u00C4", u"\u00C4", u"a"), u"aa");
    // Characters whose upper case is longer ("\u00DF" gives "SS") or that
    // fold into another length ("\u0130", "\uFB00") keep every other
    // match where it is, found without regard to case.
    const struct {
        std::u16string_view text, pattern, replacement, result;
    } folded[] = {
        {u"Stra\u00DFe strasse", u"STRASSE", u"x", u"Stra\u00DFe x"},
        {u"Gro\u00DF und gro\u00DF", u"GRO\u00DF", u"big", u"big und big"},
        {u"Ma\u00DF: <%PageNo%>", u"<%pageno%>", u"2", u"Ma\u00DF: 2"},
        {u"\u0130stanbul <%PAGENO%> \u0130zmir", u"<%pageno%>", u"7", u"\u0130stanbul 7 \u0130zmir"},
        {u"\uFB00\uFB00 abc ABC", u"abc", u"-", u"\uFB00\uFB00 - -"},
        {u"\U00010428 x \U00010400", u"\U00010400", u"y", u"y x y"},
    };
    for (const auto& c : folded)
        EXPECT_EQ(ReplaceTextAll(c.text, c.pattern, c.replacement), c.result);
    EXPECT_EQ(RightStrA("abcdef", 2), "ef");
    // Asking for more characters than there are returns the whole text.
    EXPECT_EQ(RightStrA("ab", 5), "ab");
    EXPECT_EQ(LeftStrA("abcdef", 2), "ab");
    EXPECT_TRUE(PointsEqual(TqzPoint(1, 2), TqzPoint(1, 2)));
    EXPECT_FALSE(PointsEqual(TqzPoint(1, 2), TqzPoint(2, 1)));
    TqzRect r = MakeRect(1, 2, 3, 4);
    // With four different values these checks pin the argument order: the second is the top and
    // the fourth the bottom.
    EXPECT_EQ(r.Top, 2);
    EXPECT_EQ(r.Bottom, 4);
}

}  // namespace

namespace {

// Measures with a size preset to -1, so a call that leaves its result untouched cannot pass for a
// measured zero.
TqzSize textSize(std::u16string_view AText, std::string AFamily, int32_t ASize, bool ABold = false) {
    TqzSize size{-1, -1};
    GetTextSize(AText, TqzSystemFont{std::move(AFamily), ASize, ABold, false}, size);
    return size;
}

}  // namespace

// Text measured in installed fonts at 96 dpi. Arial is Liberation Sans by
// its metric alias: "a" advances 1139/2048 em, 9 pixels at a 16-pixel em.
TEST(qzPDFUtils, GetTextSizeMeasuresInInstalledFonts) {
    // 12 points are 16 pixels at 96 dpi, and 1139 / 2048 * 16 = 8.9, rounded to 9.
    const TqzSize a = textSize(u"a", "Arial", 12);
    EXPECT_EQ(a.cx, 9);
    EXPECT_EQ(textSize(u"aaaa", "Arial", 12).cx, 36);
    // Height: the line of the face, a little more than the em, whatever the text.
    EXPECT_GE(a.cy, 16);
    EXPECT_LE(a.cy, 20);
    EXPECT_EQ(textSize(u"", "Arial", 12).cx, 0);
    EXPECT_EQ(textSize(u"", "Arial", 12).cy, a.cy);
    EXPECT_EQ(textSize(u"Wide text, Mixed", "Arial", 12).cy, a.cy);
    // Longer text is wider; a larger size is wider and taller.
    const std::u16string text = u"Course chapter 12";
    const TqzSize small = textSize(text, "DejaVu Sans", 12);
    const TqzSize large = textSize(text, "DejaVu Sans", 24);
    EXPECT_GT(textSize(text + u" and more", "DejaVu Sans", 12).cx, small.cx);
    // Allows one pixel per character, 17 here, since rounding in the small text is doubled by the
    // comparison.
    EXPECT_NEAR(large.cx, 2 * small.cx, text.size());
    EXPECT_NEAR(large.cy, 2 * small.cy, 2);
    EXPECT_GT(textSize(text, "DejaVu Sans", 12, true).cx, small.cx);
    // The installed family is the one measured, not the stand-in.
    EXPECT_NE(small.cx, textSize(text, "Arial", 12).cx);
    // Characters outside the basic plane count once (a surrogate pair is
    // one character), and ones the face lacks count nothing.
    EXPECT_EQ(textSize(u"a\U0001F600a", "Arial", 12).cx, textSize(u"aa", "Arial", 12).cx);
    // No size, no extent.
    const TqzSize none = textSize(text, "Arial", 0);
    EXPECT_EQ(none.cx, 0);
    EXPECT_EQ(none.cy, 0);
    EXPECT_EQ(textSize(text, "Arial", -5).cx, 0);
}

// A family that is not installed is measured as Arial, the screen's usual
// stand-in, not in whatever face fontconfig ranks first for the name.
TEST(qzPDFUtils, GetTextSizeOfUnknownFamilyUsesArialMetrics) {
    const std::u16string text = u"Unknown family text";
    for (const char* family : {"No Such Family Xyz", ""}) {
        const TqzSize unknown = textSize(text, family, 14);
        const TqzSize arial = textSize(text, "Arial", 14);
        EXPECT_EQ(unknown.cx, arial.cx) << family;
        EXPECT_EQ(unknown.cy, arial.cy) << family;
        // Makes sure the equal widths above are not two failed measurements of zero.
        EXPECT_GT(unknown.cx, 0) << family;
    }
}
