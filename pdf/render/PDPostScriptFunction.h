#pragma once
// The PostScript calculator kind (type 4). Its programs are not run: such a
// function never becomes valid, so MakeFunction never hands one out and a
// colour space with a calculator tint transform works without a function.

#include "PDFunction.h"

#include <string>

class TqzPDPostScriptFunction : public TqzPDFunction {
public:
    TqzPDPostScriptFunction() = default;

    TqzFunctionType GetType() const override { return ftPostScript; }
    std::string GetCodeString() const { return {}; }
};
