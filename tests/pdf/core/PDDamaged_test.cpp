// Damaged and hostile files: each ends with a document or a named failure,
// whatever is wrong with it, and every object can be asked for afterwards.
// (Set ORIVANT_KEEP_DAMAGED to a folder to keep the files for measuring.)
#include "EVarnello.h"
#include "PDFBuilder.h"
#include "PDXRef.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>

namespace t = orivant::test;
using namespace orivant::test::pdf;

namespace {

// Builds a set of broken PDF files in memory and runs the reader over them, accepting a loaded
// document or an EVarnello with a message. damagedSet makes the files in two ways: edits to a
// corpus file that qpdf has rewritten, and small files built by hand around one fault. The name
// given here labels test traces and also selects the cases that must still load, so renaming a
// case changes what is checked. readAll turns the bytes into a result string, and a last test
// compares stream data for wrong lengths.
struct Damaged {
    std::string name;
    std::string bytes;
};

// Loads the file and fetches every object it lists; "doc" or the failure's
// message.
std::string readAll(const std::string& bytes) {
    // Only EVarnello becomes a result string. Another exception type leaves this function and
    // fails the test, which is how an unnamed failure shows up.
    try {
        auto doc = loadBytes(bytes);
        const size_t size = doc->GetReader()->GetXRef()->GetSize();
        for (size_t n = 0; n < size; ++n) {
            TqzPDBaseObject* o = doc->GetObject(static_cast<uint32_t>(n));
            if (auto* s = dynamic_cast<TqzPDStream*>(o)) streamData(s);
        }
        // A file can list readable objects and still have no usable catalog, so a named failure
        // here does not change the "doc" result.
        try {
            doc->GetDocRoot();
        } catch (const EVarnello&) {
        }
        return "doc";
    } catch (const EVarnello& e) {
        return e.what();
    }
}

// Returns an empty string when the corpus lacks the file or qpdf exits with anything but 0;
// damagedSet then leaves out the cases based on it.
std::string realFile() {
    // A real file rewritten with plain tables and uncompressed streams, so
    // that edits land where they mean to.
    const auto files = t::corpusFiles();
    for (const auto& f : files) {
        if (f.filename() != "pdflatex-4-pages.pdf") continue;
        t::TempDir dir;
        auto r = t::run({"qpdf", "--object-streams=disable", "--stream-data=uncompress", f.string(),
                         (dir / "plain.pdf").string()});
        if (r.exitCode == 0) return t::readFile(dir / "plain.pdf");
    }
    return {};
}

std::string withXRefStream() {
    const auto files = t::corpusFiles();
    for (const auto& f : files) {
        if (f.filename() != "pdflatex-4-pages.pdf") continue;
        t::TempDir dir;
        auto r = t::run({"qpdf", "--object-streams=generate", "--compress-streams=n", f.string(),
                         (dir / "x.pdf").string()});
        if (r.exitCode == 0) return t::readFile(dir / "x.pdf");
    }
    return {};
}

// The same number of digits, so no offset moves.
std::string sameWidth(const std::string& digits, long value) {
    std::string v = std::to_string(value);
    if (v.size() > digits.size()) return std::string(digits.size(), '9');
    return std::string(digits.size() - v.size(), '0') + v;
}

std::vector<Damaged> damagedSet() {
    std::vector<Damaged> set;
    const std::string real = realFile();
    if (!real.empty()) {
        for (double part : {0.1, 0.5, 0.9})
            set.push_back({"truncated " + std::to_string(part), real.substr(0, static_cast<size_t>(real.size() * part))});
        set.push_back({"truncated last 30 bytes", real.substr(0, real.size() - 30)});
        const size_t sx = real.rfind("startxref\n") + 10;
        const size_t end = real.find('\n', sx);
        const std::string digits = real.substr(sx, end - sx);
        for (long delta : {-7L, 7L, 100000000L}) {
            std::string shifted = real;
            // The width may change here, unlike in the length edits, because the number stands
            // after the table and the objects, so their offsets stay true.
            shifted.replace(sx, digits.size(), std::to_string(std::stol(digits) + delta));
            set.push_back({"startxref shifted " + std::to_string(delta), shifted});
        }
        // Every stream length wrong, both ways.
        const std::regex length(R"(/Length (\d+))");
        for (int way : {-1, 1}) {
            std::string out;
            auto begin = std::sregex_iterator(real.begin(), real.end(), length);
            size_t last = 0;
            for (auto it = begin; it != std::sregex_iterator(); ++it) {
                const auto& m = *it;
                // Copies the untouched text from the end of the previous number up to this one;
                // the iterators point into real, so the result is built in a separate string.
                out += real.substr(last, static_cast<size_t>(m.position(1)) - last);
                const long v = std::stol(m[1]);
                out += sameWidth(m[1], way < 0 ? v / 2 : v * 10 + 9);
                last = static_cast<size_t>(m.position(1) + m.length(1));
            }
            out += real.substr(last);
            set.push_back({way < 0 ? "lengths too short" : "lengths too long", out});
        }
        // Garbage in the middle of the table.
        std::string garbled = real;
        // Ten bytes replace ten, so startxref still finds the table. With a two-digit object count
        // the header takes ten bytes and the first row twenty, so the garbage covers the second
        // row's offset.
        garbled.replace(garbled.find("xref\n") + 30, 10, "zz<<[[((\\x");
        set.push_back({"garbled table", garbled});
    }
    const std::string xs = withXRefStream();
    if (!xs.empty()) {
        set.push_back({"xref stream truncated", xs.substr(0, xs.size() * 9 / 10)});
        std::string w = xs;
        const size_t at = w.find("/W [");
        // Four bytes for four, so nothing moves: [1 2 1] would turn into [91 2 1], a field far
        // wider than an integer.
        if (at != std::string::npos) w.replace(at, 4, "/W[9");
        set.push_back({"xref stream wide field", w});
        std::string n = xs;
        const size_t nAt = n.find("/N ");
        // Puts a 9 before the count, so 12 would become 912. This adds a byte, and whatever
        // follows sits one further than its recorded offset.
        if (nAt != std::string::npos) n.replace(nAt, 3, "/N 9");
        set.push_back({"object stream count", n});
    }

    auto builder = [] {
        PdfBuilder b;
        b.objects[1] = kCatalog;
        b.objects[2] = kPages;
        return b;
    };
    {
        auto b = builder();
        b.objects[3] = "<< /Length 3 0 R >>\nstream\nabc\nendstream";
        set.push_back({"length refers to itself", b.build()});
    }
    {
        auto b = builder();
        // A chain of lengths through thousands of stream objects.
        for (int k = 3; k < 3000; ++k)
            b.objects[k] = "<< /Length " + std::to_string(k + 1) + " 0 R >>\nstream\nabc\nendstream";
        // Object 2999 ends the chain here with the true length of "abc". readAll asks in ascending
        // order, so object 3 comes first, with 2,997 links to follow.
        b.objects[3000] = "3";
        set.push_back({"length chain", b.build()});
    }
    {
        auto b = builder();
        b.objects[3] = std::string(200000, '[');
        // Read in pairs, this is 50,000 dictionaries opened and closed inside each other, whereas
        // the arrays of object 3 are left open.
        b.objects[4] = std::string(100000, '<') + std::string(100000, '>');
        set.push_back({"200,000 nested brackets", b.build()});
    }
    {
        auto b = builder();
        b.trailerExtra = "/Prev 0";
        std::string file = b.build();
        // The table's offset is known only after building, so a placeholder is replaced. The
        // trailer follows the table, so a longer number does not move it.
        file.replace(file.find("/Prev 0"), 7, "/Prev " + std::to_string(b.xrefOffset));
        set.push_back({"prev to itself", file});
    }
    {
        auto b = builder();
        std::string file = b.build();
        file.replace(file.find("xref\n0 3"), 8, "xref\n0 2147483647");
        set.push_back({"huge subsection count", file});
        std::string first = b.build();
        // Three rows numbered from 2147480000 stay just below the signed 32-bit limit; storage
        // sized by the highest number would need over two billion slots.
        first.replace(first.find("xref\n0 3"), 8, "xref\n2147480000 3");
        set.push_back({"huge first number", first});
    }
    {
        // Object stream entries that point at themselves or at each other.
        std::string out = "%PDF-1.5\n";
        const size_t o1 = out.size();
        out += "1 0 obj\n" + kCatalog + "\nendobj\n";
        const size_t xref = out.size();
        std::string rows;
        // Writes one four-byte row matching /W [1 2 1], high byte first. Object 1 starts at offset
        // 9, after the header line, so its row is 01 00 09 00.
        auto row = [&](int type, uint32_t f2, int f3) {
            rows += static_cast<char>(type);
            rows += static_cast<char>(f2 >> 8);
            rows += static_cast<char>(f2 & 0xFF);
            rows += static_cast<char>(f3);
        };
        row(0, 0, 255);
        row(1, static_cast<uint32_t>(o1), 0);
        row(2, 2, 0);  // object 2 inside object stream 2
        row(2, 4, 0);  // 3 inside 4, 4 inside 3
        row(2, 3, 0);
        // Object 5 is the cross-reference stream itself, so its row holds the same offset as
        // startxref.
        row(1, static_cast<uint32_t>(xref), 0);
        out += "5 0 obj\n<< /Type /XRef /Size 6 /W [1 2 1] /Root 1 0 R /Length " + std::to_string(rows.size()) +
               " >>\nstream\n" + rows + "\nendstream\nendobj\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
        set.push_back({"object streams in circles", out});
    }
    return set;
}

TEST(PDDamaged, EveryFileEndsWithADocumentOrANamedFailure) {
    ORIVANT_REQUIRE_FIXTURE(::orivant::test::corpusDir());
    const auto set = damagedSet();
    // The seven hand-built cases are not enough, so the test fails if qpdf yielded neither
    // rewritten file.
    ASSERT_GE(set.size(), 10u);
    const char* keep = std::getenv("ORIVANT_KEEP_DAMAGED");
    int n = 0;
    for (const auto& d : set) {
        SCOPED_TRACE(d.name);
        if (keep) t::writeFile(std::filesystem::path(keep) / ("damaged-" + std::to_string(n++) + ".pdf"), d.bytes);
        const std::string result = readAll(d.bytes);
        EXPECT_FALSE(result.empty());
    }
    // The cases that must still give a document.
    for (const auto& d : set) {
        // The prefix test catches both the too short and the too long lengths. Cases not named
        // here may end either way.
        if (d.name.rfind("lengths too", 0) == 0 || d.name == "length refers to itself" || d.name == "length chain" ||
            d.name == "prev to itself" || d.name == "200,000 nested brackets" || d.name == "object streams in circles") {
            EXPECT_EQ(readAll(d.bytes), "doc") << d.name;
        }
    }
}

TEST(PDDamaged, WrongLengthsStillGiveTheRightData) {
    PdfBuilder b;
    b.objects[1] = kCatalog;
    b.objects[2] = kPages;
    // Trusting this length would give "ab"; the next object's 900 runs far past its four bytes.
    // Both must end at endstream, without the line break before it.
    b.objects[3] = "<< /Length 2 >>\nstream\nabcdef\nendstream";
    b.objects[4] = "<< /Length 900 >>\nstream\nghij\nendstream";
    b.objects[5] = "<< /Length 5 0 R >>\nstream\nklm\nendstream";
    auto doc = loadBytes(b.build());
    EXPECT_EQ(streamData(doc->GetObject(3)), "abcdef");
    EXPECT_EQ(streamData(doc->GetObject(4)), "ghij");
    // A length that names its own object has no value: the data up to
    // "endstream" is the stream, as qpdf reads it.
    EXPECT_EQ(streamData(doc->GetObject(5)), "klm");
}

}  // namespace
