// Fills the folders the tests look for when the runner did not set them
// (a plain run of the test program, or a runner that dropped the variables),
// from the values the build was configured with. Set variables win.
#include <cstdlib>

namespace {
struct DefaultFolders {
    DefaultFolders() {
        setenv("ORIVANT_SHARED_DIR", ORIVANT_DEFAULT_SHARED_DIR, 0);
        setenv("ORIVANT_SOURCE_DIR", ORIVANT_DEFAULT_SOURCE_DIR, 0);
    }
} gDefaultFolders;
}  // namespace
