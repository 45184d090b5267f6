// Form fields and the document's XML form (XFA): the kind of field an XFA
// field node describes, and the XML form a field's changes reach.

#include "PDCatalog.h"
#include "PDCheckBoxField.h"
#include "PDComboBoxField.h"
#include "PDDocument.h"
#include "PDFormField.h"
#include "PDListBoxField.h"
#include "PDPushButtonField.h"
#include "PDRadioButtonField.h"
#include "PDTextField.h"

#include <libxml/tree.h>

#include <string_view>

namespace {

// The element's local name, or "" for a node that is no element or has none.
std::string_view ElementName(const xmlNode* ANode) {
    if (!ANode || ANode->type != XML_ELEMENT_NODE || !ANode->name) return {};
    return reinterpret_cast<const char*>(ANode->name);
}

// Only the attribute's first child is read, and only if it is a text node; a missing attribute and
// one without text both give an empty view. ANode must be an element, since its property list is
// read unchecked. The view points into the XML tree, so it must not outlive that tree.
std::string_view Attribute(const xmlNode* ANode, const char* AName) {
    for (const xmlAttr* a = ANode->properties; a; a = a->next)
        if (a->name && std::string_view(reinterpret_cast<const char*>(a->name)) == AName && a->children &&
            a->children->type == XML_TEXT_NODE && a->children->content)
            return reinterpret_cast<const char*>(a->children->content);
    return {};
}

// The field a "ui" child describes; nullptr for any other element.
std::unique_ptr<TqzPDFormField> FieldOfWidget(const xmlNode* AWidget, TqzFormFieldType& AKind) {
    // Text and comment nodes between the elements get an empty name here, match no case and end in
    // nullptr. AKind is written only when a field is returned.
    const std::string_view name = ElementName(AWidget);
    if (name == "button") {
        AKind = TqzFormFieldType::ftButton;
        return std::make_unique<TqzPDFormPushButton>();
    }
    if (name == "checkButton") {
        const std::string_view shape = Attribute(AWidget, "shape");
        if (shape == "square") {
            AKind = TqzFormFieldType::ftCheckBox;
            return std::make_unique<TqzPDFormCheckBox>();
        }
        if (shape == "round") {
            AKind = TqzFormFieldType::ftRadio;
            return std::make_unique<TqzPDFormRadioButton>();
        }
        return nullptr;
    }
    if (name == "choiceList") {
        const std::string_view open = Attribute(AWidget, "open");
        if (open == "onEntry") {
            AKind = TqzFormFieldType::ftComboBox;
            return std::make_unique<TqzPDFormComboBox>();
        }
        if (open == "always") {
            AKind = TqzFormFieldType::ftListBox;
            return std::make_unique<TqzPDFormListBox>();
        }
        return nullptr;
    }
    // Both edits give the same class and kind, so the result does not tell a password field from
    // plain text.
    if (name == "textEdit" || name == "passwordEdit") {
        AKind = TqzFormFieldType::ftText;
        return std::make_unique<TqzPDFormTextField>();
    }
    return nullptr;
}

}  // namespace

std::unique_ptr<TqzPDFormField> TqzPDFormField::MakeFormField(const xmlNode* AFieldNode,
                                                              const TqzFormFieldVals& FieldRec) {
    if (!AFieldNode) return nullptr;
    std::unique_ptr<TqzPDFormField> result;
    for (const xmlNode* ui = AFieldNode->children; ui; ui = ui->next) {
        if (ElementName(ui) != "ui") continue;
        for (const xmlNode* widget = ui->children; widget; widget = widget->next) {
            // Only a start value: FieldOfWidget sets the kind whenever it returns a field.
            TqzFormFieldType kind = TqzFormFieldType::ftText;
            if (auto field = FieldOfWidget(widget, kind)) {
                field->FFieldType = kind;
                field->FFieldRec = FieldRec;
                // The last recognised widget wins: a ui holding button and then textEdit gives a
                // text field, and the push button made first is freed here.
                result = std::move(field);
            }
        }
    }
    return result;
}

TqzPDXFADocument* TqzPDFormField::GetXFA() {
    // A document once found is kept for later calls; a null result is not final, so the catalog is
    // asked again next time. Without a dictionary the member is returned as it stands.
    if (FXFA || !GetDict()) return FXFA;
    TqzPDDocument* doc = GetDocument();
    TqzPDCatalog* catalog = doc ? doc->GetCatalog() : nullptr;
    if (catalog) FXFA = catalog->GetPDXFADoc();
    return FXFA;
}
