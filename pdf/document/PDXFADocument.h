#pragma once
// The XML form (XFA) of a document: its template and datasets packets, each
// parsed into a tree (PDXmlDom), whose nodes callers read, change, rename
// and delete by name. Update writes a changed tree back into the /AcroForm
// /XFA array as a new stream of its packet.
//
// Every node operation walks the children of the node given, in order: a
// child that matches is handled and ends the walk of its level; one that
// does not is walked into first (its own level may hold one match of its
// own), except "field" elements, and for SetNodeName and SetAttributes
// "exclGroup" elements as well, which are never walked into. GetNodeValue
// ends at its first match, in document order. Names are compared exactly,
// as qualified names ("prefix:local"); texts are UTF-8.

#include "PDElement.h"
#include "PDXmlDom.h"

#include <string>
#include <string_view>

class TqzPDDocument;

class TqzPDXFADocument : public TqzPDElement {
public:
    // Parses both texts; ExXMLError naming the packet when one is not
    // well-formed XML (nothing is kept then).
    TqzPDXFADocument(TqzPDDocument* AParentDoc, TqzPDElement* AParentElement, std::string_view ADataSetStream,
                     std::string_view ATemplateStream);
    ~TqzPDXFADocument() override;

    xmlNode* GetTempRootNode() const { return FTempRootNode; }
    xmlNode* GetDataRootNode() const { return FDataRootNode; }
    xmlDoc* GetTemplateDoc() const { return FTemplateDoc.get(); }
    xmlDoc* GetDataSetDoc() const { return FDataSetDoc.get(); }

    // The text of the first element named ANodeName; empty when none.
    std::string GetNodeValue(xmlNode* ARootNode, std::string_view ANodeName);
    // The matching elements' text becomes AValue (ExXMLError for text XML
    // cannot hold, checked before anything changes).
    void SetNodeValue(xmlNode* ARootNode, std::string_view ANodeName, std::string_view AValue);
    // Each matching element is replaced, at its place, by a new element
    // ANewNodeName (in the namespace of the one it replaces, unless the
    // name has a prefix of its own) holding the text ANewNodeValue.
    void UpdateNodeAt(xmlNode* ARootNode, std::string_view ANodeName, std::string_view ANewNodeName,
                      std::string_view ANewNodeValue);
    void DeleteNodeInDataSets(xmlNode* ARootNode, std::string_view ANodeName);
    // Deletes "field" elements whose "name" attribute is ANodeName.
    void DeleteNodeInTemplate(xmlNode* ARootNode, std::string_view ANodeName);
    // The "name" attribute of "field" and "exclGroup" elements named
    // ANodeName becomes ANewNodeName.
    void SetNodeName(xmlNode* ARootNode, std::string_view ANodeName, std::string_view ANewNodeName);
    // Attribute AAttribute of "field" and "exclGroup" elements whose
    // AAttribute is AValue becomes ANewValue.
    void SetAttributes(xmlNode* ARootNode, std::string_view AAttribute, std::string_view AValue,
                       std::string_view ANewValue);

    // Once something changed: each tree's document element, serialised in
    // its document's encoding, replaces the stream after every "template"
    // (and "datasets") name of the /XFA array, as a new indirect stream.
    // Nothing when /XFA is not an array.
    void Update() override;
    // The packets the last Update wrote (empty before one).
    const std::string& GetTemplateStream() const { return FTemplateStream; }
    const std::string& GetDataSetStream() const { return FDataSetStream; }

private:
    void WritePacket(std::string_view AName, const std::string& ABytes);

    TqzXmlDocPtr FTemplateDoc;
    TqzXmlDocPtr FDataSetDoc;
    xmlNode* FTempRootNode = nullptr;
    xmlNode* FDataRootNode = nullptr;
    std::string FTemplateStream;
    std::string FDataSetStream;
};
