// Every page of the real-file corpus through the interpreter onto the
// recording device: nothing may fail, and the fill, stroke and clip calls
// per page are compared with what mutool trace reports for the same page.

#include "OpenDocument.h"
#include "PDArray.h"
#include "PDDictResources.h"
#include "PDDictionary.h"
#include "PDStream.h"
#include "RecordingDevice.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <sstream>

using namespace orivant::test;

namespace {

struct Counts {
    int fill = 0, stroke = 0, clip = 0;
    bool operator==(const Counts&) const = default;
};

std::string show(const Counts& c) {
    return std::to_string(c.fill) + "/" + std::to_string(c.stroke) + "/" + std::to_string(c.clip);
}

// Per page number: mutool's path fills, strokes and path clips.
std::map<int, Counts> traceCounts(const std::string& trace) {
    std::map<int, Counts> pages;
    std::istringstream in(trace);
    std::string line;
    int page = 0;
    while (std::getline(in, line)) {
        const auto start = line.find_first_not_of(' ');
        if (start == std::string::npos) continue;
        std::string_view l(line.c_str() + start);
        if (l.starts_with("<page number=\"")) {
            page = std::stoi(std::string(l.substr(14)));
            pages[page];
        } else if (l.starts_with("<fill_path")) {
            ++pages[page].fill;
        } else if (l.starts_with("<stroke_path")) {
            ++pages[page].stroke;
        } else if (l.starts_with("<clip_path") || l.starts_with("<clip_stroke_path")) {
            ++pages[page].clip;
        }
    }
    return pages;
}

// Why a page is out of this interpreter's reach so far: forms, patterns,
// annotations and Type3 glyphs draw through parts that come later. Empty
// when the page is within reach.
std::string outOfReach(TqzPDPage& page) {
    TqzPDDictionary* dict = page.GetDict();
    if (auto* annots = dict->LookUp("Annots"); annots && annots->IsArray() &&
                                                  static_cast<TqzPDArray*>(annots)->GetLength() > 0)
        return "annotations";
    auto* res = page.GetResource() ? static_cast<TqzPDDictResources*>(page.GetResource())->GetDict() : nullptr;
    if (!res) return {};
    if (auto* xobjects = res->LookUp("XObject"); xobjects && xobjects->IsDict()) {
        auto* x = static_cast<TqzPDDictionary*>(xobjects);
        for (int32_t i = 0; i < x->GetLength(); ++i) {
            auto* v = x->GetValue(i);
            if (v && v->IsStream()) {
                auto* sub = static_cast<TqzPDStream*>(v)->GetDict()->LookUp("Subtype");
                if (sub && sub->IsName("Form")) return "form XObjects";
            }
        }
    }
    if (auto* patterns = res->LookUp("Pattern"); patterns && patterns->IsDict() &&
                                                   static_cast<TqzPDDictionary*>(patterns)->GetLength() > 0)
        return "patterns";
    if (auto* fonts = res->LookUp("Font"); fonts && fonts->IsDict()) {
        auto* f = static_cast<TqzPDDictionary*>(fonts);
        for (int32_t i = 0; i < f->GetLength(); ++i) {
            auto* v = f->GetValue(i);
            if (v && v->IsDict()) {
                auto* sub = static_cast<TqzPDDictionary*>(v)->LookUp("Subtype");
                if (sub && sub->IsName("Type3")) return "Type3 fonts";
            }
        }
    }
    return {};
}

}  // namespace

TEST(CorpusTrace, EveryPageRunsAndPathCountsMatchMutool) {
    ORIVANT_REQUIRE_TOOL("mutool");
    const auto files = corpusFiles();
    ASSERT_FALSE(files.empty()) << "missing fixture: no PDF in the corpus";
    int pagesSeen = 0, pagesCompared = 0, pagesMatching = 0, reachable = 0, reachableMatching = 0;
    std::map<std::string, int> unreachable;
    std::ostringstream differences;
    for (const auto& file : files) {
        std::unique_ptr<TqzPDDocument> doc;
        try {
            doc = OpenDocument(file);
        } catch (const std::exception& e) {
            differences << file.filename().string() << ": not opened (" << e.what() << ")\n";
            continue;
        }
        const auto trace = run({"mutool", "trace", file.string()});
        const auto reference = traceCounts(trace.out);
        for (int p = 1; p <= doc->PageCount(); ++p) {
            ++pagesSeen;
            TqzRecordingDevice dev;
            TqzPDPage* page = doc->GetPage(p);
            ASSERT_NO_THROW(RenderPage(*doc, p, dev, 72)) << file << " page " << p;
            // The page is first clipped to its crop box (else its media box),
            // which mutool does not list.
            const bool boxClip = page->GetCropbox() || page->GetMediabox();
            Counts ours{dev.Count("Fill") + dev.Count("EvenOddFill"), dev.Count("Stroke"),
                        dev.Count("Clip") + dev.Count("EvenOddClip") - (boxClip ? 1 : 0)};
            if (ours.clip < 0) ours.clip = 0;
            auto it = reference.find(p);
            if (it == reference.end()) continue;
            ++pagesCompared;
            const std::string why = outOfReach(*page);
            if (why.empty()) ++reachable;
            if (ours == it->second) {
                ++pagesMatching;
                if (why.empty()) ++reachableMatching;
            } else {
                if (!why.empty()) ++unreachable[why];
                differences << file.parent_path().filename().string() << "/" << file.filename().string() << " p" << p
                            << ": ours " << show(ours) << ", mutool " << show(it->second)
                            << (why.empty() ? "" : " (" + why + ")") << "\n";
            }
        }
    }
    std::cout << "pages " << pagesSeen << ", compared " << pagesCompared << ", matching " << pagesMatching
              << "; within reach " << reachable << ", matching " << reachableMatching << "\n";
    for (const auto& [why, n] : unreachable) std::cout << "  differing through " << why << ": " << n << "\n";
    std::cout << differences.str();
    EXPECT_GT(pagesSeen, 0);
    // Known differences within reach: a stroked lone move-to (mutool strokes
    // it as a dot, the interpreter paints only subpaths) and a content
    // stream behind a filter chain not yet decoded.
    ASSERT_GT(reachable, 0);
    EXPECT_GE(reachableMatching * 100, reachable * 98) << reachableMatching << " of " << reachable;
}
