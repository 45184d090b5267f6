#pragma once
// Helpers of the page drawing tests: a blank document to draw on, the bytes
// a content layer holds, saving with the peers' checks (qpdf --check,
// pdftoppm and mutool draw with nothing on standard error), and pages
// rendered by pdftoppm at 72 dpi, one pixel per point.

#include "PDContentStream.h"
#include "PDDocument.h"
#include "PDPage.h"
#include "PDRect.h"
#include "PDStream.h"
#include "TestSupport.h"

#include <QImage>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace orivant::test {

inline std::unique_ptr<TqzPDDocument> BlankDoc(double AWidth, double AHeight) {
    auto doc = std::make_unique<TqzPDDocument>();
    doc->NewDocument(TqzPDRect(0, 0, AWidth, AHeight));
    return doc;
}

// All bytes of a stream object's data.
inline std::string StreamBytes(TqzPDBaseObject* AObject) {
    std::string out;
    if (!AObject || !AObject->IsStream()) return out;
    TqzStream* s = static_cast<TqzPDStream*>(AObject)->GetStream();
    s->SetPosition(0, TSeekOrigin::soBeginning);
    for (int c; (c = s->GetChar()) >= 0;) out += static_cast<char>(c);
    return out;
}

inline std::string LayerBytes(TqzPDPage& APage) {
    return APage.GetCurrentCS() ? StreamBytes(APage.GetCurrentCS()->GetBaseObject()) : std::string();
}

inline void SaveFull(TqzPDDocument& ADoc, const std::filesystem::path& AFile) {
    TqzPDSaveFlags flags;
    flags.Full = true;
    ADoc.SaveDocument(AFile, flags);
}

// qpdf --check, and both renderers silent on every page.
inline void ExpectPeersAccept(const std::filesystem::path& AFile) {
    const CommandResult check = run({"qpdf", "--check", AFile.string()});
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    EXPECT_EQ(check.err, "");
    TempDir out;
    const CommandResult ppm = run({"pdftoppm", "-r", "36", AFile.string(), (out / "p").string()});
    EXPECT_EQ(ppm.exitCode, 0);
    EXPECT_EQ(ppm.err, "");
    if (haveTool("mutool")) {
        const CommandResult mu = run({"mutool", "draw", "-q", "-r", "36", "-o", (out / "m%d.png").string(), AFile.string()});
        EXPECT_EQ(mu.exitCode, 0);
        // This build of mutool says so for every file; anything else counts.
        std::string err = mu.err;
        if (const auto at = err.find("warning: ICC support is not available\n"); at != std::string::npos)
            err.erase(at, 38);
        EXPECT_EQ(err, "");
    }
}

// Page APage (from 1) at 72 dpi by pdftoppm.
inline QImage Render72(const std::filesystem::path& AFile, int APage = 1) {
    TempDir out;
    const std::filesystem::path stem = out / "r";
    const CommandResult r = run({"pdftoppm", "-r", "72", "-cropbox", "-f", std::to_string(APage), "-l", std::to_string(APage),
                                 "-singlefile", AFile.string(), stem.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return QImage(QString::fromStdString(stem.string() + ".ppm")).convertToFormat(QImage::Format_RGB32);
}

}  // namespace orivant::test
