/*
 * Holds one quadrilateral as eight numbers, alternating x and y, and converts y between the
 * top-based form callers use and the bottom-based form in /QuadPoints. SetQuadPoints writes the
 * array and the text in FQuadPoints; GetQuadPoints rebuilds that text from the array when it can
 * and otherwise returns it as kept.
 */
#include "PDMarkUpAnnot.h"

#include "PDArray.h"
#include "PDDictionary.h"
#include "PDObjectAccess.h"
#include "PDNumberCheck.h"
#include "PDReal.h"
#include "PDValues.h"
#include "qzCommon.h"

#include <array>

TqzPDMarkUpAnnot::TqzPDMarkUpAnnot(TqzMarkUpType AMarkupType) {
    // The order must follow TqzMarkUpType, whose value is the index: maSquiggly is 2 and picks
    // annotSquiggly.
    constexpr std::array<TqzPDAnnotType, 4> kTypes = {TqzPDAnnotType::annotHighlight, TqzPDAnnotType::annotUnderline,
                                                      TqzPDAnnotType::annotSquiggly, TqzPDAnnotType::annotStrikeOut};
    FAnnotType = kTypes[static_cast<size_t>(AMarkupType)];
}

// Sets no type itself; a subclass such as TqzPDHighlightAnnot does so in its own constructor.
TqzPDMarkUpAnnot::TqzPDMarkUpAnnot(TqzPDDocument* AParentDoc, TqzPDElement* AParentElement,
                                   TqzPDBaseObject* ABaseObject)
    : TqzPDAnnot(AParentDoc, AParentElement, ABaseObject) {}

void TqzPDMarkUpAnnot::SetQuadPoints(double AFX1, double AFY1, double AFX2, double AFY2, double AFX3, double AFY3,
                                     double AFX4, double AFY4) {
    const std::array<double, 8> given = {AFX1, AFY1, AFX2, AFY2, AFX3, AFY3, AFX4, AFY4};
    // All eight are checked before anything is written, so a refused corner cannot leave a
    // half-changed array.
    for (const double v : given) PDNumberCheck::Coordinate(v, "a quadrilateral's corner");
    if (TqzPDDictionary* dict = GetDict()) {
        // The first quadrilateral is replaced; any after it stay.
        const double h = PageHeight();
        auto* quads = PDAs<TqzPDArray>(PDOwnEntry(*dict, "QuadPoints"));
        if (!quads) {
            auto fresh = std::make_unique<TqzPDArray>(dict->GetParentDoc());
            // Taken before the move, since the loop below fills the array after the dictionary has
            // it.
            quads = fresh.get();
            PutEntry("QuadPoints", std::move(fresh));
        }
        // On a page 800 high, y 100 is stored as 700. An array of 5 gets items 0 to 4 replaced and
        // 5 to 7 added; one of 16 keeps items 8 to 15.
        for (int32_t i = 0; i < 8; ++i) {
            const double v = given[static_cast<size_t>(i)];
            auto real = std::make_unique<TqzPDReal>(i % 2 ? h - v : v);
            if (i < quads->GetLength()) quads->SetValue(std::move(real), i);
            else quads->Add(std::move(real));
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

const std::string& TqzPDMarkUpAnnot::GetQuadPoints() {
    // Loaded: the first quadrilateral of /QuadPoints, y from the top of the
    // page as it is set; the text kept when there is no whole one.
    auto* quads = PDAs<TqzPDArray>(Entry("QuadPoints"));
    if (!quads || quads->GetLength() < 8) return FQuadPoints;
    const double h = PageHeight();
    // Built apart from FQuadPoints so that an item that is no number leaves the kept text whole.
    std::string text;
    for (int32_t i = 0; i < 8; ++i) {
        double v = 0;
        if (!PDNumberValue(quads->Get(i), v)) return FQuadPoints;
        if (i) text += ',';
        text += FloatToPDFStr(i % 2 ? h - v : v);
    }
    FQuadPoints = std::move(text);
    return FQuadPoints;
}
