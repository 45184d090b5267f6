// The writer on untrusted input: any file the base document opens must save
// in full and incrementally without crashing, and what a full save writes
// must open again and reach the same objects from its trailer (values,
// shapes and decoded stream data; only the numbering may differ). A save the
// writer refuses with an engine exception is fine; a saved file that does not
// open, or opens to other objects, aborts.

#include "EVarnello.h"
#include "ObjectGraph.h"
#include "PDBaseDoc.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace {

// Decoding bombs are the filters' matter, not the writer's: data are
// compared up to this many bytes.
constexpr size_t kMaxCompared = size_t(4) << 20;

[[noreturn]] void fault(const char* AWhat, const std::string& ADetail) {
    std::fprintf(stderr, "writer fault: %s: %s\n", AWhat, ADetail.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    TqzPDBaseDoc doc;
    try {
        doc.LoadDocument(std::make_shared<TqzPlatformMemoryStream>(input), "");
        doc.GetDocRoot();
    } catch (const std::exception&) {
        return 0;
    }
    auto saved = std::make_shared<TqzPlatformMemoryStream>();
    try {
        doc.SaveDocument(saved.get());
    } catch (const EVarnello&) {
        return 0;
    }
    TqzPDBaseDoc again;
    try {
        again.LoadDocument(std::make_shared<TqzPlatformMemoryStream>(saved->View()), "");
        again.GetDocRoot();
    } catch (const std::exception& e) {
        fault("the saved file does not open", e.what());
    }
    orivant::test::pdf::ObjectGraphCompare compare(doc, again, kMaxCompared);
    if (std::string difference = compare.Difference(); !difference.empty()) fault("other objects", difference);

    // An incremental save appends to the input; the result opens too.
    doc.SetSaveOptions("", true, false, false, false, false, false, false, false);
    TqzPlatformMemoryStream update;
    try {
        doc.SaveDocument(&update);
    } catch (const EVarnello&) {
        return 0;
    }
    if (update.View().substr(0, input.size()) != input) fault("the update does not start with the input", "");
    try {
        TqzPDBaseDoc appended;
        appended.LoadDocument(std::make_shared<TqzPlatformMemoryStream>(update.View()), "");
        appended.GetDocRoot();
    } catch (const std::exception& e) {
        fault("the updated file does not open", e.what());
    }
    return 0;
}
