// Content streams added to a page's /Contents: an array takes a reference
// at a position, first or last; a single stream becomes a new indirect
// array first, the new stream before the old one when it goes first or at
// any position, after it otherwise; the page then refers to the array and
// draws both streams.

#include "MemoryStream.h"
#include "MiniPdf.h"
#include "OpenDocument.h"
#include "PDArray.h"
#include "PDBaseDoc.h"
#include "PDContents.h"
#include "PDDictionary.h"
#include "PDInteger.h"
#include "PDPage.h"
#include "PDStream.h"
#include "PageText.h"
#include "PeerLine.h"
#include "RecordingDevice.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace orivant::test;

namespace {

// A new stream object of the document (a fill of the given gray).
TqzPDBaseObject* NewStream(TqzPDDocument& ADoc, const std::string& AData) {
    TqzPDBaseDoc* base = ADoc.GetBaseDoc();
    auto dict = std::make_shared<TqzPDDictionary>(base);
    dict->Add("Length", std::make_unique<TqzPDInteger>(static_cast<int32_t>(AData.size())));
    const int32_t number = ADoc.GetLastObjectNumber() + 1;
    ADoc.SetLastObjectNumber(number);
    auto stream = std::make_unique<TqzPDStream>(MakeMemoryStream(AData), std::move(dict), number, 0);
    stream->SetParentDoc(base);
    stream->SetIsChanged(true);
    return base->AddToCollection(std::move(stream));
}

// The object numbers /Contents refers to, in order.
std::vector<uint32_t> ContentsNumbers(TqzPDPage& APage) {
    std::vector<uint32_t> out;
    TqzPDBaseObject* contents = APage.GetDict()->LookUp("Contents");
    if (auto* array = dynamic_cast<TqzPDArray*>(contents)) {
        for (int32_t i = 0; i < array->GetLength(); ++i)
            if (TqzPDBaseObject* ref = array->GetRefObj(i)) out.push_back(ref->GetObjNumber());
    } else if (TqzPDBaseObject* ref = APage.GetDict()->LookupRefObj("Contents")) {
        out.push_back(ref->GetObjNumber());
    }
    return out;
}

std::vector<uint32_t> StreamNumbers(const TqzPDContents& AContents) {
    std::vector<uint32_t> out;
    for (TqzPDBaseObject* s : AContents.GetStreams()) out.push_back(s->GetObjNumber());
    return out;
}

}  // namespace

TEST(PDContents, AddStreamToASingleStream) {
    const struct {
        bool first;
        int32_t at;
        bool newFirst;
    } cases[] = {{false, -1, false}, {true, -1, true}, {false, 0, true}, {false, 1, true}, {true, 5, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " " + std::to_string(c.at));
        TempDir dir;
        writeFile(dir / "one.pdf", onePagePdf("[0 0 100 100]", "<< >>", "0 0 10 10 re f"));
        auto doc = OpenDocument(dir / "one.pdf");
        TqzPDPage* page = doc->GetPage(1);
        ASSERT_NE(page, nullptr);
        TqzPDContents* contents = page->GetPDContents();
        ASSERT_NE(contents, nullptr);
        ASSERT_EQ(contents->GetStreamCount(), 1);
        TqzPDBaseObject* added = NewStream(*doc, "50 50 10 10 re f");
        const int32_t before = doc->GetLastObjectNumber();
        contents->AddStream(added, c.first, c.at);
        EXPECT_EQ(doc->GetLastObjectNumber(), before + 1) << "one new array object";
        const std::vector<uint32_t> want = c.newFirst ? std::vector<uint32_t>{added->GetObjNumber(), 4}
                                                       : std::vector<uint32_t>{4, added->GetObjNumber()};
        EXPECT_EQ(ContentsNumbers(*page), want);
        EXPECT_EQ(StreamNumbers(*contents), want);
        TqzPDBaseObject* ref = page->GetDict()->LookupRefObj("Contents");
        ASSERT_TRUE(ref && ref->IsIndirectRef());
        EXPECT_EQ(ref->GetObjNumber(), static_cast<uint32_t>(before + 1));
        // Both streams draw.
        TqzRecordingDevice device;
        RenderPage(*doc, 1, device, 72);
        EXPECT_EQ(device.Count("Fill"), 2);
    }
}

TEST(PDContents, AddStreamToAnArray) {
    TempDir dir;
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents [4 0 R 5 0 R] >>");
    pdf.addStream("<<", "0 0 10 10 re f");
    pdf.addStream("<<", "20 20 10 10 re f");
    writeFile(dir / "two.pdf", pdf.bytes());
    auto doc = OpenDocument(dir / "two.pdf");
    TqzPDPage* page = doc->GetPage(1);
    TqzPDContents* contents = page->GetPDContents();
    ASSERT_EQ(contents->GetStreamCount(), 2);
    TqzPDBaseObject* a = NewStream(*doc, "1 1 1 1 re f");
    TqzPDBaseObject* b = NewStream(*doc, "2 2 1 1 re f");
    TqzPDBaseObject* c = NewStream(*doc, "3 3 1 1 re f");
    TqzPDBaseObject* d = NewStream(*doc, "4 4 1 1 re f");
    const int32_t before = doc->GetLastObjectNumber();
    contents->AddStream(a, false, -1);  // last
    contents->AddStream(b, true, -1);   // first
    contents->AddStream(c, true, 2);    // a position wins over first
    contents->AddStream(d, false, 99);  // past the end: last
    EXPECT_EQ(doc->GetLastObjectNumber(), before) << "the array stays the one it was";
    const std::vector<uint32_t> want = {b->GetObjNumber(), 4, c->GetObjNumber(), 5, a->GetObjNumber(),
                                        d->GetObjNumber()};
    EXPECT_EQ(ContentsNumbers(*page), want);
    EXPECT_EQ(StreamNumbers(*contents), want);
    // Not a stream, or a direct one: nothing.
    TqzPDDictionary notAStream;
    contents->AddStream(&notAStream, false, -1);
    contents->AddStream(nullptr, true, 0);
    EXPECT_EQ(ContentsNumbers(*page), want);
    TqzRecordingDevice device;
    RenderPage(*doc, 1, device, 72);
    EXPECT_EQ(device.Count("Fill"), 6);
}

// The streams of a /Contents array are one content stream: a page split
// inside a TJ array, a string, an inline image's dictionary or between
// operands and their operator draws and reads as the page written whole
// (pdftoppm and mutool both show it). A join runs on inside a string, an
// array, a dictionary and a comment, as both peers read them.
TEST(PDContents, StreamsOfAnArrayRunOnAcrossTheirJoins) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    ORIVANT_REQUIRE_TOOL("mutool");
    const std::string image = "BI /W 4 /H 4 /BPC 8 /CS /G ID " + std::string("\x00\x40\x80\xff", 4) +
                              std::string("\x00\x40\x80\xff", 4) + std::string("\x00\x40\x80\xff", 4) +
                              std::string("\x00\x40\x80\xff", 4) + " EI";
    struct Case {
        const char* name;
        std::vector<std::string> parts;
        const char* text;  // what the page reads
    };
    const std::vector<Case> cases{
        {"inside a TJ array", {"BT /F 24 Tf 10 40 Td [(Hel) -100", "(lo)] TJ ET"}, "Hello"},
        {"inside a string", {"BT /F 24 Tf 10 40 Td (Hel", "lo) Tj ET"}, "Hel"},
        {"inside a hex string", {"BT /F 24 Tf 10 40 Td <48656C", "6C6F> Tj ET"}, "Hello"},
        {"between operands and their operator", {"BT /F 24 Tf 10 40 Td (Hello)", "Tj ET"}, "Hello"},
        {"at every operator", {"BT", "/F 24 Tf", "10 40 Td", "(Hello) Tj", "ET"}, "Hello"},
        {"inside a dash array", {"q 4 w [3", " 2] 0 d 10 10 m 190 10 l S Q BT /F 24 Tf 10 40 Td (Hello) Tj ET"},
         "Hello"},
        {"inside an inline image's dictionary",
         {"q 50 0 0 50 140 20 cm " + image.substr(0, 18), image.substr(18) + " Q BT /F 24 Tf 10 40 Td (Hi) Tj ET"},
         "Hi"},
        {"a comment runs on", {"BT /F 24 Tf 10 40 Td (Hi) Tj ET % note", "0 0 50 50 re f"}, "Hi"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MiniPdf pdf;
        pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
        pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        std::string refs;
        for (size_t i = 0; i < c.parts.size(); ++i) refs += std::to_string(5 + i) + " 0 R ";
        pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Resources << /Font << /F 4 0 R >> >> "
                "/Contents [" + refs + "] >>");
        pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
        for (const std::string& part : c.parts) pdf.addStream("<<", part);
        const std::filesystem::path file = dir / ("c" + std::to_string(&c - cases.data()) + ".pdf");
        writeFile(file, pdf.bytes());
        ExpectAtPeerLine(file, 1, 72, c.name);
        EXPECT_TRUE(Joined(RenderPageText(file, 1, false)).contains(c.text));
    }
}
