/*
 * Holds the text of one keyword and answers whether it is a given keyword by comparing that text,
 * case included.
 */
#pragma once
// A keyword token: "obj", "R", "stream", "<<", "[", content operators.
#include "PDBaseObject.h"

#include <string>

class TqzPDCommand : public TqzPDBaseObject {
public:
    explicit TqzPDCommand(std::string AValue) : TqzPDBaseObject(0, 0), FValue(std::move(AValue)) {}

    bool IsCommand() const override { return true; }
    bool IsCommand(std::string_view ACommand) const override { return FValue == ACommand; }
    // Built from the text alone, so the clone has numbers 0 even after Assign changed them here.
    TqzPDObjectPtr Clone() override { return std::make_unique<TqzPDCommand>(FValue); }
    // Takes only the numbers.
    void Assign(TqzPDBaseObject* ASourceObj) override { AssignNumbers(ASourceObj); }

    const std::string& Value() const { return FValue; }

private:
    std::string FValue;
};
