// Every object of real files, read through the base document, against what
// qpdf reads from the same files: the corpus as it is, qpdf's rewrites of it
// (object streams, linearized, QDF, encrypted with each password kind),
// ghostscript output, a mutool incremental save and a course file.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace t = orivant::test;
namespace fs = std::filesystem;

namespace {

#ifdef ORIVANT_PDFDUMP
// The path comes from the build as a macro. Every run of our own reader in these tests starts this
// program, either through compareAll or directly.
const std::string kDump = ORIVANT_PDFDUMP;
#else
// Without the macro the path stays empty, and SetUp turns that into a failure before a test body
// runs.
const std::string kDump;
#endif

// Files qpdf reads only by rebuilding the cross-reference data from the
// objects it finds; we do not repair files.
const std::vector<std::string> kNeedsRepair = {"unreadablemetadata.pdf"};

// Passwords of corpus files.
const std::map<std::string, std::string> kPasswords = {{"libreoffice-writer-password.pdf", "openpassword"}};

// The result is pasted into a shell command, so the plain name is looked up on the PATH when the
// fixed path does not exist.
std::string python() { return fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }

// The label is the key of the result map, so it has to be unique within one compareAll call.
// Otherwise a later verdict replaces an earlier one. An empty password means that neither program
// gets a password option.
struct Job {
    std::string label;
    fs::path file;
    std::string password;
};

// Dumps every file both ways and compares them in one run of the script;
// returns label -> "mismatches=N" (or the failure).
std::map<std::string, std::string> compareAll(const t::TempDir& dir, const std::vector<Job>& jobs) {
    std::map<std::string, std::string> result;
    std::string pairs;
    std::map<std::string, std::string> labelOf;
    int n = 0;
    for (const auto& job : jobs) {
        // Numbered names (d0, d1, ...) rather than labels: labels may contain spaces, and the
        // paths are later split at white space.
        const std::string base = (dir / ("d" + std::to_string(n++))).string();
        std::vector<std::string> ours = {kDump, job.file.string()};
        std::vector<std::string> qpdf = {"qpdf", "--json=2", "--json-key=qpdf", "--json-stream-data=none"};
        if (!job.password.empty()) {
            ours.insert(ours.end(), {"--password", job.password});
            qpdf.push_back("--password=" + job.password);
        }
        qpdf.push_back(job.file.string());
        auto a = t::run(ours);
        if (a.exitCode != 0) {
            // A failed dump is recorded as this file's verdict and its pair is left out, so the
            // remaining files are still compared.
            result[job.label] = "dump failed: " + a.err;
            continue;
        }
        auto b = t::run(qpdf);
        t::writeFile(base + ".ours.json", a.out);
        t::writeFile(base + ".qpdf.json", b.out);
        pairs += base + ".ours.json " + base + ".qpdf.json\n";
        // Keyed by the path of our dump, because that is the path the script's verdict lines are
        // looked up by.
        labelOf[base + ".ours.json"] = job.label;
    }
    t::writeFile(dir / "pairs.txt", pairs);
    auto r = t::run({"sh", "-c",
                     python() + " '" + (t::sourceDir() / "bench" / "compare-qpdf-json").string() +
                         "' --batch < '" + (dir / "pairs.txt").string() + "'"});
    // Each verdict line is read as two words, a path and a verdict. A verdict with a space in it
    // would shift all pairs after it.
    std::istringstream lines(r.out);
    std::string path, verdict;
    while (lines >> path >> verdict) result[labelOf[path]] = verdict;
    // A file without a verdict gets an entry of its own. Since expectAllMatch sees only what is in
    // the map, a script that stopped halfway would otherwise let the remaining files pass
    // unnoticed.
    for (const auto& job : jobs)
        if (!result.count(job.label)) result[job.label] = "not compared: " + r.err;
    return result;
}

void expectAllMatch(const std::map<std::string, std::string>& results) {
    // The text must match exactly, so "dump failed" and "not compared" entries fail here too and
    // show their reason. An empty map passes, which is why the callers' file lists are checked for
    // being empty.
    for (const auto& [label, verdict] : results) EXPECT_EQ(verdict, "mismatches=0") << label;
}

bool needsRepair(const fs::path& f) {
    for (const auto& name : kNeedsRepair)
        if (f.filename() == name) return true;
    return false;
}

std::string passwordOf(const fs::path& f) {
    auto it = kPasswords.find(f.filename().string());
    return it == kPasswords.end() ? "" : it->second;
}

// A spread of corpus files: enough producers for the rewrites.
std::vector<fs::path> sampleFiles() {
    std::vector<fs::path> out;
    const auto all = t::corpusFiles();
    // Takes indexes 0, 16, 32 and so on; a skipped file is not replaced by its neighbour. Files
    // with a password are left out because the qpdf and ghostscript calls on these samples pass
    // none.
    for (size_t i = 0; i < all.size(); i += 16)
        if (!needsRepair(all[i]) && passwordOf(all[i]).empty()) out.push_back(all[i]);
    return out;
}

class PDFileDump : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(kDump.empty() || !fs::exists(kDump)) << "orivant-pdfdump not built";
        ORIVANT_REQUIRE_TOOL("qpdf");
        ASSERT_FALSE(t::corpusFiles().empty()) << "missing fixture: no PDF in the corpus";
    }
};

TEST_F(PDFileDump, CorpusAsItIs) {
    t::TempDir dir;
    std::vector<Job> jobs;
    for (const auto& f : t::corpusFiles()) {
        if (needsRepair(f)) {
            // Read without repair: a document with what the chain gives, or
            // a named failure; never a crash.
            auto r = t::run({kDump, f.string()});
            EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 1) << f << r.err;
            continue;
        }
        jobs.push_back({f.filename().string(), f, passwordOf(f)});
    }
    expectAllMatch(compareAll(dir, jobs));
}

TEST_F(PDFileDump, QpdfRewrites) {
    t::TempDir dir;
    // The arguments after --encrypt are the user password, the owner password and the key length,
    // and "--" closes that group. The password column is the one the result is opened with, so
    // each cipher is tried with the user, the owner and an empty user password.
    const struct {
        std::string name;
        std::vector<std::string> args;
        std::string password;
    } variants[] = {
        {"objstm", {"--object-streams=generate"}, ""},
        {"plain", {"--object-streams=disable"}, ""},
        {"linear", {"--linearize"}, ""},
        {"qdf", {"--qdf"}, ""},
        {"rc40-user", {"--encrypt", "uu", "oo", "40", "--"}, "uu"},
        {"rc40-owner", {"--encrypt", "uu", "oo", "40", "--"}, "oo"},
        {"rc40-empty", {"--encrypt", "", "oo", "40", "--"}, ""},
        {"rc128-user", {"--encrypt", "uu", "oo", "128", "--use-aes=n", "--"}, "uu"},
        {"rc128-owner", {"--object-streams=generate", "--encrypt", "uu", "oo", "128", "--use-aes=n", "--"}, "oo"},
        {"rc128-empty", {"--encrypt", "", "oo", "128", "--use-aes=n", "--"}, ""},
        {"aes-user", {"--object-streams=generate", "--encrypt", "uu", "oo", "128", "--use-aes=y", "--"}, "uu"},
        {"aes-owner", {"--encrypt", "uu", "oo", "128", "--use-aes=y", "--"}, "oo"},
        {"aes-empty", {"--linearize", "--encrypt", "", "oo", "128", "--use-aes=y", "--"}, ""},
    };
    std::vector<Job> jobs;
    int n = 0;
    for (const auto& f : sampleFiles()) {
        for (const auto& v : variants) {
            // The counter runs across files and variants, so no rewrite overwrites another in the
            // shared directory.
            const fs::path out = dir / ("v" + std::to_string(n++) + ".pdf");
            // Newer qpdf refuses to write RC4 encryption without this option.
            std::vector<std::string> argv = {"qpdf", "--allow-weak-crypto"};
            argv.insert(argv.end(), v.args.begin(), v.args.end());
            argv.insert(argv.end(), {f.string(), out.string()});
            auto r = t::run(argv);
            // qpdf exits with 3 when it wrote the output but had warnings, so that counts as
            // success.
            ASSERT_TRUE(r.exitCode == 0 || r.exitCode == 3) << r.err;
            jobs.push_back({v.name + " " + f.filename().string(), out, v.password});
        }
    }
    expectAllMatch(compareAll(dir, jobs));
}

TEST_F(PDFileDump, OtherWritersAndCourseFiles) {
    t::TempDir dir;
    std::vector<Job> jobs;
    const auto files = sampleFiles();
    // With no sample files the loops below would do nothing and the test would pass.
    ASSERT_FALSE(files.empty());
    // Ghostscript writes stream lengths as indirect objects.
    if (t::haveTool("gs")) {
        for (size_t i = 0; i < files.size() && i < 3; ++i) {
            const fs::path out = dir / ("gs" + std::to_string(i) + ".pdf");
            auto r = t::run({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pdfwrite", "-o", out.string(), files[i].string()});
            // A file ghostscript cannot convert says nothing about our reader, so it is passed
            // over.
            if (r.exitCode != 0) continue;
            // Makes sure the output really has an indirect length, such as "/Length 6 0 R";
            // without one the job would not exercise that case.
            EXPECT_TRUE(std::regex_search(t::readFile(out), std::regex(R"(/Length \d+ 0 R)")));
            jobs.push_back({"gs " + files[i].filename().string(), out, ""});
        }
    }
    // An incremental update appended by mutool (a cross-reference stream
    // whose /Prev leads back to the original section).
    if (t::haveTool("mutool")) {
        const fs::path script = dir / "update.js";
        t::writeFile(script,
                     "var doc = new PDFDocument(scriptArgs[0]);\n"
                     "doc.getTrailer().Info = doc.addObject({Title: 'updated'});\n"
                     "doc.save(scriptArgs[0], 'incremental');\n");
        for (size_t i = 0; i < files.size() && i < 3; ++i) {
            const fs::path out = dir / ("inc" + std::to_string(i) + ".pdf");
            // mutool saves into the file it opened, so it works on a copy and the corpus stays
            // unchanged.
            fs::copy_file(files[i], out);
            // The copy can inherit a read-only mode from its source, which would make the save
            // fail.
            fs::permissions(out, fs::perms::owner_write, fs::perm_options::add);
            auto r = t::run({"mutool", "run", script.string(), out.string()});
            ASSERT_EQ(r.exitCode, 0) << r.err;
            jobs.push_back({"mutool " + files[i].filename().string(), out, ""});
        }
    }
    // A course file: the PDF followed by its 255-byte trailer.
    for (size_t i = 0; i < files.size() && i < 3; ++i) {
        // Layout: a length byte, the text, then filler to the end. For i = 0 the text "1 course-0"
        // has 10 characters, so byte 0 is 10, the text fills bytes 1 to 10 and the filler starts
        // at byte 11 with the low byte of 11 * 37 = 407, which is 151.
        std::string trailer(255, '\0');
        const std::string id = "1 course-" + std::to_string(i);
        trailer[0] = static_cast<char>(id.size());
        trailer.replace(1, id.size(), id);
        for (size_t k = 1 + id.size(); k < 255; ++k) trailer[k] = static_cast<char>(k * 37);
        const fs::path out = dir / ("course" + std::to_string(i) + ".ovt");
        // Both readers get the file with the trailer on it, so each has to find the end of the PDF
        // with 255 foreign bytes behind it.
        t::writeFile(out, t::readFile(files[i]) + trailer);
        jobs.push_back({"course " + files[i].filename().string(), out, ""});
    }
    expectAllMatch(compareAll(dir, jobs));
}

}  // namespace
