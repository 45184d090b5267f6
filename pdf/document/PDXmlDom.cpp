/*
 * Turns XML text into libxml2 trees and back, and gives access to names, text and attributes.
 * Parse looks for a document type declaration first in the raw bytes and again in the finished
 * tree, and the document it returns has a root element. Results of parsing, saving and reading are
 * held by owning pointers, so a throw releases them. SetText checks its own text, while a caller
 * that creates an element has to run CheckName itself.
 */
#include "PDXmlDom.h"

#include <libxml/parser.h>
#include <libxml/xmlsave.h>

#include <algorithm>

namespace {

struct TParserCtxtDeleter {
    void operator()(xmlParserCtxt* ACtxt) const { xmlFreeParserCtxt(ACtxt); }
};
struct TSaveCtxtDeleter {
    void operator()(xmlSaveCtxt* ACtxt) const { xmlSaveClose(ACtxt); }
};
struct TBufferDeleter {
    void operator()(xmlBuffer* ABuffer) const { xmlBufferFree(ABuffer); }
};
struct TXmlCharDeleter {
    void operator()(xmlChar* AText) const { xmlFree(AText); }
};
using TXmlString = std::unique_ptr<xmlChar, TXmlCharDeleter>;

std::string Fail(std::string_view AWhat, std::string_view AReason) {
    return std::string(AWhat) + " is not usable XML: " + std::string(AReason);
}

// libxml2's message without its line end.
std::string Trimmed(const char* AMessage) {
    std::string text = AMessage ? AMessage : "not well-formed";
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    return text;
}

// Whether the prolog (before the first element) holds "<!DOCTYPE":
// declarations, processing instructions, comments and blanks are skipped.
bool HasDoctype(std::string_view AText) {
    size_t at = AText.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    while (at < AText.size()) {
        const char c = AText[at];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++at;
        } else if (AText.substr(at, 2) == "<?") {
            const size_t end = AText.find("?>", at + 2);
            // Unterminated markup is left for the parser to report.
            if (end == std::string_view::npos) return false;
            at = end + 2;
        } else if (AText.substr(at, 4) == "<!--") {
            const size_t end = AText.find("-->", at + 4);
            if (end == std::string_view::npos) return false;
            at = end + 3;
        } else {
            // The first thing that is none of these decides, since a document type declaration
            // must stand before the first element. With a 21-byte XML declaration directly
            // followed by one, at moves from 0 to 21 and the answer is true.
            return AText.substr(at, 9) == "<!DOCTYPE";
        }
    }
    return false;
}

}  // namespace

namespace PDXml {

TqzXmlDocPtr Parse(std::string_view AText, std::string_view AWhat) {
    // This limit, 67108864 bytes, also keeps the cast to int below in range.
    if (AText.size() > kMaxText) throw ExXMLError(Fail(AWhat, "larger than the XML size limit"));
    // A document type declaration could declare entities; XML packets of a
    // form have none, so one is refused before it is parsed (checked again
    // on the tree below, for texts in encodings this look does not read).
    if (HasDoctype(AText)) throw ExXMLError(Fail(AWhat, "document type declarations are not accepted"));
    xmlInitParser();
    std::unique_ptr<xmlParserCtxt, TParserCtxtDeleter> ctxt(xmlNewParserCtxt());
    if (!ctxt) throw ExXMLError(Fail(AWhat, "out of memory"));
    // No XML_PARSE_NOENT (entities stay references), no DTD loading or
    // validation, no network; errors come back to us, not to stderr.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    TqzXmlDocPtr doc(xmlCtxtReadMemory(ctxt.get(), AText.data(), static_cast<int>(AText.size()), nullptr, nullptr,
                                       options));
    if (!doc || !ctxt->wellFormed) {
        const xmlError* error = xmlCtxtGetLastError(ctxt.get());
        // The message belongs to ctxt, so it is copied before the throw releases ctxt.
        std::string reason = Trimmed(error ? error->message : nullptr);
        if (error && error->line > 0) reason = "line " + std::to_string(error->line) + ": " + reason;
        throw ExXMLError(Fail(AWhat, reason));
    }
    if (doc->intSubset || doc->extSubset)
        throw ExXMLError(Fail(AWhat, "document type declarations are not accepted"));
    if (!xmlDocGetRootElement(doc.get())) throw ExXMLError(Fail(AWhat, "no document element"));
    return doc;
}

std::string Serialize(xmlDoc& ADoc, xmlNode& AElement) {
    std::unique_ptr<xmlBuffer, TBufferDeleter> buffer(xmlBufferCreate());
    if (!buffer) throw ExXMLError("XML error: out of memory");
    const char* encoding = ADoc.encoding ? reinterpret_cast<const char*>(ADoc.encoding) : "UTF-8";
    {
        // The context must be closed before the buffer is read, since closing flushes pending
        // output; the inner block exists for that.
        std::unique_ptr<xmlSaveCtxt, TSaveCtxtDeleter> save(xmlSaveToBuffer(buffer.get(), encoding, XML_SAVE_NO_DECL));
        if (!save) throw ExXMLError("XML error: cannot write in the encoding " + std::string(encoding));
        if (xmlSaveTree(save.get(), &AElement) < 0) throw ExXMLError("XML error: the element could not be written");
    }
    return std::string(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
                       static_cast<size_t>(xmlBufferLength(buffer.get())));
}

std::string QualifiedName(const xmlNode& ANode) {
    std::string name = ANode.name ? reinterpret_cast<const char*>(ANode.name) : "";
    if (ANode.ns && ANode.ns->prefix) name = reinterpret_cast<const char*>(ANode.ns->prefix) + (":" + name);
    return name;
}

std::string Text(const xmlNode& ANode) {
    TXmlString text(xmlNodeGetContent(&ANode));
    return text ? std::string(reinterpret_cast<const char*>(text.get())) : std::string();
}

void SetText(xmlNode& ANode, std::string_view AText) {
    // Checked before the children are dropped, so refused text leaves the element as it was.
    CheckText(AText);
    // Dropping the children first: xmlNodeSetContent would read entity
    // references in the text, a text node keeps it as it is.
    xmlNodeSetContent(&ANode, nullptr);
    xmlNode* text = xmlNewDocTextLen(ANode.doc, reinterpret_cast<const xmlChar*>(AText.data()),
                                     static_cast<int>(AText.size()));
    if (!text || !xmlAddChild(&ANode, text)) {
        // Only a successful xmlAddChild hands the node to the tree; here it is still ours, or
        // null, which xmlFreeNode accepts.
        xmlFreeNode(text);
        throw ExXMLError("XML error: out of memory");
    }
}

bool Attribute(const xmlNode& ANode, std::string_view AName, std::string& AValue) {
    // The temporary string lives until the call has returned, long enough for the pointer X makes.
    // An attribute that is present but empty yields true; a missing one leaves AValue untouched.
    TXmlString value(xmlGetNoNsProp(&ANode, X(std::string(AName))));
    if (!value) return false;
    AValue = reinterpret_cast<const char*>(value.get());
    return true;
}

void CheckText(std::string_view AText) {
    if (AText.size() > kMaxText) throw ExXMLError("XML error: the text is larger than the XML size limit");
    const auto* p = reinterpret_cast<const unsigned char*>(AText.data());
    size_t left = AText.size();
    while (left > 0) {
        // On entry len is the number of bytes that may be read, on return the number used. Capping
        // it by left keeps a sequence cut off at the end from being read past the text. For the
        // two bytes C3 A9, c is 0xE9, len is 2 and left falls to 0.
        int len = static_cast<int>(std::min<size_t>(left, 4));
        const int c = xmlGetUTF8Char(p, &len);
        // Surrogates, 0xFFFE, 0xFFFF and controls below 0x20 other than these three are refused, a
        // zero byte included.
        const bool ok = c >= 0 && (c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
                                   (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF));
        if (!ok || len <= 0)
            throw ExXMLError("XML error: the text holds a character XML cannot hold, or is not UTF-8");
        p += len;
        left -= static_cast<size_t>(len);
    }
}

void CheckName(std::string_view AName) {
    const std::string name(AName);
    // The validation stops at a zero byte, so the lengths are compared first: "a", zero, "b" has
    // size 3 but length 1 as a C string, and is refused.
    if (name.empty() || name.size() != std::string(name.c_str()).size() || xmlValidateQName(X(name), 0) != 0)
        throw ExXMLError("XML error: \"" + name + "\" is not an XML element name");
}

}  // namespace PDXml
