#pragma once
// Text-level editing of a document's XMP packet: the packet a document
// without metadata starts from, and the insertion of one custom property
// next to the properties of its schema. Values are XML-escaped and names
// must be XML names, so what goes in cannot break the packet; a packet
// that is not well-formed XML is refused rather than edited.

#include "qzExPDFDocValues.h"

#include <string>
#include <string_view>

// The lines of the packet, each ended by CR LF: an empty rdf:RDF with the
// RDF and iX namespaces.
std::string XMPBuiltInPacket();

// The namespace prefix and URI of a schema ("pdf", "http://ns.adobe.com/pdf/1.3/", ...).
std::string_view XMPSchemaPrefix(TqzCustomInfoSchema ASchema);
std::string_view XMPSchemaURI(TqzCustomInfoSchema ASchema);

// "<", "&", ">", both quotes as character references.
std::string XMLEscape(std::string_view AText);

// Whether the text parses as one XML document (no network, no entities
// expanded, nothing printed).
bool IsWellFormedXML(std::string_view AText);

// APacket with property AName = AValue (UTF-8) of the schema added: in
// front of the first element of the schema's prefix, else in front of the
// first attribute of that prefix (as an attribute), else in a new
// rdf:Description right after the rdf:RDF start tag. A packet header's
// bytes='N' is brought up to the packet's length. A name that is not an
// XML name raises std::invalid_argument; a packet that is not well-formed
// XML, or would not be after the insertion (the same attribute twice),
// raises EPDFException and nothing is changed.
std::string InsertXMPProperty(std::string_view APacket, TqzCustomInfoSchema ASchema, std::string_view AName,
                              std::string_view AValue);
