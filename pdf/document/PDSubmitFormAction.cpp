/*
 * Maps the submit address to the action's file specification and the submit format to bits of its
 * /Flags entry. The format is also kept in a member, which serves an action without a dictionary
 * and flags that name no format of the enum.
 */
#include "PDSubmitFormAction.h"

#include "PDDictionary.h"
#include "PDFileSpec.h"
#include "PDInteger.h"
#include "PDValues.h"
#include "PDObjectAccess.h"

TqzPDSubmitFormAction::TqzPDSubmitFormAction(TqzPDDocument* AParentDoc, TqzPDBaseObject* ABaseObject,
                                             TqzPDElement* AParentElement)
    : TqzPDAction(AParentDoc, ABaseObject, AParentElement) {
    FActionType = TqzPDActionType::actionSubmitForm;
}

TqzPDSubmitFormAction::TqzPDSubmitFormAction() : TqzPDAction(TqzPDActionType::actionSubmitForm) {}

std::string TqzPDSubmitFormAction::GetURL() {
    TqzPDFileSpec* spec = ReadFileSpec(false);
    // No file specification gives an empty string.
    return spec ? spec->GetFileName() : std::string();
}

void TqzPDSubmitFormAction::SetURL(std::string_view Value) { WriteFileName(Value, true); }

namespace {

constexpr int32_t kExportFormat = 4;
constexpr int32_t kXFDF = 32;
constexpr int32_t kSubmitPDF = 256;

}  // namespace

TqzFormSubmitFormat TqzPDSubmitFormAction::GetFormat() {
    int32_t flags = 0;
    // With no readable flags, or with the PDF bit set, the last kept format is returned.
    if (TqzPDDictionary* d = GetDict(); d && PDIntegerValue(d->LookUp("Flags"), flags) && !(flags & kSubmitPDF))
        FFormat = flags & kXFDF           ? TqzFormSubmitFormat::fsfXML
                  : flags & kExportFormat ? TqzFormSubmitFormat::fsfHTML
                                          : TqzFormSubmitFormat::fsfFDF;
    return FFormat;
}

void TqzPDSubmitFormAction::SetFormat(TqzFormSubmitFormat Value) {
    FFormat = Value;
    TqzPDDictionary* d = GetDict();
    if (!d) return;
    int32_t flags = 0;
    PDIntegerValue(d->LookUp("Flags"), flags);
    // All three format bits go first, or an old one could outweigh the new choice: 262 (256 + 4 +
    // 2) set to XML becomes 2 + 32 = 34.
    flags &= ~(kExportFormat | kXFDF | kSubmitPDF);
    if (Value == TqzFormSubmitFormat::fsfHTML) flags |= kExportFormat;
    else if (Value == TqzFormSubmitFormat::fsfXML) flags |= kXFDF;
    PutEntry("Flags", std::make_unique<TqzPDInteger>(flags));
}
