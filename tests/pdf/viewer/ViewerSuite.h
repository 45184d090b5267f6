#pragma once
// A test suite over one small PDF made once for the suite: each test gets
// a page cache of its own and the document loaded, and Open shows an
// active viewer of it. A suite makes its PDF in SetUpTestSuite (into dir_
// and pdf_) and may choose the viewer's default size.

#include "ViewerFixtures.h"
#include "qzExProPDFDoc.h"
#include "qzPDFCacheManager.h"
#include "qzPDFViewer.h"

#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace orivant::test {

class ViewerSuite : public ::testing::Test {
protected:
    static void TearDownTestSuite() {
        dir_.reset();
        pdf_.clear();
    }
    void SetUp() override {
        ORIVANT_REQUIRE_TOOL("qpdf");
        ASSERT_FALSE(pdf_.empty());
        ReplacePDFCacheManager(dir_->path() / ("cache-" + std::to_string(++serial_)))->Activate();
        ASSERT_TRUE(doc_.LoadFromFile(pdf_));
    }
    void TearDown() override {
        viewer_.reset();
        FreePDFCacheManager();
    }

    virtual QSize DefaultSize() const { return {900, 600}; }

    // A shown viewer of the fixture, active at the zoom.
    TqzPDFViewer& Open(QSize size = {}, double zoom = 100) {
        viewer_ = std::make_unique<TqzPDFViewer>();
        viewer_->resize(size.isEmpty() ? DefaultSize() : size);
        viewer_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(viewer_.get()));
        viewer_->SetPDFDocument(&doc_);
        viewer_->SetZoom(zoom);
        viewer_->SetActive(true);
        return *viewer_;
    }

    TqzPageSurface* Surface(int page) const { return viewer_->PageManager().SurfaceOf(page); }

    static inline std::unique_ptr<TempDir> dir_;
    static inline std::filesystem::path pdf_;
    static inline int serial_ = 0;
    TqzPDFDocument doc_;
    std::unique_ptr<TqzPDFViewer> viewer_;
};

}  // namespace orivant::test
