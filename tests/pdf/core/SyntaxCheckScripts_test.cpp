// The scripts that check our reader and writer against qpdf on generated
// files (bench/syntax-check, bench/compare-qpdf-json): what they report must
// reach their output whatever the number of workers, and a file qpdf cannot
// read, or a folder not generated yet, must not end the run.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

namespace t = orivant::test;
namespace fs = std::filesystem;

namespace {

std::string python() { return fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }

void writeScript(const fs::path& p, const std::string& body) {
    t::writeFile(p, "#!/bin/sh\n" + body + "\n");
    fs::permissions(p, fs::perms::owner_all, fs::perm_options::add);
}

int countOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

// compare() hands its differences back and prints nothing (it ran in the
// workers of syntax-check, whose redirection of the process's stdout lost
// the findings and the summary), and keeps no state between calls.
TEST(SyntaxCheckScripts, CompareReturnsItsLinesAndSharesNothing) {
    const std::string script = R"(
import importlib.machinery, importlib.util, io, contextlib, sys
loader = importlib.machinery.SourceFileLoader("c", sys.argv[1])
c = importlib.util.module_from_spec(importlib.util.spec_from_loader("c", loader))
loader.exec_module(c)
def doc(objs): return {"qpdf": [{"pdfversion": "1.7"}, objs]}
buf = io.StringIO()
with contextlib.redirect_stdout(buf):
    # 5 0 R is null to qpdf: a key to it is as no key.
    a = c.compare(doc({"obj:1 0 R": {"value": {"/A": "5 0 R"}}}),
                  doc({"obj:1 0 R": {"value": {}}, "obj:5 0 R": {"value": None}}))
    # Here it is not: the key is a difference.
    b = c.compare(doc({"obj:1 0 R": {"value": {"/A": "5 0 R"}}}), doc({"obj:1 0 R": {"value": {}}}))
print(repr(a)); print(repr(b)); print("printed %r" % buf.getvalue())
)";
    const auto r = t::run({python(), "-c", script, (t::sourceDir() / "bench" / "compare-qpdf-json").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "[]\n[\"obj:1 0 R: value/A: ours '5 0 R', qpdf None\"]\nprinted ''\n");
}

// A whole run with four workers, over a folder that holds no files yet,
// against stand-ins: the dump reads nothing (a difference per file), the
// save copies, and qpdf cannot give its reading with streams. Every file's
// findings and the summary are printed, and the scratch folder goes.
TEST(SyntaxCheckScripts, FourWorkersReportEveryFileAndTheSummary) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    t::TempDir dir;
    const std::string qpdf = t::run({"sh", "-c", "command -v qpdf"}).out;
    ASSERT_FALSE(qpdf.empty());
    fs::create_directories(dir / "build" / "bench");
    fs::create_directories(dir / "path");
    fs::create_directories(dir / "files");
    fs::create_directories(dir / "tmp");
    writeScript(dir / "build" / "bench" / "orivant-pdfdump", "echo '{}'");
    writeScript(dir / "build" / "bench" / "orivant-pdfsave", "cp \"$1\" \"$2\"");
    writeScript(dir / "path" / "qpdf",
                "for a in \"$@\"; do [ \"$a\" = --json-stream-data=inline ] && exit 2; done\nexec '" +
                    qpdf.substr(0, qpdf.find('\n')) + "' \"$@\"");

    const auto r = t::run({"env", "PATH=" + (dir / "path").string() + ":" + getenv("PATH"),
                           "TMPDIR=" + (dir / "tmp").string(), python(),
                           (t::sourceDir() / "bench" / "syntax-check").string(), (dir / "build").string(), "--dir",
                           (dir / "files").string(), "-j", "4", "--only", "number"});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_TRUE(fs::exists(dir / "files" / "forms.tsv")) << "the folder was not generated";
    const int files = countOf(r.out, "read: (file): (file): our reading missing");
    EXPECT_GT(files, 4) << r.out << r.err;
    EXPECT_EQ(countOf(r.out, "full save: (file): qpdf cannot read the file"), files) << r.out;
    EXPECT_NE(r.out.find(" differences in " + std::to_string(files) + " files, "), std::string::npos) << r.out << r.err;
    EXPECT_TRUE(fs::is_empty(dir / "tmp")) << "a scratch folder was left";
}
