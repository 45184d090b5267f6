#pragma once
// Our small layer over libxml2 for the XML packets of a PDF (the XFA form):
// owning handles that free what libxml2 hands out, and the one way we parse
// text that comes from a file. Parsing never touches the network, never
// loads or keeps a DTD (a packet with a document type declaration is
// refused, so no entity beyond the five predefined ones is ever expanded),
// keeps white space and attribute order, and stays within libxml2's
// default depth and text-size limits.

#include "EVarnello.h"

#include <libxml/tree.h>

#include <memory>
#include <string>
#include <string_view>

// An XML text that cannot be read, or a change that would make the tree
// unwritable (a name that is no XML name, text with characters XML cannot
// hold).
ORIVANT_DECLARE_EXCEPTION(ExXMLError, EVarnello, "XML error");

struct TqzXmlDocDeleter {
    void operator()(xmlDoc* ADoc) const { xmlFreeDoc(ADoc); }
};
using TqzXmlDocPtr = std::unique_ptr<xmlDoc, TqzXmlDocDeleter>;

struct TqzXmlNodeDeleter {
    void operator()(xmlNode* ANode) const { xmlFreeNode(ANode); }
};
// A node taken out of its tree (or not yet in one).
using TqzXmlNodePtr = std::unique_ptr<xmlNode, TqzXmlNodeDeleter>;

namespace PDXml {

// Texts larger than this are refused before libxml2 sees them.
constexpr size_t kMaxText = 64u << 20;

// The document of AText; ExXMLError with libxml2's first message (and its
// line) when the text is not well-formed, is empty, too large or has a
// document type declaration. AWhat names the text in the message.
TqzXmlDocPtr Parse(std::string_view AText, std::string_view AWhat);

// The element as XML text in the document's own encoding (UTF-8 when it
// declares none), without an XML declaration.
std::string Serialize(xmlDoc& ADoc, xmlNode& AElement);

// The qualified name ("prefix:local" or "local") of an element.
std::string QualifiedName(const xmlNode& ANode);
// The text of the element and everything below it.
std::string Text(const xmlNode& ANode);
// Replaces the element's children with one text node of AText.
void SetText(xmlNode& ANode, std::string_view AText);
// The value of the attribute without namespace, or nothing.
bool Attribute(const xmlNode& ANode, std::string_view AName, std::string& AValue);

// ExXMLError unless AText is UTF-8 of characters XML 1.0 can hold.
void CheckText(std::string_view AText);
// ExXMLError unless AName is an XML name (with at most one colon).
void CheckName(std::string_view AName);

inline const xmlChar* X(const std::string& AText) { return reinterpret_cast<const xmlChar*>(AText.c_str()); }

}  // namespace PDXml
