/*
 * Edits the two XML trees of a form and writes them back as PDF streams. The node operations each
 * pair a match test with a handler and pass both to one recursive walk; the handlers that change a
 * tree set FIsChanged. Update does nothing until that flag is set, then serialises both trees,
 * writes both packets and clears the flag. The root pointers are borrowed from the documents,
 * which own the linked nodes, so a pointer a caller holds to a deleted or replaced element dangles
 * afterwards.
 */
#include "PDXFADocument.h"

#include "MemoryStream.h"
#include "PDArray.h"
#include "PDBaseDoc.h"
#include "PDCatalog.h"
#include "PDDictionary.h"
#include "PDDocument.h"
#include "PDIndirectRef.h"
#include "PDInteger.h"
#include "PDName.h"
#include "PDStream.h"
#include "PDString.h"

#include <functional>

namespace {

// libxml2 refuses deeper documents already; the walk keeps its own bound.
constexpr int kMaxWalkDepth = 500;

using TMatch = std::function<bool(xmlNode&)>;
using THandle = std::function<void(xmlNode&)>;

bool IsNamed(const xmlNode& ANode, std::string_view AName) { return PDXml::QualifiedName(ANode) == AName; }

// The walk every node operation shares. Returns true when AFirstOnly and a
// match was handled (the whole walk then ends).
bool Walk(xmlNode* AParent, const TMatch& AMatch, const THandle& AHandle, bool AClosedGroups, bool AFirstOnly,
          int ADepth = 0) {
    // ADepth is 0 for the children of the node given, so levels 0 to 500 are searched and anything
    // deeper is passed over silently.
    if (!AParent || ADepth > kMaxWalkDepth) return false;
    for (xmlNode* child = AParent->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        if (AMatch(*child)) {
            AHandle(*child);
            // The handler may have freed the child, so its next pointer must not be read after
            // this; leaving the level here guarantees that. With matching siblings A and B only A
            // is handled. False lets the caller go on with the parent's next sibling, true stops
            // every level above.
            return AFirstOnly;
        }
        // Tested after the match, so a field or group can itself be handled although its contents
        // stay closed.
        if (!child->children || IsNamed(*child, "field") || (AClosedGroups && IsNamed(*child, "exclGroup")))
            continue;
        if (Walk(child, AMatch, AHandle, AClosedGroups, AFirstOnly, ADepth + 1)) return true;
    }
    return false;
}

TMatch ByName(std::string_view AName) {
    return [name = std::string(AName)](xmlNode& ANode) { return IsNamed(ANode, name); };
}

// "field" (or, with AGroups, also "exclGroup") elements whose attribute
// AAttribute is AValue.
TMatch ByAttribute(std::string_view AAttribute, std::string_view AValue, bool AGroups) {
    return [attribute = std::string(AAttribute), value = std::string(AValue), AGroups](xmlNode& ANode) {
        if (!IsNamed(ANode, "field") && !(AGroups && IsNamed(ANode, "exclGroup"))) return false;
        std::string found;
        // An element without the attribute does not match, not even when AValue is empty.
        return PDXml::Attribute(ANode, attribute, found) && found == value;
    };
}

void Unlink(xmlNode& ANode) {
    // Freeing a node does not detach it, so it is unlinked first; otherwise its parent and
    // siblings would keep pointers to it.
    xmlUnlinkNode(&ANode);
    TqzXmlNodePtr gone(&ANode);
}

}  // namespace

TqzPDXFADocument::TqzPDXFADocument(TqzPDDocument* AParentDoc, TqzPDElement* AParentElement,
                                   std::string_view ADataSetStream, std::string_view ATemplateStream) {
    FParentDoc = AParentDoc;
    FParentElement = AParentElement;
    FDataSetDoc = PDXml::Parse(ADataSetStream, "The XFA datasets packet");
    FTemplateDoc = PDXml::Parse(ATemplateStream, "The XFA template packet");
    FDataRootNode = xmlDocGetRootElement(FDataSetDoc.get());
    FTempRootNode = xmlDocGetRootElement(FTemplateDoc.get());
}

TqzPDXFADocument::~TqzPDXFADocument() = default;

std::string TqzPDXFADocument::GetNodeValue(xmlNode* ARootNode, std::string_view ANodeName) {
    std::string value;
    Walk(ARootNode, ByName(ANodeName), [&value](xmlNode& ANode) { value = PDXml::Text(ANode); }, false, true);
    return value;
}

void TqzPDXFADocument::SetNodeValue(xmlNode* ARootNode, std::string_view ANodeName, std::string_view AValue) {
    PDXml::CheckText(AValue);
    Walk(ARootNode, ByName(ANodeName), [&](xmlNode& ANode) {
        PDXml::SetText(ANode, AValue);
        FIsChanged = true;
    }, false, false);
}

void TqzPDXFADocument::UpdateNodeAt(xmlNode* ARootNode, std::string_view ANodeName, std::string_view ANewNodeName,
                                    std::string_view ANewNodeValue) {
    PDXml::CheckName(ANewNodeName);
    PDXml::CheckText(ANewNodeValue);
    const std::string name(ANewNodeName);
    const size_t colon = name.find(':');
    Walk(ARootNode, ByName(ANodeName), [&](xmlNode& AOld) {
        // The namespace the name stands for where the old element stood: its
        // prefix's, or the default one in scope for a name without.
        const std::string prefix = colon == std::string::npos ? std::string() : name.substr(0, colon);
        const std::string local = colon == std::string::npos ? name : name.substr(colon + 1);
        // A null prefix asks for the default namespace; finding none is fine for a name without a
        // prefix, but an error for one with.
        xmlNs* ns = xmlSearchNs(AOld.doc, &AOld, prefix.empty() ? nullptr : PDXml::X(prefix));
        if (!ns && !prefix.empty())
            throw ExXMLError("XML error: no namespace is declared for the prefix \"" + prefix + "\"");
        TqzXmlNodePtr node(xmlNewDocNode(AOld.doc, nullptr, PDXml::X(local), nullptr));
        if (!node) throw ExXMLError("XML error: out of memory");
        // A declaration of the old element itself goes with it: the new one
        // declares the namespace again instead of pointing into freed memory.
        bool ownDeclaration = false;
        for (xmlNs* own = AOld.nsDef; own && ns; own = own->next) ownDeclaration = ownDeclaration || own == ns;
        if (ownDeclaration) ns = xmlNewNs(node.get(), ns->href, ns->prefix);
        xmlSetNs(node.get(), ns);
        PDXml::SetText(*node, ANewNodeValue);
        // The tree takes over the new node, hence the release; the old one is left unlinked and is
        // freed through gone.
        xmlReplaceNode(&AOld, node.release());
        TqzXmlNodePtr gone(&AOld);
        FIsChanged = true;
    }, false, false);
}

void TqzPDXFADocument::DeleteNodeInDataSets(xmlNode* ARootNode, std::string_view ANodeName) {
    Walk(ARootNode, ByName(ANodeName), [this](xmlNode& ANode) {
        Unlink(ANode);
        FIsChanged = true;
    }, false, false);
}

void TqzPDXFADocument::DeleteNodeInTemplate(xmlNode* ARootNode, std::string_view ANodeName) {
    // Groups are walked into here, so a field inside an exclGroup can be deleted, while
    // SetAttributes leaves such fields alone.
    Walk(ARootNode, ByAttribute("name", ANodeName, false), [this](xmlNode& ANode) {
        Unlink(ANode);
        FIsChanged = true;
    }, false, false);
}

void TqzPDXFADocument::SetNodeName(xmlNode* ARootNode, std::string_view ANodeName, std::string_view ANewNodeName) {
    SetAttributes(ARootNode, "name", ANodeName, ANewNodeName);
}

void TqzPDXFADocument::SetAttributes(xmlNode* ARootNode, std::string_view AAttribute, std::string_view AValue,
                                     std::string_view ANewValue) {
    PDXml::CheckText(ANewValue);
    const std::string attribute(AAttribute), value(ANewValue);
    Walk(ARootNode, ByAttribute(AAttribute, AValue, true), [&](xmlNode& ANode) {
        if (!xmlSetProp(&ANode, PDXml::X(attribute), PDXml::X(value))) throw ExXMLError("XML error: out of memory");
        FIsChanged = true;
    }, true, false);
}

void TqzPDXFADocument::Update() {
    if (!FIsChanged) return;
    // Both texts are made before the first packet is written: a failure here leaves the /XFA array
    // untouched and FIsChanged still set. The one flag serves both trees, so a change in either
    // rewrites both.
    FTemplateStream = PDXml::Serialize(*FTemplateDoc, *FTempRootNode);
    FDataSetStream = PDXml::Serialize(*FDataSetDoc, *FDataRootNode);
    WritePacket("template", FTemplateStream);
    WritePacket("datasets", FDataSetStream);
    FIsChanged = false;
}

void TqzPDXFADocument::WritePacket(std::string_view AName, const std::string& ABytes) {
    auto* doc = static_cast<TqzPDDocument*>(FParentDoc);
    TqzPDCatalog* catalog = doc ? doc->GetCatalog() : nullptr;
    TqzPDBaseDoc* base = doc ? doc->GetBaseDoc() : nullptr;
    TqzPDBaseObject* form = catalog ? catalog->GetAcroFormField() : nullptr;
    if (!base || !form || !form->IsDict()) return;
    TqzPDBaseObject* xfa = static_cast<TqzPDDictionary*>(form)->LookUp("XFA");
    if (!xfa || !xfa->IsArray()) return;
    auto* packets = static_cast<TqzPDArray*>(xfa);
    // The array alternates names and streams. For [template, s1, datasets, s2] and AName
    // "datasets", i = 2 matches and entry 3 is replaced; a name in last place has nothing after it
    // and is not considered.
    for (int32_t i = 0; i + 1 < packets->GetLength(); ++i) {
        // Named as the catalog reads the packets: a string, or a name.
        TqzPDBaseObject* name = packets->Get(i);
        const bool match = name && ((name->IsString() && static_cast<TqzPDString*>(name)->GetHexToString() == AName) ||
                                    (name->IsName() && static_cast<TqzPDName*>(name)->GetValue() == AName));
        if (!match) continue;
        auto dict = std::make_shared<TqzPDDictionary>(base);
        dict->Add("Length", std::make_unique<TqzPDInteger>(static_cast<int32_t>(ABytes.size())));
        const uint32_t number = doc->NewObjectNumber();
        auto stream = std::make_unique<TqzPDStream>(MakeMemoryStream(ABytes), std::move(dict), number, 0);
        // Marked while the pointer is still ours; the next call moves it away, leaving only the
        // number for the reference.
        stream->SetIsChanged(true);
        base->AddToCollection(std::move(stream));
        packets->SetValue(std::make_unique<TqzPDIndirectRef>(number, 0), i + 1);
        packets->SetIsChanged(true);
        form->SetIsChanged(true);
        // Steps past the entry just replaced, so the next name tested is at i + 2.
        ++i;
    }
}
