// The document information entries: text strings in their encodings, the
// date form, the producer swap at creation, the exact keys, what the
// setters store, and getters answering what was last set.

#include "../render/MiniPdf.h"
#include "PDBaseDoc.h"
#include "PDDictionary.h"
#include "PDDocInfo.h"
#include "PDDocument.h"
#include "PDString.h"
#include "PlatformStream.h"
#include "qzCommon.h"

#include <gtest/gtest.h>

using namespace orivant::test;

namespace {
// A one-page document whose trailer points at an information dictionary
// with the given entries (none: no /Info at all).
std::unique_ptr<TqzPDDocument> WithInfo(const std::string& entries, bool hasInfo = true) {
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>");
    pdf.add("<< " + entries + " >>");
    std::string bytes = pdf.bytes();
    if (hasInfo) bytes.replace(bytes.find("/Root 1 0 R"), 11, "/Root 1 0 R /Info 4 0 R");
    auto doc = std::make_unique<TqzPDDocument>();
    doc->LoadDocument(std::make_shared<TqzPlatformMemoryStream>(bytes));
    return doc;
}

TqzPDString* Entry(TqzPDDocInfo& info, const char* key) {
    return dynamic_cast<TqzPDString*>(info.GetInfoDict()->LookUp(key));
}
}  // namespace

TEST(PDDocInfo, TextStringsInTheirEncodings) {
    const struct {
        std::string entry;
        std::string utf8;
    } cases[] = {
        {"/Author <FEFF0041006E006E00E9>", "Ann\xC3\xA9"},                 // UTF-16 in hex
        {"/Author <feff00410042>", "AB"},                                  // lower-case digits
        {"/Author (\\376\\377\\000A\\000\\351)", "A\xC3\xA9"},             // UTF-16 as a literal
        {"/Author (Caf\\351 \\200)", "Caf\xC3\xA9 \xE2\x80\xA2"},          // PDFDocEncoding
        {"/Author <4361666529>", "Cafe)"},                                 // bytes in hex
        {"/Author (\\357\\273\\277Gr\\303\\274n)", "Gr\xC3\xBCn"},         // UTF-8 with its mark
        {"/Author 12", ""},                                                // not a string
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(WithInfo(c.entry)->GetDocInfo()->GetAuthor(), c.utf8) << c.entry;
}

TEST(PDDocInfo, EachEntryUnderItsKey) {
    auto doc = WithInfo("/Title (T) /Author (A) /Subject (S) /Keywords (K) /Creator (C) /Producer (P)");
    TqzPDDocInfo& info = *doc->GetDocInfo();
    EXPECT_EQ(info.GetTitle(), "T");
    EXPECT_EQ(info.GetAuthor(), "A");
    EXPECT_EQ(info.GetSubject(), "S");
    EXPECT_EQ(info.GetKeyword(), "K");
    EXPECT_EQ(info.GetCreator(), "C");
    EXPECT_EQ(info.GetProducer(), "P");
    std::string v = "unchanged";
    info.GetInfo("keywords", v);  // keys are exact
    EXPECT_EQ(v, "unchanged");
    info.GetInfo("Keywords", v);
    EXPECT_EQ(v, "K");
    info.SetDocInfo("title", "41");  // no such key: nothing stored
    EXPECT_EQ(Entry(info, "Title")->GetString(), "T");
}

TEST(PDDocInfo, DatesReadAsDayMonthYearAndTime) {
    const struct {
        std::string entry;
        std::string text;
    } cases[] = {
        {"/CreationDate (D:20261209140503)", "9/12/2026/ 14:5:3"},
        {"/CreationDate (D:20261209000000+01'00')", "9/12/2026/ 0:0:0"},
        {"/CreationDate <443A3230323631323039313430353033>", "9/12/2026/ 14:5:3"},  // in hex
        {"/CreationDate (yesterday)", "0/0/0/ 0:0:0"},
    };
    for (const auto& c : cases) EXPECT_EQ(WithInfo(c.entry)->GetDocInfo()->GetCreateDate(), c.text) << c.entry;
    EXPECT_EQ(WithInfo("/ModDate (D:2026010203)")->GetDocInfo()->GetModeDate(), "2/1/2026/ 3:0:0");
}

TEST(PDDocInfo, ProducerIsOursInTheFileAndTheirsWhenRead) {
    auto doc = WithInfo("/Producer (Their Tool 1.0)");
    TqzPDDocInfo& info = *doc->GetDocInfo();
    EXPECT_EQ(info.GetProducer(), "Their Tool 1.0");
    ASSERT_NE(Entry(info, "Producer"), nullptr);
    EXPECT_EQ(Entry(info, "Producer")->GetString(), TqzPDDocInfo::kProducer);
    EXPECT_FALSE(Entry(info, "Producer")->IsHexString());

    // A file without /Info gets a dictionary with the base document's
    // producer, which is then replaced by ours.
    auto bare = WithInfo("", false);
    TqzPDDocInfo& made = *bare->GetDocInfo();
    EXPECT_EQ(made.GetProducer(), TqzPDBaseDoc::kProducer);
    EXPECT_EQ(Entry(made, "Producer")->GetString(), TqzPDDocInfo::kProducer);
    EXPECT_EQ(bare->GetBaseDoc()->GetTrailer()->LookUp("Info"), made.GetInfoDict());
}

TEST(PDDocInfo, SettersStoreHexAndGettersAnswerIt) {
    auto doc = WithInfo("/Title (Old)");
    TqzPDDocInfo& info = *doc->GetDocInfo();
    EXPECT_EQ(info.GetTitle(), "Old");
    info.SetTitle("FEFF004E0065007700E9");
    EXPECT_EQ(info.GetTitle(), "New\xC3\xA9");  // not the value read before
    ASSERT_NE(Entry(info, "Title"), nullptr);
    EXPECT_TRUE(Entry(info, "Title")->IsHexString());
    EXPECT_EQ(Entry(info, "Title")->GetString(), "FEFF004E0065007700E9");
    // A fresh reader of the same dictionary sees the new text.
    EXPECT_EQ(TqzPDDocInfo(doc.get(), doc->GetCatalog()).GetTitle(), "New\xC3\xA9");

    // Text that is not hex digits is stored as the hex of its bytes, never
    // as broken hex.
    const struct {
        std::string given;
        std::string stored;
    } cases[] = {
        {"D:20261209", "443A3230323631323039"}, {"ABC", "414243"}, {"0G", "3047"}, {"ab12", "ab12"}, {"", ""}};
    for (const auto& c : cases) {
        info.SetSubject(c.given);
        EXPECT_EQ(Entry(info, "Subject")->GetString(), c.stored) << c.given;
    }
    info.SetDocInfo("ModDate", StrToHexText("D:20260101120000"));
    EXPECT_EQ(TqzPDDocInfo(doc.get(), doc->GetCatalog()).GetModeDate(), "1/1/2026/ 12:0:0");
    // Only one entry per key, however often it is set.
    int titles = 0;
    for (int32_t i = 0; i < info.GetInfoDict()->GetLength(); ++i) titles += info.GetInfoDict()->GetKey(i) == "Subject";
    EXPECT_EQ(titles, 1);
}

// Every getter, read before and after its setter, twice over: it answers
// what was set last, from a file that had the entry and from one that had
// none.
TEST(PDDocInfo, GettersAnswerWhatWasLastSet) {
    using Get = const std::string& (TqzPDDocInfo::*)();
    using Set = void (TqzPDDocInfo::*)(std::string_view);
    const struct {
        const char* key;
        Get get;
        Set set;
        std::string first, second;  // as given to the setter
        std::string read1, read2;   // as the getter answers
    } cases[] = {
        {"Title", &TqzPDDocInfo::GetTitle, &TqzPDDocInfo::SetTitle, StrToHexText("A"), StrToHexText("B"), "A", "B"},
        {"Author", &TqzPDDocInfo::GetAuthor, &TqzPDDocInfo::SetAuthor, "FEFF0041", "FEFF00E9", "A", "\xC3\xA9"},
        {"Subject", &TqzPDDocInfo::GetSubject, &TqzPDDocInfo::SetSubject, StrToHexText("s1"), StrToHexText("s2"), "s1", "s2"},
        {"Keywords", &TqzPDDocInfo::GetKeyword, &TqzPDDocInfo::SetKeyword, StrToHexText("k1"), StrToHexText("k2"), "k1", "k2"},
        {"Creator", &TqzPDDocInfo::GetCreator, &TqzPDDocInfo::SetCreator, StrToHexText("c1"), StrToHexText("c2"), "c1", "c2"},
        {"Producer", &TqzPDDocInfo::GetProducer, &TqzPDDocInfo::SetProducer, "p1", "p2", "p1", "p2"},
        {"CreationDate", &TqzPDDocInfo::GetCreateDate, &TqzPDDocInfo::SetCreateDate,
         StrToHexText("D:20261209140503"), StrToHexText("D:20270101000000"), "9/12/2026/ 14:5:3", "1/1/2027/ 0:0:0"},
        {"ModDate", &TqzPDDocInfo::GetModeDate, &TqzPDDocInfo::SetModeDate, StrToHexText("D:20200202020202"),
         StrToHexText("D:20210303030303"), "2/2/2020/ 2:2:2", "3/3/2021/ 3:3:3"},
    };
    for (const bool had : {true, false}) {
        auto doc = WithInfo(had ? "/Title (Was) /Author (Was) /Subject (Was) /Keywords (Was) /Creator (Was) "
                                  "/CreationDate (D:19990101000000) /ModDate (D:19990101000000)"
                                : "");
        TqzPDDocInfo& info = *doc->GetDocInfo();
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.key) + (had ? " over an entry" : " new"));
            (info.*c.get)();
            (info.*c.set)(c.first);
            EXPECT_EQ((info.*c.get)(), c.read1);
            (info.*c.set)(c.second);
            EXPECT_EQ((info.*c.get)(), c.read2);
            std::string byKey;
            info.GetInfo(c.key, byKey);
            EXPECT_EQ(byKey, c.read2);
        }
    }
}

TEST(PDDocInfo, BrokenInformationDoesNotStopTheLoad) {
    // /Info that is no dictionary, a missing object, or an object whose
    // body is cut off: the pages open all the same.
    for (const char* info : {"(just a string)", "[1 2 3]", "<< /Title (cut", "null"}) {
        MiniPdf pdf;
        pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
        pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>");
        pdf.add(info);
        std::string bytes = pdf.bytes();
        bytes.replace(bytes.find("/Root 1 0 R"), 11, "/Root 1 0 R /Info 4 0 R");
        TqzPDDocument broken;
        ASSERT_NO_THROW(broken.LoadDocument(std::make_shared<TqzPlatformMemoryStream>(bytes))) << info;
        EXPECT_EQ(broken.PageCount(), 1) << info;
        if (TqzPDDocInfo* di = broken.GetDocInfo()) di->GetTitle();
    }
}
