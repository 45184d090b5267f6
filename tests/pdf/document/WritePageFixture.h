#pragma once
// A one-page document with an overlay content layer to write into, for the
// tests of written text and pictures: the layer's bytes, and the document
// saved in full.

#include "PDContentStream.h"
#include "PDDocument.h"
#include "PDPage.h"
#include "PDRect.h"
#include "PDStream.h"
#include "TestSupport.h"

#include <filesystem>
#include <string>

namespace orivant::test {

struct WritePage {
    TqzPDDocument doc;
    TqzPDPage* page = nullptr;
    TqzPDContentStream* cs = nullptr;

    explicit WritePage(double w = 500, double h = 70) {
        doc.NewDocument(TqzPDRect(0, 0, w, h));
        page = doc.GetPage(1);
        page->SetRenderMode(TRenderMode::rmOverLay);
        cs = page->GetCurrentCS();
    }
    std::string Data() const {
        TqzStream* s = static_cast<TqzPDStream*>(cs->GetBaseObject())->GetStream();
        s->SetPosition(0, TSeekOrigin::soBeginning);
        std::string out;
        for (int c; (c = s->GetChar()) >= 0;) out += static_cast<char>(c);
        return out;
    }
    std::filesystem::path Save(const TempDir& dir, const std::string& name = "out.pdf") {
        page->UpdateContentLength();
        TqzPDSaveFlags flags;
        flags.Full = true;
        doc.SaveDocument(dir / name, flags);
        return dir / name;
    }
};

}  // namespace orivant::test
