// The engine's three libraries end up in one program. A class defined at
// the same qualified name in two units breaks the one-definition rule: the
// linker keeps one copy of each inline member, and the other unit's objects
// are then built or destroyed with the wrong layout. Nothing at run time
// says so reliably (it depends on inlining), so the sources are checked:
// every class or struct defined outside an anonymous namespace must have a
// name of its own across pdf/.

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

using namespace orivant::test;

namespace {

// Qualified names of the classes a file defines at namespace scope, with
// the namespaces opened and closed the way this code base writes them (at
// the start of a line, closed by "}  // namespace").
std::vector<std::string> DefinedClasses(const std::filesystem::path& file) {
    static const std::regex open(R"(^namespace\s*([A-Za-z_0-9:]*)\s*\{\s*$)");
    static const std::regex close(R"(^\}\s*//\s*namespace)");
    static const std::regex definition(R"(^(class|struct)\s+([A-Za-z_0-9]+)(\s+final)?\s*(:[^:][^{]*)?\{)");
    std::vector<std::string> scopes;
    std::vector<std::string> names;
    std::ifstream in(file);
    std::string line;
    std::smatch m;
    while (std::getline(in, line)) {
        if (std::regex_search(line, m, open)) {
            scopes.push_back(m[1].str());
        } else if (std::regex_search(line, close)) {
            if (!scopes.empty()) scopes.pop_back();
        } else if (std::regex_search(line, m, definition)) {
            std::string name;
            bool internal = false;
            for (const std::string& s : scopes) {
                if (s.empty()) internal = true;
                name += s + "::";
            }
            if (!internal) names.push_back(name + m[2].str());
        }
    }
    return names;
}

}  // namespace

TEST(SourceNames, ClassNamesAreUniqueAcrossTheEngine) {
    const std::filesystem::path root = sourceDir() / "pdf";
    if (!std::filesystem::is_directory(root)) GTEST_SKIP() << "no sources at " << root;
    std::map<std::string, std::filesystem::path> seen;
    size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const auto ext = entry.path().extension();
        if (ext != ".h" && ext != ".cpp") continue;
        ++files;
        for (const std::string& name : DefinedClasses(entry.path())) {
            auto [it, fresh] = seen.emplace(name, entry.path());
            EXPECT_TRUE(fresh) << name << " is defined in " << it->second.lexically_relative(root) << " and in "
                               << entry.path().lexically_relative(root);
        }
    }
    EXPECT_GT(files, 100u);
    // The scan must see what it guards: both bitmap classes, one in its namespace.
    EXPECT_TRUE(seen.count("TqzImageBitmap"));
    EXPECT_TRUE(seen.count("jbig2::TqzImageBitmap"));
}
