// Libraries opened by name when first needed: a present library gives its
// functions, typed, and they work; a missing library or function is a
// named error that says which, never a crash.

#include "SharedLibrary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using orivant::platform::ESharedLibraryError;
using orivant::platform::TSharedLibrary;

namespace {

// libc's own strlen, declared here so the test needs no extra header.
using StrLen = size_t(const char*);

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

}  // namespace
