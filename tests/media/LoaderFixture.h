#pragma once
// Shared by the media tests: folders of real libraries or stand-ins, and a
// loader reset so each test starts from nothing loaded.

#include "FFLoad.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>

#include <filesystem>
#include <string>
#include <vector>

namespace orivant::media::test {

namespace fs = std::filesystem;

// Where the dynamic linker finds a soname on this system. The library stays
// mapped: what its dependencies' initialisers allocate stays reachable, and
// the leak checker does not blame the test for it.
inline fs::path RealLibraryPath(const std::string& soname) {
    void* h = dlopen(soname.c_str(), RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
    if (!h) return {};
    link_map* map = nullptr;
    fs::path path;
    if (dlinfo(h, RTLD_DI_LINKMAP, &map) == 0 && map) path = fs::canonical(map->l_name);
    dlclose(h);
    return path;
}

// A "LibAV" folder holding symbolic links to the system's libraries under
// their default file names.
inline void LinkLibraries(const fs::path& folder, TLibraries libs) {
    for (int i = 0; i < LibraryCount; ++i) {
        auto lib = static_cast<TLibrary>(i);
        if (!libs.contains(lib)) continue;
        const std::string name = FFLoader().GetLibraryName(lib);
        const fs::path real = RealLibraryPath(name);
        ASSERT_FALSE(real.empty()) << name << " not installed";
        fs::create_symlink(real, folder / name);
    }
}

// Builds a stand-in shared library exporting `names` (as empty functions)
// and, when versionFunction is given, that function returning
// major << 16. Compiled by the system C compiler at test time.
inline void BuildStub(const fs::path& file, const std::vector<std::string_view>& names,
                      const std::string& versionFunction = {}, int major = 0) {
    std::string src;
    for (std::string_view n : names) {
        if (n == versionFunction) continue;
        src += "void " + std::string(n) + "(void) {}\n";
    }
    if (!versionFunction.empty())
        src += "unsigned " + versionFunction + "(void) { return " + std::to_string(major) + "u << 16; }\n";
    const fs::path c = file.string() + ".c";
    orivant::test::writeFile(c, src);
    auto r = orivant::test::run({"cc", "-shared", "-fPIC", "-o", file.string(), c.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
}

// Leaves the process-wide loader as a fresh process has it.
inline void ResetLoader() {
    TFFLoader& l = FFLoader();
    l.Unload(AllLibraries);
    for (int i = 0; i < LibraryCount; ++i) l.SetLibraryName(static_cast<TLibrary>(i), "");
    l.SetLibraryPath("");
    l.SetInstallLogger(true);
    TFFLoader::SetSystemSearch(true);
}

class LoaderTest : public ::testing::Test {
protected:
    void SetUp() override { ResetLoader(); }
    void TearDown() override { ResetLoader(); }
};

}  // namespace orivant::media::test
