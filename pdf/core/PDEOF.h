/*
 * A token with no content of its own, recognised by IsEOF; a clone has numbers 0.
 */
#pragma once
// End-of-input token.
#include "PDBaseObject.h"

class TqzPDEOF : public TqzPDBaseObject {
public:
    TqzPDEOF() : TqzPDBaseObject(0, 0) {}

    bool IsEOF() const override { return true; }
    TqzPDObjectPtr Clone() override { return std::make_unique<TqzPDEOF>(); }
    void Assign(TqzPDBaseObject* ASourceObj) override { AssignNumbers(ASourceObj); }
};
