#pragma once
// A caret annotation: an insertion point, with or without a paragraph
// symbol.

#include "PDAnnot.h"

enum class TqzCaretSymbol : uint8_t { csParagraph, csNone };

class TqzPDCaretAnnot : public TqzPDAnnot {
public:
    TqzPDCaretAnnot();
    TqzPDCaretAnnot(TqzPDDocument* AParentDoc, TqzPDElement* AParentElement, TqzPDBaseObject* ABaseObject);

    // /Sy /P reads csParagraph; other names and a missing /Sy keep the
    // stored symbol.
    TqzCaretSymbol GetCaretSymbol();
    void SetCaretSymbol(TqzCaretSymbol Value);

private:
    TqzCaretSymbol FSymbol = TqzCaretSymbol::csNone;
};
