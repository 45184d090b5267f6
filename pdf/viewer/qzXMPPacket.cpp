/*
 * Adds one property to an XMP packet by inserting text into a copy of it, so what surrounds the
 * insertion keeps its layout. libxml2 is used only to judge names and whole packets, never to
 * write them. InsertXMPProperty runs the sequence: check the name, parse the packet, choose one of
 * three places, refresh the byte count, parse again. The schema table supplies the prefix that is
 * searched for and the URI that is declared when the prefix is not found.
 */
#include "qzXMPPacket.h"

#include "qzPDFUtils.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <array>
#include <cctype>
#include <memory>
#include <stdexcept>

namespace {

constexpr std::string_view kRDFNamespace = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr std::string_view kIXNamespace = "http://ns.adobe.com/iX/1.0/";
constexpr std::string_view kCRLF = "\r\n";

struct SchemaNames {
    std::string_view Prefix, URI;
};
// Rows are found by the numeric value of TqzCustomInfoSchema, so their order must follow that
// enum.
constexpr std::array<SchemaNames, 6> kSchemas = {{
    {"pdf", "http://ns.adobe.com/pdf/1.3/"},
    {"xmp", "http://ns.adobe.com/xap/1.0/"},
    {"dc", "http://purl.org/dc/elements/1.1/"},
    {"xmpBJ", "http://ns.adobe.com/xap/1.0/bj/"},
    {"xmpRights", "http://ns.adobe.com/xap/1.0/rights/"},
    {"xmpTPg", "http://ns.adobe.com/xap/1.0/t/pg/"},
}};

const SchemaNames& Schema(TqzCustomInfoSchema ASchema) {
    // A negative value turns into a huge size_t, so the one range test below sends it to row 0 as
    // well.
    const auto i = static_cast<size_t>(ASchema);
    return kSchemas[i < kSchemas.size() ? i : 0];
}

// Escapes the value only; prefix and name must already be valid XML names.
std::string Element(std::string_view APrefix, std::string_view AName, std::string_view AValue) {
    std::string qname = std::string(APrefix) + ":" + std::string(AName);
    return "<" + qname + ">" + XMLEscape(AValue) + "</" + qname + ">";
}

// The digits of bytes='N' replaced by the packet's length in bytes as it
// stands just before the replacement.
void UpdateByteCount(std::string& APacket) {
    const size_t at = APacket.find("bytes='");
    if (at == std::string::npos) return;
    // 7 is the length of the searched text, so from is the first digit and an empty count is
    // filled in too.
    const size_t from = at + 7;
    const size_t to = APacket.find('\'', from);
    if (to == std::string::npos) return;
    APacket.replace(from, to - from, std::to_string(APacket.size()));
}

}  // namespace

// No schema prefix followed by a colon occurs in this packet, so the first property added to it
// goes into a new rdf:Description. The iX declaration ends the rdf:RDF start tag, the text
// InsertXMPProperty looks for first in that case.
std::string XMPBuiltInPacket() {
    std::string packet;
    for (const std::string& line :
         {std::string("<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>"),
          std::string("<x:xmpmeta xmlns:x='adobe:ns:meta/'>"),
          "<rdf:RDF xmlns:rdf='" + std::string(kRDFNamespace) + "'",
          "xmlns:iX='" + std::string(kIXNamespace) + "'>", std::string("</rdf:RDF>"), std::string("</x:xmpmeta>"),
          std::string("<?xpacket end='w'?>")})
        packet += line + std::string(kCRLF);
    return packet;
}

std::string_view XMPSchemaPrefix(TqzCustomInfoSchema ASchema) { return Schema(ASchema).Prefix; }
std::string_view XMPSchemaURI(TqzCustomInfoSchema ASchema) { return Schema(ASchema).URI; }

std::string XMLEscape(std::string_view AText) {
    std::string out;
    out.reserve(AText.size());
    // One pass over the input, so the ampersands written here are not escaped again. Text that is
    // already escaped gets a second layer.
    for (char c : AText) {
        switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += c;
        }
    }
    return out;
}

bool IsWellFormedXML(std::string_view AText) {
    // xmlReadMemory takes the length as an int; a larger size would be changed by the cast.
    if (AText.empty() || AText.size() > static_cast<size_t>(INT32_MAX)) return false;
    // Without the recover option the parser returns null for text that is not well-formed.
    const std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
        xmlReadMemory(AText.data(), static_cast<int>(AText.size()), nullptr, nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
        &xmlFreeDoc);
    return doc != nullptr;
}

std::string InsertXMPProperty(std::string_view APacket, TqzCustomInfoSchema ASchema, std::string_view AName,
                              std::string_view AValue) {
    const std::string name(AName);
    // An NCName holds no colon, so a name cannot bring a prefix of its own. The 0 refuses blanks
    // around it.
    if (name.empty() || xmlValidateNCName(reinterpret_cast<const xmlChar*>(name.c_str()), 0) != 0)
        throw std::invalid_argument("Invalid XMP property name (" + name + ")");
    if (!IsWellFormedXML(APacket)) throw EPDFException("The XMP metadata is not well-formed XML");

    const SchemaNames& schema = Schema(ASchema);
    const std::string prefix(schema.Prefix);
    std::string packet(APacket);
    // The bracket keeps end tags from matching, and the colon keeps xmp from matching xmpBJ.
    if (size_t at = packet.find("<" + prefix + ":"); at != std::string::npos) {
        packet.insert(at, Element(prefix, name, AValue) + std::string(kCRLF));
    } else if (at = packet.find(prefix + ":"); at != std::string::npos) {
        // The trailing blank separates the new attribute from the one it is put in front of.
        packet.insert(at, prefix + ":" + name + "='" + XMLEscape(AValue) + "' ");
    } else {
        // Right after the rdf:RDF start tag: the ">" closing the iX
        // declaration, else the end of the tag itself (packets of other
        // writers seldom declare iX; the first ">" of the packet would be
        // the end of the xpacket header, outside the document element).
        size_t start = packet.find("xmlns:iX='" + std::string(kIXNamespace) + "'>");
        if (start == std::string::npos) start = packet.find("<rdf:RDF");
        // A failed search is passed on as npos, so the one test below covers both a missing tag
        // and a missing bracket.
        const size_t close = start == std::string::npos ? start : packet.find('>', start);
        if (close == std::string::npos) throw EPDFException("The XMP metadata has no rdf:RDF element");
        // The block declares the schema's namespace itself. The next property of this schema then
        // finds the element written here and goes in front of it.
        const std::string block = std::string(kCRLF) + std::string(kCRLF) + "<rdf:Description about=''" +
                                  std::string(kCRLF) + "xmlns:" + prefix + "='" + std::string(schema.URI) + "'>" +
                                  std::string(kCRLF) + Element(prefix, name, AValue) + std::string(kCRLF) +
                                  "</rdf:Description>" + std::string(kCRLF);
        packet.insert(close + 1, block);
    }
    // The count is refreshed before the last parse, so the text that is checked is exactly the
    // text returned.
    UpdateByteCount(packet);
    if (!IsWellFormedXML(packet))
        throw EPDFException("Adding the XMP property " + prefix + ":" + name + " would break the metadata");
    return packet;
}
