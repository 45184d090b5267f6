#pragma once
// One hit of a text search: the 1-based position of the hit in its line,
// the line's whole text, its page, and the hit's rectangle in pixels at 96
// per inch (page points x 4/3, measured from the top of the page).

#include "PDSearchDev.h"
#include "qzObject.h"
#include "qzWidestrings.h"

#include <cstdint>
#include <memory>
#include <string>

// Lines of text with the objects attached to them, which the list frees.
using TqzStringList = TqzWideStringList;

class TqzSearchElement : public TqzObject {
public:
    TqzSearchElement() = default;
    TqzSearchElement(int32_t APageNum, int32_t AIndex, std::u16string ALine)
        : FIndex(AIndex), FText(std::move(ALine)), FPageNum(APageNum) {}

    int32_t IndexToSearchStr() const { return FIndex; }
    const TqzIntRect& BoundingRect() const { return FRect; }
    const std::u16string& Line() const { return FText; }
    int32_t PageNum() const { return FPageNum; }
    // The same index, rectangle, line and page.
    std::unique_ptr<TqzSearchElement> Copy() const {
        auto c = std::make_unique<TqzSearchElement>(FPageNum, FIndex, FText);
        c->FRect = FRect;
        return c;
    }

private:
    friend class TqzExProPDFDocument;
    int32_t FIndex = 0;
    TqzIntRect FRect;
    std::u16string FText;
    int32_t FPageNum = 0;
    int32_t FSearchIndex = -1;  // position in the component's search list
};
