// Forms of the syntax that every reader takes the same way, each in a small
// file that qpdf checks clean: our reading of its objects against qpdf's, and
// qpdf's reading of what a full save and an incremental save of it write
// against its reading of the file itself.
#include "PDFBuilder.h"
#include "TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace t = orivant::test;
namespace fs = std::filesystem;
using orivant::test::pdf::PdfBuilder;
using namespace std::string_literals;

namespace {

#ifdef ORIVANT_PDFDUMP
const std::string kDump = ORIVANT_PDFDUMP;
#else
const std::string kDump;
#endif
#ifdef PDFCORE_SAVE
const std::string kSave = PDFCORE_SAVE;
#else
const std::string kSave;
#endif

struct Form {
    std::string name;
    std::string obj4;            // the body of object 4, the page's /X
    std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /X 4 0 R >>";
    std::string info;            // the body of object 5, the trailer's /Info ("" for none)
    std::string tail;            // what follows "startxref" ("" for LF, offset, LF, %%EOF, LF); @ is the offset
    std::string xrefHead;        // "xref", its subsection line and their line ends ("" for "xref\n0 N\n"); @ is N
    std::string rowEnd;          // what ends each row after its "n" or "f" ("" for space LF)
    std::string trailerKeyword;  // "trailer" and what follows it ("" for "trailer\n")
};

std::ostream& operator<<(std::ostream& os, const Form& f) { return os << f.name; }

std::string fileOf(const Form& f) {
    PdfBuilder b;
    b.objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    b.objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    b.objects[3] = f.page;
    b.objects[4] = f.obj4;
    if (!f.info.empty()) {
        b.objects[5] = f.info;
        b.trailerExtra = "/Info 5 0 R";
    }
    std::string bytes = b.build();
    // The cross-reference section laid out otherwise: the objects before it
    // keep their offsets, and so does the section itself.
    std::string section = bytes.substr(b.xrefOffset);
    const size_t trailerAt = section.find("trailer\n");
    std::string rows = section.substr(0, trailerAt);
    const size_t firstRow = rows.find("0000000000 65535 f");
    const std::string count = rows.substr(7, firstRow - 8);
    std::string head = rows.substr(0, firstRow);
    rows = rows.substr(firstRow);
    if (!f.xrefHead.empty()) head = std::regex_replace(f.xrefHead, std::regex("@"), count);
    if (!f.rowEnd.empty()) rows = std::regex_replace(rows, std::regex("([nf]) \n"), "$1" + f.rowEnd);
    section = head + rows + (f.trailerKeyword.empty() ? "trailer\n" : f.trailerKeyword) +
              section.substr(trailerAt + 8);
    bytes = bytes.substr(0, b.xrefOffset) + section;
    if (!f.tail.empty()) {
        const std::string usual = "startxref\n" + std::to_string(b.xrefOffset) + "\n%%EOF\n";
        bytes.resize(bytes.size() - usual.size());
        bytes += "startxref" + std::regex_replace(f.tail, std::regex("@"), std::to_string(b.xrefOffset));
    }
    return bytes;
}

// qpdf writes a real as the file spells it ("1.", "000.5"), which is not
// JSON: such values become the number they stand for.
std::string normalisedJson(const std::string& AText) {
    static const std::regex number(R"((^\s*|": )([-+]?(?:\d+\.\d*|\.\d+|\d+))(,?)$)");
    std::string out;
    size_t from = 0;
    while (from < AText.size()) {
        size_t end = AText.find('\n', from);
        if (end == std::string::npos) end = AText.size();
        std::string line = AText.substr(from, end - from);
        std::smatch m;
        if (std::regex_match(line, m, number)) {
            char buf[40];
            std::snprintf(buf, sizeof buf, "%.17g", std::strtod(m[2].str().c_str(), nullptr));
            line = m[1].str() + buf + m[3].str();
        }
        out += line;
        out += '\n';
        from = end + 1;
    }
    return out;
}

// qpdf's reading of a file: its objects by key ("obj:N G R", "trailer").
QJsonObject qpdfObjects(const fs::path& AFile, std::string* AText = nullptr) {
    const auto r = t::run({"qpdf", "--json=2", "--json-key=qpdf", "--json-stream-data=none", AFile.string()});
    const std::string text = normalisedJson(r.out);
    if (AText) *AText = text;
    const QJsonArray parts = QJsonDocument::fromJson(QByteArray::fromStdString(text)).object().value("qpdf").toArray();
    return parts.size() > 1 ? parts.at(1).toObject() : QJsonObject();
}

// The value reached from the trailer by keys and indexes, references
// followed; null when the path leads nowhere.
QJsonValue reach(const QJsonObject& AObjects, const std::vector<std::string>& APath) {
    auto resolve = [&](QJsonValue v) {
        for (int guard = 0; guard < 8 && v.isString(); ++guard) {
            static const QRegularExpression ref(R"(^\d+ \d+ R$)");
            if (!ref.match(v.toString()).hasMatch()) break;
            v = AObjects.value("obj:" + v.toString()).toObject().value("value");
        }
        return v;
    };
    QJsonValue v = AObjects.value("trailer").toObject().value("value");
    for (const std::string& step : APath) {
        v = resolve(v);
        if (v.isArray()) v = v.toArray().at(std::stoi(step));
        else v = v.toObject().value(QString::fromStdString(step));
    }
    return resolve(v);
}

std::string text(const QJsonValue& v) {
    if (v.isObject()) return QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact).toStdString();
    if (v.isArray()) return QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact).toStdString();
    return QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact).toStdString();
}

class PDSyntaxForms : public ::testing::TestWithParam<Form> {
protected:
    void SetUp() override {
        ORIVANT_REQUIRE_TOOL("qpdf");
        ASSERT_TRUE(!kDump.empty() && fs::exists(kDump)) << "orivant-pdfdump not built";
        ASSERT_TRUE(!kSave.empty() && fs::exists(kSave)) << "pdfcore-save not built";
    }
};

TEST_P(PDSyntaxForms, ReadAndSavedAsQpdfReadsThem) {
    const Form& form = GetParam();
    t::TempDir dir;
    const fs::path in = dir / "in.pdf";
    t::writeFile(in, fileOf(form));
    const auto check = t::run({"qpdf", "--check", in.string()});
    ASSERT_EQ(check.exitCode, 0) << "the fixture itself: " << check.out << check.err;

    // Our reading of every object against qpdf's.
    std::string theirs;
    const QJsonObject before = qpdfObjects(in, &theirs);
    const auto ours = t::run({kDump, in.string()});
    ASSERT_EQ(ours.exitCode, 0) << ours.err;
    t::writeFile(dir / "ours.json", ours.out);
    t::writeFile(dir / "qpdf.json", theirs);
    const auto compare = t::run({"python3", (t::sourceDir() / "bench" / "compare-qpdf-json").string(),
                                 (dir / "ours.json").string(), (dir / "qpdf.json").string()});
    EXPECT_EQ(compare.exitCode, 0) << compare.out << compare.err;

    // What each save writes reads back, for qpdf, as the file did.
    const std::vector<std::vector<std::string>> paths = {
        {"/Root", "/Pages", "/Kids", "0", "/X"}, {"/Root", "/Pages", "/Kids", "0", "/MediaBox"}, {"/Info"}};
    for (const bool incremental : {false, true}) {
        SCOPED_TRACE(incremental ? "incremental save" : "full save");
        const fs::path out = dir / (incremental ? "incremental.pdf" : "full.pdf");
        std::vector<std::string> args = {kSave, in.string(), out.string()};
        // Object 4 is written again by the update too.
        if (incremental) args.insert(args.end(), {"--incremental", "--touch", "4"});
        const auto saved = t::run(args);
        ASSERT_EQ(saved.exitCode, 0) << saved.err;
        const auto savedCheck = t::run({"qpdf", "--check", out.string()});
        EXPECT_EQ(savedCheck.exitCode, 0) << savedCheck.out << savedCheck.err;
        const QJsonObject after = qpdfObjects(out);
        for (const auto& path : paths)
            EXPECT_EQ(text(reach(after, path)), text(reach(before, path))) << path.front() << " ... " << path.back();
    }
}

const std::string kLongName(151, 'n');

const Form kForms[] = {
    // A leading "+" is the number's sign.
    {.name = "plus_sign",
     .obj4 = "[+200 +10 +0 -0 00012]",
     .page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 +200 +200] /X 4 0 R >>"},
    // A name is one token whatever its length.
    {.name = "long_name", .obj4 = "<< /" + kLongName + " 1 /V /" + kLongName + " >>"},
    // Bytes outside "!".."~", delimiters and "#" are written as #xx.
    {.name = "name_bytes",
     .obj4 = "<< /Im#0Bage 1 /A#80#FF 2 /D#7F 3 /P#28#29#3C#3E#5B#5D#7B#7D#2F#25#23 4 /V /T#09#0A#0D#0C >>"},
    // The last digit of an odd-length hex string is followed by 0.
    {.name = "odd_hex",
     .obj4 = "[<414> <41 4> <4>]",
     .info = "<< /CreationDate <443A323032313031303231323030303> /Title <4F6464> >>"},
    // A hex creation date keeps its bytes through a save, UTF-16 text too.
    {.name = "hex_utf16_date", .obj4 = "1", .info = "<< /CreationDate <FEFF0044003A0032003000320031003000E9> >>"},
    // The offset after "startxref" is the digits that lead its text.
    {.name = "startxref_eof_on_its_line", .obj4 = "1", .tail = "\n@ %%EOF\n"},
    {.name = "startxref_eof_right_after", .obj4 = "1", .tail = "\n@%%EOF"},
    {.name = "startxref_on_one_line", .obj4 = "1", .tail = " @\n%%EOF\n"},
    {.name = "startxref_cr_only", .obj4 = "1", .tail = "\r@\r%%EOF\r"},
    {.name = "startxref_form_feed", .obj4 = "1", .tail = "\n@\f\n%%EOF\n"},
    {.name = "startxref_white_and_garbage_after_eof",
     .obj4 = "1",
     .tail = "\n@\n%%EOF\r\n \t\n\0garbage\n"s},
    // Layouts of the cross-reference rows, its head and "trailer".
    {.name = "xref_rows_cr_lf", .obj4 = "1", .rowEnd = "\r\n"},
    {.name = "xref_rows_space_cr", .obj4 = "1", .rowEnd = " \r"},
    {.name = "xref_rows_lf", .obj4 = "1", .rowEnd = "\n"},
    {.name = "xref_rows_two_spaces", .obj4 = "1", .rowEnd = "  \n"},
    {.name = "xref_head_cr_lf", .obj4 = "1", .xrefHead = "xref\r\n0 @\r\n", .trailerKeyword = "trailer\r\n"},
    {.name = "xref_head_one_line", .obj4 = "1", .xrefHead = "xref 0  @ ", .trailerKeyword = "trailer"},
    // Literal strings with every escape, and line ends raw and escaped.
    {.name = "literal_escapes",
     .obj4 = "[(a\\nb\\rc\\td\\be\\ff\\(\\)\\\\\\101\\0\\7777\\q) (x\\\ny) (x\\\r\ny) (x\\\ry) (a\r\nb) (a\rb) "
             "(a(b)c) (\\53\\053\\0053)]"},
    // Comments and every white-space byte between tokens.
    {.name = "white_space_and_comments",
     .obj4 = "<<%c\n/A%c\r1\0/B\t2\f/C\r\n3 /D[1%x\r\n2]/E(x)/F<41>/G/H>>"s},
};

INSTANTIATE_TEST_SUITE_P(Table, PDSyntaxForms, ::testing::ValuesIn(kForms),
                         [](const ::testing::TestParamInfo<Form>& info) { return info.param.name; });

}  // namespace
