#pragma once
// R-intro (113 text pages, package r-doc-pdf) in a shown viewer: the
// document the tests of the viewer's threads scroll through.

#include "qzExProPDFDoc.h"
#include "qzPDFViewer.h"

#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace orivant::test {

inline const std::filesystem::path kRIntro = "/usr/share/doc/r-doc-pdf/manual/R-intro.pdf";

// A viewer of the loaded ADoc, 900 by 600 at actual size, shown and
// active; with background rendering when asked.
inline std::unique_ptr<TqzPDFViewer> ShowRIntro(TqzPDFDocument& ADoc, bool ABackgroundRendering) {
    auto viewer = std::make_unique<TqzPDFViewer>();
    viewer->SetBackgroundRendering(ABackgroundRendering);
    viewer->SetZoomType(TqzStdZoomType::sztActualSize);
    viewer->resize(900, 600);
    viewer->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(viewer.get()));
    viewer->SetPDFDocument(&ADoc);
    viewer->SetActive(true);
    return viewer;
}

}  // namespace orivant::test
