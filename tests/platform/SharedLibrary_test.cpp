// Libraries opened by name when first needed: a present library gives its
// functions, typed, and they work; a missing library or function is a
// named error that says which, never a crash, and the next use tries
// again; the first use from many threads at once binds once; a library is
// closed when its handle goes.

#include "SharedLibrary.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

using orivant::platform::ESharedLibraryError;
using orivant::platform::TLazyLibrary;
using orivant::platform::TSharedLibrary;

// Declared for its type only: no library has it, and nothing links it.
extern "C" int orivant_no_such_function(int);

namespace {

// libc's own strlen, declared here so the test needs no extra header.
using StrLen = size_t(const char*);

#define ZLIB_FUNCTIONS(X) X(zlibVersion) X(crc32)
ORIVANT_LIBRARY_FUNCTIONS(TZlib, ZLIB_FUNCTIONS)
// The same, with a function the library lacks after the ones it has.
#define ZLIB_AND_MISSING_FUNCTIONS(X) X(zlibVersion) X(crc32) X(orivant_no_such_function)
ORIVANT_LIBRARY_FUNCTIONS(TZlibAndMissing, ZLIB_AND_MISSING_FUNCTIONS)

constexpr const char* kZlib = "libz.so.1";

uLong Crc(const TZlib& AZlib, const char* AText) {
    return AZlib.crc32(0, reinterpret_cast<const Bytef*>(AText), static_cast<uInt>(std::strlen(AText)));
}

// The message of the ESharedLibraryError AAction raises; empty when it
// raises none.
template <class F>
std::string ErrorOf(F&& AAction) {
    try {
        AAction();
    } catch (const ESharedLibraryError& e) {
        return e.what();
    }
    return {};
}

TEST(SharedLibrary, BindsTypedFunctionsThatWork) {
    const TSharedLibrary libc("libc.so.6");
    StrLen* length = nullptr;
    libc.Bind(length, "strlen");
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(length("orivant"), 7u);
}

TEST(SharedLibrary, MissingLibrariesAndFunctionsAreNamedErrors) {
    struct Case {
        const char* library;
        const char* function;  // null: the library itself fails
        const char* named;
    };
    const Case cases[] = {
        {"liborivant-none.so.1", nullptr, "liborivant-none.so.1"},
        {"libc.so.6", "orivant_no_such_function", "orivant_no_such_function"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        try {
            const TSharedLibrary library(c.library);
            ASSERT_NE(c.function, nullptr) << "the library should not have loaded";
            library.Symbol(c.function);
            ADD_FAILURE() << "no error";
        } catch (const ESharedLibraryError& e) {
            EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
        }
    }
}

// The handle is the library's only user here (the tests never load
// libtiff otherwise): it is mapped while the handle lives, and gone after.
TEST(SharedLibrary, ClosedWhenItsHandleGoes) {
    constexpr const char* kTiff = "libtiff.so.6";
    ASSERT_EQ(dlopen(kTiff, RTLD_NOW | RTLD_NOLOAD), nullptr) << "loaded before the test";
    {
        const TSharedLibrary tiff(kTiff);
        void* mapped = dlopen(kTiff, RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(mapped, nullptr);
        dlclose(mapped);
    }
    EXPECT_EQ(dlopen(kTiff, RTLD_NOW | RTLD_NOLOAD), nullptr);
}

TEST(LazyLibrary, BindsTheWholeTableOnFirstUse) {
    TLazyLibrary<TZlib> zlib(kZlib);
    const TZlib& functions = zlib.Get();
    ASSERT_NE(functions.zlibVersion, nullptr);
    ASSERT_NE(functions.crc32, nullptr);
    // The library's major version is the header's, and its functions work
    // (the checksum is Python's zlib.crc32 of the same bytes).
    EXPECT_EQ(functions.zlibVersion()[0], ZLIB_VERSION[0]);
    EXPECT_EQ(Crc(functions, "orivant"), 2567829471u);
    // Later uses give the same table.
    EXPECT_EQ(&zlib.Get(), &functions);
}

// A failed first use keeps nothing: every later use fails the same way,
// naming the library or the function that is missing.
TEST(LazyLibrary, MissingLibraryOrFunctionFailsEveryUseByName) {
    TLazyLibrary<TZlib> absent("liborivant-none.so.1");
    TLazyLibrary<TZlibAndMissing> incomplete(kZlib);
    for (int use = 1; use <= 2; ++use) {
        SCOPED_TRACE(use);
        const std::string noLibrary = ErrorOf([&] { absent.Get(); });
        EXPECT_NE(noLibrary.find("liborivant-none.so.1"), std::string::npos) << noLibrary;
        const std::string noFunction = ErrorOf([&] { incomplete.Get(); });
        EXPECT_NE(noFunction.find("orivant_no_such_function"), std::string::npos) << noFunction;
        EXPECT_NE(noFunction.find(kZlib), std::string::npos) << noFunction;
    }
}

// Many threads asking at once all get the one complete table.
TEST(LazyLibrary, FirstUseFromManyThreads) {
    TLazyLibrary<TZlib> zlib(kZlib);
    constexpr int kThreads = 8;
    std::vector<const TZlib*> seen(kThreads, nullptr);
    std::vector<uLong> sums(kThreads, 0);
    {
        std::vector<std::jthread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([&, i] {
                seen[i] = &zlib.Get();
                sums[i] = Crc(*seen[i], "orivant");
            });
    }
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(seen[i], seen[0]);
        EXPECT_EQ(sums[i], 2567829471u);
    }
}

}  // namespace
