#pragma once
// Helpers of the form-field tests: a one-page file whose form lists the
// given field objects, the catalog's fields by name, and the raw bytes of
// objects and appearance streams.

#include "../core/PDFBuilder.h"
#include "DocumentFixtures.h"
#include "PDArray.h"
#include "PDBaseDoc.h"
#include "PDCatalog.h"
#include "PDDictionary.h"
#include "PDDocument.h"
#include "PDFormField.h"
#include "PDPage.h"
#include "PDStream.h"
#include "TestSupport.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace orivant::test {

// Objects 1 catalog, 2 pages, 3 page (200 x 200, /Annots 4 0 R), 4 the
// /Annots array, 5 on the objects given. AFields: the text of /Fields
// (default: every object given); AAnnots: the text of the /Annots array.
inline std::string FormPdf(const std::vector<std::string>& AObjects, std::string AFields = "",
                           std::string AAnnots = "", std::string AFormExtra = "") {
    pdf::PdfBuilder b;
    std::string all;
    for (size_t i = 0; i < AObjects.size(); ++i) all += std::to_string(5 + i) + " 0 R ";
    if (AFields.empty()) AFields = "[" + all + "]";
    if (AAnnots.empty()) AAnnots = "[" + all + "]";
    b.objects[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields " + AFields +
                   " /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 99 0 R >> >> " + AFormExtra + " >> >>";
    b.objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    b.objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots 4 0 R >>";
    b.objects[4] = AAnnots;
    for (size_t i = 0; i < AObjects.size(); ++i) b.objects[static_cast<int>(5 + i)] = AObjects[i];
    b.objects[99] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
    return b.build();
}

inline std::map<std::string, TqzPDFormField*> FieldsByName(TqzPDDocument& ADoc) {
    std::map<std::string, TqzPDFormField*> out;
    for (TqzPDFormField* f : ADoc.GetCatalog()->GetFormFields()) out.emplace(f->GetFullQualifiedName(), f);
    return out;
}

// The decoded data of the stream object with that number.
inline std::string StreamText(TqzPDDocument& ADoc, uint32_t ANumber) {
    return pdf::streamData(ADoc.GetBaseDoc()->GetObject(ANumber));
}

// The normal appearance of a widget (the /N stream, or the state AState
// of an /N dictionary) as content text.
inline std::string NormalAppearance(TqzPDDocument& ADoc, TqzPDDictionary& AWidget, const std::string& AState = "") {
    auto* ap = dynamic_cast<TqzPDDictionary*>(AWidget.LookUp("AP"));
    if (!ap) return "<no AP>";
    TqzPDBaseObject* n = AState.empty() ? ap->LookupRefObj("N") : nullptr;
    if (!AState.empty())
        if (auto* states = dynamic_cast<TqzPDDictionary*>(ap->LookUp("N"))) n = states->LookupRefObj(AState);
    if (!n || !n->IsIndirectRef()) return "<no N>";
    return StreamText(ADoc, n->GetObjNumber());
}

}  // namespace orivant::test
