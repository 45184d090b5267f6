#pragma once
// Malformed-input token, or the result of a fetch that failed.
#include "PDBaseObject.h"

class TqzPDError : public TqzPDBaseObject {
public:
    TqzPDError() : TqzPDBaseObject(0, 0) {}

    bool IsError() const override { return true; }
    TqzPDObjectPtr Clone() override { return std::make_unique<TqzPDError>(); }
};
