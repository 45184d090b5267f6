#pragma once
// Encrypted PDF fixtures made by qpdf at test time, and the few values the
// security tests need from them, read with qpdf and a tiny scan of the file
// (the parser is not needed for these tests).

#include "CryptSettings.h"
#include "TestSupport.h"

#include <cctype>
#include <gtest/gtest.h>

#include <charconv>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace orivant::test::security {

inline const std::string kTitle = "Hello (secret) world";
inline const std::string kAuthor = std::string("\xFE\xFF\x00\x41\x00\x42", 6);  // UTF-16 "AB"
inline const std::string kContent = [] {
    std::string s;
    for (int i = 0; i < 3; ++i) s += "BT /F1 12 Tf 20 100 Td (Some page text here) Tj ET\n";
    return s;
}();

// A one-page PDF with an /Info title (literal string), an author (hex
// string) and an uncompressed content stream.
inline std::string plainPdf() {
    std::vector<std::string> objs = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
        "<< /Length " + std::to_string(kContent.size()) + " >>\nstream\n" + kContent + "\nendstream",
        "<< /Title (Hello \\(secret\\) world) /Author <FEFF00410042> >>"};
    std::string out = "%PDF-1.4\n";
    std::vector<std::size_t> offs;
    for (std::size_t i = 0; i < objs.size(); ++i) {
        offs.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objs.size() + 1) + "\n0000000000 65535 f \n";
    for (auto o : offs) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objs.size() + 1) + " /Root 1 0 R /Info 5 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

inline std::string unhex(std::string_view h) {
    std::string out;
    int hi = -1;
    for (char c : h) {
        int v = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
        if (v < 0) continue;
        if (hi < 0) hi = v;
        else {
            out += static_cast<char>(hi << 4 | v);
            hi = -1;
        }
    }
    return out;
}

inline std::string tohex(std::string_view s) {
    static const char* d = "0123456789abcdef";
    std::string r;
    for (unsigned char c : s) {
        r += d[c >> 4];
        r += d[c & 15];
    }
    return r;
}

struct EncryptedPdf {
    std::filesystem::path file;
    std::string bytes;           // the whole file
    std::string oText, uText;    // /O and /U as written: "<hex>"
    std::string O, U;            // their bytes
    std::string idHex;           // first /ID string, hex text
    int P = 0, R = 0, V = 0, Length = 40;
    bool aes = false;
    bool encryptMetadata = true;
};

inline std::string match1(const std::string& text, const std::string& re) {
    std::smatch m;
    if (std::regex_search(text, m, std::regex(re))) return m[1];
    return {};
}

// The bytes of the string after /Key in raw PDF text, hex or literal: qpdf
// writes encrypted strings in either form, depending on how the random
// cipher bytes happen to look.
inline std::string stringValue(const std::string& text, const std::string& key) {
    size_t at = text.find("/" + key);
    if (at == std::string::npos) return {};
    at += key.size() + 1;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    if (at >= text.size()) return {};
    if (text[at] == '<') {
        const size_t end = text.find('>', at);
        return end == std::string::npos ? std::string() : unhex(std::string_view(text).substr(at + 1, end - at - 1));
    }
    if (text[at] != '(') return {};
    std::string out;
    int depth = 1;
    for (size_t i = at + 1; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            char n = text[++i];
            switch (n) {
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case '\r':
                    if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
                    break;
                case '\n': break;
                default:
                    if (n >= '0' && n <= '7') {
                        int v = n - '0';
                        for (int k = 0; k < 2 && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '7'; ++k)
                            v = v * 8 + (text[++i] - '0');
                        out += static_cast<char>(v);
                    } else {
                        out += n;
                    }
            }
            continue;
        }
        if (c == '(') ++depth;
        if (c == ')' && --depth == 0) break;
        out += c;
    }
    return out;
}

inline int toInt(const std::string& s, int dflt) {
    int v = dflt;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return s.empty() ? dflt : v;
}

// Encrypts the plain fixture with `qpdf --encrypt USER OWNER BITS <extra> --`.
inline EncryptedPdf makeEncrypted(const TempDir& dir, const std::string& name, const std::string& user,
                                  const std::string& owner, const std::string& bits,
                                  const std::vector<std::string>& extra) {
    EncryptedPdf e;
    const auto plain = dir / "plain.pdf";
    if (!std::filesystem::exists(plain)) writeFile(plain, plainPdf());
    e.file = dir / name;
    std::vector<std::string> argv = {"qpdf", "--allow-weak-crypto", "--object-streams=disable",
                                     "--compress-streams=n", "--encrypt", user, owner, bits};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.insert(argv.end(), {"--", plain.string(), e.file.string()});
    auto r = run(argv);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    e.bytes = readFile(e.file);
    const std::string pw = "--password=" + owner;
    auto trailer = run({"qpdf", pw, "--show-object=trailer", e.file.string()}).out;
    e.idHex = match1(trailer, R"(/ID \[ *<([0-9a-fA-F]*)>)");
    if (e.idHex.empty()) e.idHex = match1(e.bytes.substr(std::min(e.bytes.size(), e.bytes.rfind("trailer"))), R"(/ID *\[ *<([0-9a-fA-F]*)>)");
    const std::string encNum = match1(trailer, R"(/Encrypt (\d+) 0 R)");
    auto dict = run({"qpdf", pw, "--show-object=" + encNum, e.file.string()}).out;
    e.oText = "<" + match1(dict, R"(/O <([0-9a-fA-F]*)>)") + ">";
    e.uText = "<" + match1(dict, R"(/U <([0-9a-fA-F]*)>)") + ">";
    e.O = unhex(e.oText);
    e.U = unhex(e.uText);
    e.P = toInt(match1(dict, R"(/P (-?\d+))"), 0);
    e.R = toInt(match1(dict, R"(/R (\d+))"), 0);
    e.V = toInt(match1(dict, R"(/V (\d+))"), 0);
    // The top-level /Length follows /Filter /Standard; the crypt filter's
    // own /Length 16 sits inside /CF.
    e.Length = toInt(match1(dict, R"(/Standard /Length (\d+))"), 40);
    e.aes = dict.find("/CFM /AESV2") != std::string::npos;
    e.encryptMetadata = dict.find("/EncryptMetadata false") == std::string::npos;
    EXPECT_EQ(e.O.size(), 32u) << dict;
    EXPECT_EQ(e.U.size(), 32u) << dict;
    EXPECT_FALSE(e.idHex.empty()) << trailer << r.err;
    return e;
}

// The file key qpdf derives for a password, as hex; empty when refused.
inline std::string qpdfKey(const EncryptedPdf& e, const std::string& password) {
    auto r = run({"qpdf", "--show-encryption-key", "--show-encryption", "--password=" + password, e.file.string()});
    if (r.exitCode != 0) return {};
    return match1(r.out, R"(Encryption key = ([0-9a-f]+))");
}

// qpdf's capability flags for a password (--json=2 "capabilities").
inline std::map<std::string, bool> qpdfCapabilities(const EncryptedPdf& e, const std::string& password) {
    std::map<std::string, bool> caps;
    auto r = run({"qpdf", "--json=2", "--json-key=encrypt", "--password=" + password, e.file.string()});
    const std::regex re(R"re("(\w+)": (true|false))re");
    const std::string block = r.out.substr(0, r.out.find("\"encrypted\""));
    for (std::sregex_iterator it(block.begin(), block.end(), re), end; it != end; ++it)
        caps[(*it)[1]] = (*it)[2] == "true";
    return caps;
}

// qpdf --show-encryption's permission lines for a password, under the
// names of qpdfCapabilities.
inline std::map<std::string, bool> qpdfShowEncryption(const std::filesystem::path& file, const std::string& password) {
    static const std::map<std::string, std::string> kNames = {
        {"print low resolution", "printlow"},     {"print high resolution", "printhigh"},
        {"modify other", "modifyother"},          {"extract for any purpose", "extract"},
        {"modify annotations", "modifyannotations"}, {"modify forms", "modifyforms"},
        {"extract for accessibility", "accessibility"}, {"modify document assembly", "modifyassembly"}};
    std::map<std::string, bool> out;
    auto r = run({"qpdf", "--show-encryption", "--password=" + password, file.string()});
    const std::regex line(R"(([a-z ]+): (allowed|not allowed))");
    for (std::sregex_iterator it(r.out.begin(), r.out.end(), line), end; it != end; ++it)
        if (auto name = kNames.find((*it)[1]); name != kNames.end()) out[name->second] = (*it)[2] == "allowed";
    return out;
}

// Our permissions against qpdf's flags for the same file and password. /P
// speaks for the later four only from revision 3 on.
inline void expectPermissionsEqualQpdf(const TqzUserPermissions& p, int R, const std::map<std::string, bool>& q) {
    using T = TqzUserPermissionsType;
    EXPECT_EQ(p.Contains(T::AllowPrint), q.at("printlow"));
    EXPECT_EQ(p.Contains(T::AllowModify), q.at("modifyother"));
    EXPECT_EQ(p.Contains(T::AllowCopy), q.at("extract"));
    EXPECT_EQ(p.Contains(T::AllowAnnotation), q.at("modifyannotations"));
    if (R < 3) return;
    EXPECT_EQ(p.Contains(T::AllowPrint) && p.Contains(T::AllowHighResPrint), q.at("printhigh"));
    EXPECT_EQ(p.Contains(T::AllowFormFill), q.at("modifyforms"));
    EXPECT_EQ(p.Contains(T::AllowAccessibility), q.at("accessibility"));
    EXPECT_EQ(p.Contains(T::AllowDocAssembly), q.at("modifyassembly"));
}

// Where "N 0 obj" starts in the file; npos when absent.
inline std::size_t objectStart(const EncryptedPdf& e, int num) {
    const std::string head = "\n" + std::to_string(num) + " 0 obj";
    const auto at = e.bytes.find(head);
    return at == std::string::npos ? at : at + head.size();
}

// The dictionary text of a non-stream object, as in the file.
inline std::string rawObject(const EncryptedPdf& e, int num) {
    const auto start = objectStart(e, num);
    if (start == std::string::npos) return {};
    return e.bytes.substr(start, e.bytes.find("endobj", start) - start);
}

// The encrypted data of a stream object (by its direct /Length).
inline std::string rawStreamData(const EncryptedPdf& e, int num) {
    const auto start = objectStart(e, num);
    if (start == std::string::npos) return {};
    auto s = e.bytes.find("stream", start);
    if (s == std::string::npos) return {};
    const int len = toInt(match1(e.bytes.substr(start, s - start), R"(/Length (\d+))"), -1);
    if (len < 0) return {};
    s += 6;
    if (e.bytes[s] == '\r') ++s;
    if (e.bytes[s] == '\n') ++s;
    return e.bytes.substr(s, static_cast<std::size_t>(len));
}

// Object number whose body contains the text.
inline int objectHolding(const EncryptedPdf& e, const std::string& text) {
    const auto at = e.bytes.find(text);
    if (at == std::string::npos) return -1;
    const auto objAt = e.bytes.rfind(" 0 obj", at);
    const auto lineStart = e.bytes.rfind('\n', objAt);
    return toInt(e.bytes.substr(lineStart + 1, objAt - lineStart - 1), -1);
}

}  // namespace orivant::test::security
