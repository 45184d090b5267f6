#pragma once
// The renderer's tests reach a file's pages through the document model, as
// the viewer does: the document answers the renderer's questions (pages,
// resources, contents, object numbers, CMap folder), and a page is drawn
// the way it is shown on screen.

#include "PDDocument.h"
#include "PDExportDevice.h"
#include "PDTypes.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

namespace orivant::test {

// Loads AFile (with APassword when it is encrypted); raises what the
// document's load raises.
inline std::unique_ptr<TqzPDDocument> OpenDocument(const std::filesystem::path& AFile,
                                                   std::string_view APassword = {}) {
    auto doc = std::make_unique<TqzPDDocument>();
    doc->Authorize(TqzPDPermissions{}, APassword);
    doc->LoadDocument(AFile);
    return doc;
}

// Draws page APage (from 1) onto the device as the screen shows it: within
// its crop box, turned by ARotate more than its /Rotate, annotations left
// out. Nothing for a page that does not exist.
inline void RenderPage(TqzPDDocument& ADoc, int32_t APage, TqzPDExportDevice& ADevice, double ADPI,
                       int32_t ARotate = 0) {
    ADoc.DisplayPage(ADevice, APage, ADPI, ADPI, ARotate, false, true, false, false);
}

}  // namespace orivant::test
