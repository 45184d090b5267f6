// The catalog and the document facade's own decisions: header version,
// page layout and mode, metadata, the default-appearance font (numbers read
// without the locale, colours from 0..1 components), XFA packets each on
// their own, a new outline root, the permission mask, and the failures of
// loading.

#include "../render/MiniPdf.h"
#include "PDBaseDoc.h"
#include "PDBaseExceptions.h"
#include "PDCatalog.h"
#include "PDDAFont.h"
#include "PDDictionary.h"
#include "PDDocument.h"
#include "PDIndirectRef.h"
#include "PDName.h"
#include "PlatformStream.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <clocale>

using namespace orivant::test;

namespace {

std::string WithHeader(const std::string& header, const std::string& catalogExtra = "",
                       const std::vector<std::string>& more = {}) {
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>");
    for (const auto& o : more) pdf.add(o);
    std::string bytes = pdf.bytes();
    // Same length as "%PDF-1.4", so the offsets stay right.
    return header + bytes.substr(8);
}

std::unique_ptr<TqzPDDocument> FromBytes(const std::string& bytes) {
    auto doc = std::make_unique<TqzPDDocument>();
    doc->LoadDocument(std::make_shared<TqzPlatformMemoryStream>(bytes));
    return doc;
}

}  // namespace

TEST(PDCatalog, HeaderVersion) {
    const struct {
        std::string header;
        TqzPDVersion version;
    } cases[] = {
        {"%PDF-1.7", TqzPDVersion::v17}, {"%PDF-1.0", TqzPDVersion::v10}, {"%PDF-1.4", TqzPDVersion::v14},
        {"%PDF-1.9", TqzPDVersion::v10},  // not a version we know: unchanged
        {"%PDF-2.0", TqzPDVersion::v10},
    };
    for (const auto& c : cases) EXPECT_EQ(FromBytes(WithHeader(c.header))->GetVersion(), c.version) << c.header;
    // A later load keeps the version an unknown header leaves alone.
    TqzPDDocument doc;
    doc.LoadDocument(std::make_shared<TqzPlatformMemoryStream>(WithHeader("%PDF-1.6")));
    doc.LoadDocument(std::make_shared<TqzPlatformMemoryStream>(WithHeader("%PDF-1.x")));
    EXPECT_EQ(doc.GetVersion(), TqzPDVersion::v16);
}

// Bytes before the header (a mail gateway's line, a course player's junk)
// are allowed within the first 1,024; the version is still the header's.
TEST(PDCatalog, HeaderVersionAfterLeadingBytes) {
    const std::string lines = "Received: by a gateway\r\nX-Note: (kept) [as is]\r\n";
    EXPECT_EQ(FromBytes(lines + WithHeader("%PDF-1.6"))->GetVersion(), TqzPDVersion::v16);
    EXPECT_EQ(FromBytes(std::string(500, ' ') + WithHeader("%PDF-1.3"))->GetVersion(), TqzPDVersion::v13);
}

TEST(PDCatalog, LayoutAndMode) {
    const struct {
        std::string entry;
        TqzPDLayoutMode layout;
        TqzPDPageMode mode;
    } cases[] = {
        {"/PageLayout /OneColumn /PageMode /UseThumbs", TqzPDLayoutMode::lmOneColumn, TqzPDPageMode::pmUseThumbs},
        {"/PageLayout /TwoPageRight /PageMode /UseOutlines", TqzPDLayoutMode::lmTwoPageRight,
         TqzPDPageMode::pmUseBookmarks},
        {"/PageLayout /Foo /PageMode (UseOC)", TqzPDLayoutMode::lmNone, TqzPDPageMode::pmNone},
        {"", TqzPDLayoutMode::lmNone, TqzPDPageMode::pmNone},
    };
    for (const auto& c : cases) {
        auto doc = FromBytes(WithHeader("%PDF-1.4", c.entry));
        EXPECT_EQ(doc->GetLayoutMode(), c.layout) << c.entry;
        EXPECT_EQ(doc->GetPageMode(), c.mode) << c.entry;
    }
    auto doc = FromBytes(WithHeader("%PDF-1.4"));
    doc->SetPageMode(TqzPDPageMode::pmUseThumbs);
    doc->SetLayoutMode(TqzPDLayoutMode::lmTwoColumnLeft);
    auto* root = doc->GetBaseDoc()->GetDocRoot();
    EXPECT_TRUE(root->LookUp("PageMode")->IsName("UseThumbs"));
    EXPECT_TRUE(root->LookUp("PageLayout")->IsName("TwoColumnLeft"));
    EXPECT_EQ(doc->GetPageMode(), TqzPDPageMode::pmUseThumbs);
}

TEST(PDCatalog, Metadata) {
    const std::string xmp = "<?xpacket begin=''?><x:xmpmeta/>";
    auto doc = FromBytes(WithHeader("%PDF-1.4", "/Metadata 4 0 R",
                                    {"<< /Type /Metadata /Subtype /XML /Length " + std::to_string(xmp.size()) +
                                     " >>\nstream\n" + xmp + "\nendstream"}));
    EXPECT_EQ(doc->GetXMPMetadata(), xmp);
    auto none = FromBytes(WithHeader("%PDF-1.4"));
    EXPECT_EQ(none->GetXMPMetadata(), "");
    const int32_t last = none->GetLastObjectNumber();
    none->SetXMPMetadata("<new/>");
    EXPECT_EQ(none->GetXMPMetadata(), "<new/>");
    TqzPDBaseObject* ref = none->GetBaseDoc()->GetDocRoot()->LookupRefObj("Metadata");
    ASSERT_TRUE(ref && ref->IsIndirectRef());
    EXPECT_EQ(ref->GetObjNumber(), static_cast<uint32_t>(last + 1));
    EXPECT_TRUE(none->GetBaseDoc()->GetObject(ref->GetObjNumber())->IsStream());
}

// The /DA font: the size read the same under a comma locale, 0 giving 8,
// the colour from rg components as bytes (red in the low byte), the name
// and style from the resource's base font.
TEST(PDCatalog, DefaultAppearanceFont) {
    MiniPdf pdf;
    TqzPDDictionary fonts;
    auto helv = std::make_unique<TqzPDDictionary>();
    helv->Add("BaseFont", std::make_unique<TqzPDName>("Helvetica-BoldOblique"));
    fonts.Add("Helv", std::move(helv));
    const struct {
        std::string da;
        std::string name;
        int size;
        uint32_t color;
        uint8_t style;
    } cases[] = {
        {"/Helv 0 Tf 0 g", "Helvetica", 8, 0, fsBold},
        {"/Helv 10.6 Tf 1 0 0 rg", "Helvetica", 11, 0x0000FF, fsBold},
        {"/Arial,Italic 9 Tf 0 0.5 1 rg", "Arial", 9, 0xFF8000, fsItalic},
        {"/Cour 12.4 Tf 0.2 0.4 0.6 rg", "Cour", 12, 0x996633, 0},
        {"/F1 x Tf", "F1", 8, 0, 0},
        {"", "", 8, 0, 0},
    };
    for (const char* locale : {"C", "de_DE.UTF-8"}) {
        const std::string saved = std::setlocale(LC_ALL, nullptr);
        std::setlocale(LC_ALL, locale);
        for (const auto& c : cases) {
            const TqzFont f = ParseDAFont(c.da, &fonts);
            EXPECT_EQ(f.GetSize(), c.size) << c.da << " " << locale;
            EXPECT_EQ(f.GetColor(), c.color) << c.da;
            if (!c.name.empty()) {
                EXPECT_EQ(f.GetName(), c.name) << c.da;
            }
            EXPECT_EQ(f.GetStyle() & (fsBold | fsItalic), c.style) << c.da;
        }
        std::setlocale(LC_ALL, saved.c_str());
    }
}

// Each XFA packet is read on its own, with nothing of another packet in it.
TEST(PDCatalog, XFAPackets) {
    const std::string pre = "<xdp:xdp xmlns:xdp=\"http://ns.adobe.com/xdp/\">";
    const std::string tpl = "<template/>";
    const std::string data = "<xfa:datasets/>";
    auto stream = [](const std::string& s) {
        return "<< /Length " + std::to_string(s.size()) + " >>\nstream\n" + s + "\nendstream";
    };
    auto doc = FromBytes(WithHeader(
        "%PDF-1.4", "/AcroForm << /Fields [] /XFA [(preamble) 4 0 R (template) 5 0 R (datasets) 6 0 R] >>",
        {stream(pre), stream(tpl), stream(data)}));
    const auto packets = doc->GetCatalog()->GetXFAPackets();
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_EQ(packets[0], (std::pair<std::string, std::string>{"preamble", pre}));
    EXPECT_EQ(packets[1], (std::pair<std::string, std::string>{"template", tpl}));
    EXPECT_EQ(packets[2], (std::pair<std::string, std::string>{"datasets", data}));
    doc->GetCatalog()->RemoveXFA();
    EXPECT_TRUE(doc->GetCatalog()->GetXFAPackets().empty());
    auto single = FromBytes(WithHeader("%PDF-1.4", "/AcroForm << /XFA 4 0 R >>", {stream(pre)}));
    EXPECT_TRUE(single->GetCatalog()->GetXFAPackets().empty());
}

// A new outline root: the item names its outline dictionary as /Parent;
// a document that has outlines gets nothing new.
TEST(PDCatalog, OutlineRoot) {
    auto doc = FromBytes(WithHeader("%PDF-1.4"));
    TqzPDDictionary* item = doc->GetCatalog()->CreateOutlineRoot("Chapter", true, false);
    ASSERT_NE(item, nullptr);
    TqzPDBaseObject* outlines = doc->GetBaseDoc()->GetDocRoot()->LookUp("Outlines");
    ASSERT_TRUE(outlines && outlines->IsDict());
    auto* o = static_cast<TqzPDDictionary*>(outlines);
    EXPECT_EQ(o->LookupRefObj("First")->GetObjNumber(), item->GetObjNumber());
    EXPECT_EQ(o->LookupRefObj("Last")->GetObjNumber(), item->GetObjNumber());
    ASSERT_NE(item->LookupRefObj("Parent"), nullptr);
    EXPECT_EQ(item->LookupRefObj("Parent")->GetObjNumber(), o->GetObjNumber());
    const int32_t last = doc->GetLastObjectNumber();
    EXPECT_EQ(doc->GetCatalog()->CreateOutlineRoot("Again", false, true), item);
    EXPECT_EQ(doc->GetLastObjectNumber(), last);
}

TEST(PDCatalog, PermissionMask) {
    const struct {
        TqzPDPermissions p;
        uint8_t mask;
    } cases[] = {
        {[] { TqzPDPermissions p; p.Print = true; return p; }(), 0x04},
        {[] { TqzPDPermissions p; p.PrintHighQuality = true; p.CopyText = true; return p; }(), 0x81},
        {[] { TqzPDPermissions p; p.ModifyContents = p.ModifyTextAnnots = p.FillForms = true; return p; }(), 0x1A},
        {[] { TqzPDPermissions p; p.AssmbleDoc = p.PrintToDigitalCopy = true; p.Enable = true; return p; }(), 0x60},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PermissionsToFlags(c.p), c.mask);
        const TqzPDPermissions back = FlagsToPermissions(c.mask);
        EXPECT_EQ(PermissionsToFlags(back), c.mask);
        EXPECT_EQ(back.Level, TqzPDFEncryptionLevel::elRC4_40Bit);
        EXPECT_FALSE(back.Enable);
    }
    // Authorize with Enable keeps the settings for the next save.
    TqzPDDocument doc;
    TqzPDPermissions wanted;
    wanted.Enable = true;
    wanted.Print = true;
    wanted.UserPassword = "u";
    wanted.Level = TqzPDFEncryptionLevel::elRC4_128Bit;
    const TqzPDPermissions returned = doc.Authorize(wanted, "pw");
    EXPECT_FALSE(returned.Print);
    EXPECT_EQ(doc.GetPassword(), "pw");
    ASSERT_NE(doc.GetUserEncryptionSettings(), nullptr);
    EXPECT_EQ(doc.GetUserEncryptionSettings()->GetUserPermissions().ToByte(), 0x04);
    EXPECT_EQ(doc.GetUserEncryptionSettings()->GetLevel(), TqzPDFEncryptionLevel::elRC4_128Bit);
}

// A load into a document that held another file starts from nothing of
// that file: permissions, encryption and file name are the new file's.
TEST(PDCatalog, ReloadForgetsThePreviousFile) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    TempDir dir;
    writeFile(dir / "plain.pdf", WithHeader("%PDF-1.5"));
    const auto encrypt = [&](const char* AName, std::vector<std::string> AOptions) {
        std::vector<std::string> q = {"qpdf", "--encrypt", "", "owner", "128", "--use-aes=y"};
        q.insert(q.end(), AOptions.begin(), AOptions.end());
        q.insert(q.end(), {"--", (dir / "plain.pdf").string(), (dir / AName).string()});
        ASSERT_EQ(run(q).exitCode, 0);
    };
    encrypt("open.pdf", {});
    encrypt("shut.pdf", {"--print=none", "--extract=n", "--modify=none"});
    TqzPDDocument fresh;
    fresh.LoadDocument(dir / "shut.pdf");
    const TqzPDPermissions alone = fresh.GetPermissions();
    EXPECT_FALSE(alone.Print);
    EXPECT_FALSE(alone.CopyText);
    EXPECT_FALSE(alone.ModifyContents);

    TqzPDDocument doc;
    doc.LoadDocument(dir / "open.pdf");
    EXPECT_TRUE(doc.GetPermissions().Print);
    EXPECT_TRUE(doc.GetPermission().CopyText);
    doc.LoadDocument(dir / "shut.pdf");
    EXPECT_EQ(PermissionsToFlags(doc.GetPermissions()), PermissionsToFlags(alone));
    EXPECT_EQ(PermissionsToFlags(doc.GetPermission()), PermissionsToFlags(alone));
    // An unencrypted file after an encrypted one.
    doc.LoadDocument(dir / "plain.pdf");
    EXPECT_FALSE(doc.IsEncrypted());
    EXPECT_EQ(PermissionsToFlags(doc.GetPermission()), 0);
    // A file read from memory has no name; the last file's is not its.
    doc.LoadDocument(std::make_shared<TqzPlatformMemoryStream>(WithHeader("%PDF-1.5")));
    EXPECT_EQ(doc.GetFileName(), std::filesystem::path());
    // A failed load leaves no encryption of the file before it behind.
    doc.LoadDocument(dir / "open.pdf");
    EXPECT_TRUE(doc.IsEncrypted());
    EXPECT_ANY_THROW(doc.LoadDocument(std::make_shared<TqzPlatformMemoryStream>(std::string("%PDF-1.4\nnothing"))));
    EXPECT_FALSE(doc.IsEncrypted());
}

TEST(PDCatalog, LoadFailures) {
    TempDir dir;
    TqzPDDocument doc;
    EXPECT_THROW(doc.LoadDocument(dir / "missing.pdf"), ExFileNotFound);
    std::filesystem::create_directories(dir / "folder.pdf");
    EXPECT_THROW(doc.LoadDocument(dir / "folder.pdf"), EVarnello);
    // No /Pages in the catalog.
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog >>");
    writeFile(dir / "nopages.pdf", pdf.bytes());
    EXPECT_THROW(doc.LoadDocument(dir / "nopages.pdf"), ExNoPageTreeObj);
    EXPECT_EQ(doc.GetCatalog(), nullptr);
    EXPECT_EQ(doc.PageCount(), 0);
    EXPECT_EQ(doc.GetPage(1), nullptr);
    // A document that loads after a failed one is whole; closing empties it.
    writeFile(dir / "ok.pdf", WithHeader("%PDF-1.5"));
    doc.LoadDocument(dir / "ok.pdf");
    EXPECT_EQ(doc.PageCount(), 1);
    EXPECT_EQ(doc.GetFileName(), dir / "ok.pdf");
    EXPECT_EQ(doc.GetCMapPath(), u".\\CMAPS\\");
    doc.CloseDocument();
    EXPECT_EQ(doc.PageCount(), 0);
    EXPECT_EQ(doc.GetBaseDoc(), nullptr);
}
