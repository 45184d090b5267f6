#include "PDMarkUpAnnot.h"

#include "PDArray.h"
#include "PDNumberCheck.h"
#include "PDReal.h"
#include "PDValues.h"
#include "qzCommon.h"

#include <array>

TqzPDMarkUpAnnot::TqzPDMarkUpAnnot(TqzMarkUpType AMarkupType) {
    constexpr std::array<TqzPDAnnotType, 4> kTypes = {TqzPDAnnotType::annotHighlight, TqzPDAnnotType::annotUnderline,
                                                      TqzPDAnnotType::annotSquiggly, TqzPDAnnotType::annotStrikeOut};
    FAnnotType = kTypes[static_cast<size_t>(AMarkupType)];
}

TqzPDMarkUpAnnot::TqzPDMarkUpAnnot(TqzPDDocument* AParentDoc, TqzPDElement* AParentElement,
                                   TqzPDBaseObject* ABaseObject)
    : TqzPDAnnot(AParentDoc, AParentElement, ABaseObject) {}

void TqzPDMarkUpAnnot::SetQuadPoints(double AFX1, double AFY1, double AFX2, double AFY2, double AFX3, double AFY3,
                                     double AFX4, double AFY4) {
    const std::array<double, 8> given = {AFX1, AFY1, AFX2, AFY2, AFX3, AFY3, AFX4, AFY4};
    for (const double v : given) PDNumberCheck::Coordinate(v, "a quadrilateral's corner");
    if (auto* quads = PDAs<TqzPDArray>(Entry("QuadPoints"))) {
        const double h = PageHeight();
        for (int32_t i = 0; i < 8 && i < quads->GetLength(); ++i) {
            const double v = given[static_cast<size_t>(i)];
            quads->SetValue(std::make_unique<TqzPDReal>(i % 2 ? h - v : v), i);
        }
        quads->SetIsChanged(true);
        MarkChanged();
    }
    FQuadPoints.clear();
    for (size_t i = 0; i < given.size(); ++i) {
        if (i) FQuadPoints += ',';
        FQuadPoints += FloatToPDFStr(given[i]);
    }
}
