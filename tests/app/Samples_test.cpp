// The sample courses `make run` opens: made by the project's script from
// the peer tools, each a course the shell reads as its kind.
#include "AppTestSupport.h"
#include "CourseFile.h"

#include <gtest/gtest.h>

namespace orivant::app {
namespace {

TEST(Samples, ScriptMakesAVideoAndATwoPagePdfCourse) {
    ORIVANT_REQUIRE_TOOL("ffmpeg");
    ORIVANT_REQUIRE_TOOL("ps2pdf");
    ORIVANT_REQUIRE_TOOL("pdfinfo");
    orivant::test::TempDir dir;
    auto made = orivant::test::run(
        {"bash", (orivant::test::sourceDir() / "scripts" / "make-samples").string(), dir.path().string()});
    ASSERT_EQ(made.exitCode, 0) << made.err;

    std::uint8_t kind = CourseKindNone;
    std::string identifier;
    ReadCourseTrailer(dir / "video-course.ovt", kind, identifier);
    EXPECT_EQ(kind, CourseKindVideo);
    EXPECT_EQ(identifier, "sample-video");
    auto probe = orivant::test::run({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                                     "csv=p=0", (dir / "video-course.ovt").string()});
    EXPECT_NEAR(std::stod(probe.out), 4.0, 0.1);

    ReadCourseTrailer(dir / "pdf-course.ovt", kind, identifier);
    EXPECT_EQ(kind, CourseKindPDF);
    EXPECT_EQ(identifier, "sample-pdf");
    auto info = orivant::test::run({"pdfinfo", (dir / "pdf-course.ovt").string()});
    EXPECT_NE(info.out.find("Pages:           2"), std::string::npos) << info.out << info.err;
}

}  // namespace
}  // namespace orivant::app
