// Custom XMP properties through the extended component: where the packet
// editor puts a property, that values are escaped and names checked, that
// the stored packet parses with xmllint and exiftool reads the properties
// back from a saved file, and that metadata which is not XML is refused.

#include "TestSupport.h"
#include "ViewerFixtures.h"
#include "qzExPDFDoc.h"
#include "qzXMPPacket.h"

#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>

using namespace orivant::test;
namespace fs = std::filesystem;

namespace {

// The search resumes one character after a hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
size_t Count(const std::string& AText, const std::string& AWhat) {
    size_t n = 0;
    for (size_t at = AText.find(AWhat); at != std::string::npos; at = AText.find(AWhat, at + 1)) ++n;
    return n;
}

// The exiftool lines "Name : value" of the file's XMP.
std::string ExifXmp(const fs::path& AFile) { return run({"exiftool", "-xmp:all", "-s", AFile.string()}).out; }

}  // namespace

TEST(XMPPacket, FirstPropertyGoesIntoANewDescriptionAfterTheRdfStartTag) {
    const std::string packet = InsertXMPProperty(XMPBuiltInPacket(), TqzCustomInfoSchema::scDublinCore, "source", "x");
    const std::string expected =
        "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>\r\n"
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'>\r\n"
        "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'\r\n"
        "xmlns:iX='http://ns.adobe.com/iX/1.0/'>\r\n\r\n"
        "<rdf:Description about=''\r\n"
        "xmlns:dc='http://purl.org/dc/elements/1.1/'>\r\n"
        "<dc:source>x</dc:source>\r\n"
        "</rdf:Description>\r\n\r\n"
        "</rdf:RDF>\r\n</x:xmpmeta>\r\n<?xpacket end='w'?>\r\n";
    // Compared byte for byte, so the CR LF line ends, the single quotes and the blank lines around
    // the new block are part of what the packet editor promises.
    EXPECT_EQ(packet, expected);
}

TEST(XMPPacket, PropertiesJoinTheirSchemaAsElementOrAttribute) {
    // A second property of a schema goes in front of the first element of
    // its prefix; a schema known only by attributes gets an attribute.
    std::string packet = InsertXMPProperty(XMPBuiltInPacket(), TqzCustomInfoSchema::scAdobePDF, "First", "1");
    packet = InsertXMPProperty(packet, TqzCustomInfoSchema::scAdobePDF, "Second", "2");
    // Second stands before First because the new element is put in front of the one already there,
    // so elements of a schema end up in reverse order of insertion.
    EXPECT_NE(packet.find("<pdf:Second>2</pdf:Second>\r\n<pdf:First>1</pdf:First>"), std::string::npos) << packet;
    // One start tag shows that the second call reused the block made by the first instead of
    // opening another for the same schema.
    EXPECT_EQ(Count(packet, "<rdf:Description"), 1u);

    const std::string attributes =
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
        "<rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmp:CreatorTool='t'/>"
        "</rdf:RDF></x:xmpmeta>";
    // The xmp prefix appears here on an attribute of a self-closed element, so there is no xmp
    // element to go in front of. The value then lands between single quotes, where a bare
    // apostrophe would end the attribute early.
    const std::string withAttr = InsertXMPProperty(attributes, TqzCustomInfoSchema::scBasic, "Label", "a'b");
    EXPECT_NE(withAttr.find("xmp:Label='a&apos;b' xmp:CreatorTool='t'"), std::string::npos) << withAttr;
    EXPECT_TRUE(IsWellFormedXML(withAttr));
}

TEST(XMPPacket, ValuesAreEscapedAndTheByteCountFollows) {
    const std::string header = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d' bytes='0'?>\r\n";
    std::string start = XMPBuiltInPacket();
    // Swaps the first line of the built-in packet, its CR LF included (hence the + 2), for a
    // header that carries a bytes count.
    start.replace(0, start.find("\r\n") + 2, header);
    const std::string packet =
        InsertXMPProperty(start, TqzCustomInfoSchema::scRightsManagement, "Owner", "<&>\"' and ]]>");
    // The closing ]]> is in the value because XML forbids that sequence in character data, so its
    // > has to be escaped as well.
    EXPECT_NE(packet.find("<xmpRights:Owner>&lt;&amp;&gt;&quot;&apos; and ]]&gt;</xmpRights:Owner>"),
              std::string::npos)
        << packet;
    EXPECT_TRUE(IsWellFormedXML(packet));
    // The count is the packet's length just before the digits were
    // replaced: "0" became the digits of that length.
    const size_t from = packet.find("bytes='") + 7, to = packet.find('\'', from);
    const std::string digits = packet.substr(from, to - from);
    // A worked case: a packet of 998 characters with the single digit 0 gets "998" written in,
    // which makes it 1000 long, and 1000 - 3 + 1 gives 998 again. The count is therefore smaller
    // than the final length whenever it has more than one digit.
    EXPECT_EQ(std::stoul(digits), packet.size() - digits.size() + 1);
}

TEST(XMPPacket, BadNamesAndBadPacketsAreRefusedUnchanged) {
    // A bad name raises std::invalid_argument, while a bad packet below raises EPDFException, so a
    // caller can tell the two apart. "x:y" is refused although XML itself allows a colon in a
    // name: the schema already supplies the prefix.
    for (const char* name : {"", "a b", "1st", "x:y", "<b>", "a/b", "a\"b"})
        EXPECT_THROW(InsertXMPProperty(XMPBuiltInPacket(), TqzCustomInfoSchema::scBasic, name, "v"),
                     std::invalid_argument)
            << name;
    // In order: nothing at all, plain text, an rdf:RDF closed by the wrong end tag, and two root
    // elements.
    for (const char* packet : {"", "not xml at all", "<x:xmpmeta><rdf:RDF></x:xmpmeta>", "<a/><b/>"})
        EXPECT_THROW(InsertXMPProperty(packet, TqzCustomInfoSchema::scBasic, "Name", "v"), EPDFException) << packet;
    // The same attribute twice would not be XML any more.
    const std::string attributes =
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
        "<rdf:Description rdf:about='' xmlns:pdf='http://ns.adobe.com/pdf/1.3/' pdf:Producer='p'/>"
        "</rdf:RDF></x:xmpmeta>";
    // pdf is known here by an attribute alone, so the new property would become an attribute too
    // and repeat pdf:Producer on the same element.
    EXPECT_THROW(InsertXMPProperty(attributes, TqzCustomInfoSchema::scAdobePDF, "Producer", "q"), EPDFException);
    // Non-ASCII names are XML names too.
    EXPECT_NO_THROW(InsertXMPProperty(XMPBuiltInPacket(), TqzCustomInfoSchema::scBasic, "Gr\xC3\xBC\xC3\x9F" "e", "v"));
}

TEST(XMPPacket, APacketWithoutTheIXDeclarationGetsTheBlockInsideRdf) {
    // As most writers store it: double quotes, no iX namespace, a header
    // before the document element.
    const std::string packet =
        "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
        "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
        "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" dc:format=\"application/pdf\"/>\n"
        "</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
    const std::string out = InsertXMPProperty(packet, TqzCustomInfoSchema::scPagedText, "NPages", "3");
    EXPECT_TRUE(IsWellFormedXML(out)) << out;
    EXPECT_LT(out.find("<rdf:RDF"), out.find("<xmpTPg:NPages>3</xmpTPg:NPages>"));
    // The packet declared no xmpTPg prefix, so the inserted block has to bring its own
    // declaration, or the element's prefix would be unbound.
    EXPECT_NE(out.find("xmlns:xmpTPg='http://ns.adobe.com/xap/1.0/t/pg/'"), std::string::npos);
}

class ExMetadata : public ::testing::Test {
protected:
    void SetUp() override {
        ORIVANT_REQUIRE_TOOL("qpdf");
        // One small page that carries no XMP, so whatever metadata a test finds later was put
        // there by the test.
        plain = MakePdf(dir, "plain", {{"", "BT /F1 12 Tf 72 700 Td (x) Tj ET"}});
        ASSERT_FALSE(plain.empty());
    }
    // The stored metadata stream of a saved file, as qpdf decodes it.
    static std::string SavedMetadata(const fs::path& AFile) {
        // Has qpdf print an object and takes the number out of "/Key N 0 R": "/Root 1 0 R" gives
        // "1". References of another generation than 0 don't match, and no match gives an empty
        // string. The number is copied out with str() because the match points into the local
        // text.
        const auto ref = [&](const std::string& AObject, const std::string& AKey) {
            const std::string text = run({"qpdf", "--show-object=" + AObject, AFile.string()}).out;
            std::smatch m;
            return std::regex_search(text, m, std::regex("/" + AKey + " ([0-9]+) 0 R")) ? m[1].str() : std::string();
        };
        // Follows the trailer to the catalog and the catalog to its Metadata stream; a missing
        // link at either step ends in an empty result.
        const std::string root = ref("trailer", "Root");
        const std::string meta = root.empty() ? root : ref(root, "Metadata");
        if (meta.empty()) return {};
        return run({"qpdf", "--show-object=" + meta, "--filtered-stream-data", AFile.string()}).out;
    }
    TempDir dir;
    fs::path plain;
};

TEST_F(ExMetadata, TwoSchemasSurviveASaveAndPassXmllintAndExiftool) {
    ORIVANT_REQUIRE_TOOL("xmllint");
    ORIVANT_REQUIRE_TOOL("exiftool");
    const fs::path out = dir / "out.pdf";
    {
        // The document lives in this inner block, so it is destroyed before the outside tools open
        // the saved file.
        TqzExPDFDocument doc;
        ASSERT_TRUE(doc.LoadFromFile(plain));
        TqzCustomPDFInfo pdfInfo(TqzCustomInfoSchema::scAdobePDF);
        pdfInfo.Name = u"Keywords";
        pdfInfo.Value = u"<&>\" tricky";
        doc.AddCustomPDFInfo(pdfInfo);
        TqzCustomPDFInfo dcInfo(TqzCustomInfoSchema::scDublinCore);
        dcInfo.Name = u"source";
        // The accented letters have to turn from UTF-16 into UTF-8 on the way; the check below
        // looks for the bytes C3 A9.
        dcInfo.Value = u"R\u00E9sum\u00E9 & co";
        doc.AddCustomPDFInfo(dcInfo);
        // Goes back to the first schema after another was added, so the editor must find the right
        // block among two.
        TqzCustomPDFInfo second(TqzCustomInfoSchema::scAdobePDF);
        second.Name = u"Trapped";
        second.Value = u"False";
        doc.AddCustomPDFInfo(second);
        doc.SaveToFile(out, false, false);
    }
    const std::string xml = SavedMetadata(out);
    ASSERT_FALSE(xml.empty());
    const fs::path xmlFile = dir / "stored.xml";
    writeFile(xmlFile, xml);
    // With --noout xmllint prints no document, and its exit code tells whether the file parsed.
    const CommandResult lint = run({"xmllint", "--noout", xmlFile.string()});
    EXPECT_EQ(lint.exitCode, 0) << lint.err << xml;
    const std::string exif = ExifXmp(out);
    EXPECT_NE(exif.find("Keywords"), std::string::npos) << exif;
    // exiftool prints the value unescaped, so finding the raw characters shows that the escaping
    // is undone exactly once on reading.
    EXPECT_NE(exif.find(": <&>\" tricky"), std::string::npos) << exif;
    EXPECT_NE(exif.find(": R\xC3\xA9sum\xC3\xA9 & co"), std::string::npos) << exif;
    EXPECT_NE(exif.find("Trapped"), std::string::npos) << exif;
}

TEST_F(ExMetadata, ARealPacketKeepsWhatItHadAndGainsTheProperty) {
    ORIVANT_REQUIRE_FIXTURE(::orivant::test::corpusDir());
    ORIVANT_REQUIRE_TOOL("exiftool");
    for (const char* name : {"crazyones-pdfa.pdf", "output_with_metadata_pymupdf.pdf"}) {
        fs::path source;
        for (const fs::path& f : corpusFiles())
            if (f.filename() == name) source = f;
        // A name the corpus doesn't hold is passed over without a failure.
        if (source.empty()) continue;
        const fs::path out = dir / (std::string("real-") + name);
        {
            TqzExPDFDocument doc;
            ASSERT_TRUE(doc.LoadFromFile(source));
            TqzCustomPDFInfo info(TqzCustomInfoSchema::scPagedText);
            info.Name = u"NPages";
            info.Value = u"42";
            doc.AddCustomPDFInfo(info);
            // Checks the packet in memory before the save, which separates a fault of the editor
            // from one of the writer.
            EXPECT_TRUE(IsWellFormedXML(doc.GetXMLMetaData())) << name;
            doc.SaveToFile(out, false, false);
        }
        const std::string before = ExifXmp(source), after = ExifXmp(out);
        EXPECT_NE(after.find("NPages"), std::string::npos) << name << after;
        EXPECT_NE(after.find(": 42"), std::string::npos) << name << after;
        // Every line exiftool read before is still there.
        size_t start = 0;
        // Walks the lines by their newline: in "A : 1\nB : 2\n" the first ends at 5 and the next
        // starts at 6. The order of lines in the new output doesn't matter.
        for (size_t end; (end = before.find('\n', start)) != std::string::npos; start = end + 1) {
            const std::string line = before.substr(start, end - start);
            EXPECT_NE(after.find(line), std::string::npos) << name << ": lost " << line;
        }
    }
}

TEST_F(ExMetadata, MetadataThatIsNotXmlIsRefusedAndNothingChanges) {
    TqzExPDFDocument doc;
    TqzCustomPDFInfo info;
    info.Name = u"Producer";
    // No file is loaded yet, so both calls must raise, even the second, whose XML is well formed.
    EXPECT_THROW(doc.AddCustomPDFInfo(info), EPDFException);
    EXPECT_THROW(doc.SetXMLMetadata(u"<a/>"), EPDFException);
    ASSERT_TRUE(doc.LoadFromFile(plain));
    EXPECT_THROW(doc.SetXMLMetadata(u"<x:xmpmeta><unclosed>"), EPDFException);
    // The refused packet left nothing behind: the metadata is as empty as it was after loading.
    EXPECT_EQ(doc.GetXMLMetaData(), "");
    const std::u16string good = u"<x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
    doc.SetXMLMetadata(good);
    // The accepted packet comes back unchanged, with no header or padding added around it.
    EXPECT_EQ(doc.GetXMLMetaData(), "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>");
    // Nor to a packet without an rdf:RDF to put it in.
    EXPECT_THROW(doc.AddCustomPDFInfo(info), EPDFException);
    info.Name = u"bad name";
    // The packet still has no rdf:RDF, yet the error is the one for names, so a bad name takes
    // precedence over an unsuitable packet.
    EXPECT_THROW(doc.AddCustomPDFInfo(info), std::invalid_argument);
    EXPECT_EQ(doc.GetXMLMetaData(), "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>");
}
