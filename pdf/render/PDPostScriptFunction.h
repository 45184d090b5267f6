#pragma once
// The PostScript calculator kind (type 4): a small program over a stack of
// numbers and booleans, with no loops and no names. The program text of the
// function stream is parsed once into a flat list of operations, the
// procedures of if and ifelse turned into forward jumps, so an evaluation
// runs the list once from start to end.
//
// Hostile programs stay harmless: the text read is bounded, procedures nest
// at most kMaxNesting deep, the list holds at most kMaxOps operations, the
// stack holds at most kMaxStack values, and an evaluation that breaks a
// rule (too few operands, a wrong type, overflow) stops and gives the
// range minimum of every output.

#include "PDFunction.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TqzPDPostScriptFunction : public TqzPDFunction {
public:
    static constexpr int32_t kMaxStack = 100;
    static constexpr int32_t kMaxNesting = 100;
    static constexpr int32_t kMaxOps = 1 << 16;
    static constexpr size_t kMaxText = size_t(1) << 20;

    // A function that never becomes valid (no program).
    TqzPDPostScriptFunction() = default;
    // AFuncObj must be the function stream, ADict its dictionary; /Domain
    // and /Range are both required.
    TqzPDPostScriptFunction(TqzPDBaseObject* AFuncObj, TqzPDDictionary* ADict);
    // From program text, for a function of AInputs inputs whose outputs are
    // limited to ARange (pairs); the domain of every input is unbounded.
    TqzPDPostScriptFunction(std::string_view AText, int32_t AInputs, const std::vector<double>& ARange);

    std::unique_ptr<TqzPDFunction> Copy() const override;
    TqzFunctionType GetType() const override { return ftPostScript; }
    void Transform(TqzDoubleArray AInput, TqzDoubleArray& AOutput) override;
    bool IsOk() const override { return FOk; }
    // The program text as read from the stream.
    std::string GetCodeString() const { return FCode; }

    enum class TOp : uint8_t {
        Push, Jump, JumpIfFalse,
        Abs, Add, Atan, Ceiling, Cos, Cvi, Cvr, Div, Exp, Floor, Idiv, Ln, Log, Mod, Mul, Neg, Round, Sin, Sqrt,
        Sub, Truncate, And, Bitshift, Eq, False, Ge, Gt, Le, Lt, Ne, Not, Or, True, Xor, Copy, Dup, Exch, Index,
        Pop, Roll
    };
    struct TInstr {
        TOp Op = TOp::Push;
        bool IsInt = false;  // Push: an integer
        double Value = 0;    // Push: the number; jumps: the target
    };
    // The evaluation of the last Transform broke a rule (for tests).
    bool LastFailed() const { return FLastFailed; }

private:
    bool Parse(std::string_view AText);
    bool ParseBlock(std::string_view AText, size_t& APos, int32_t ADepth, std::vector<TInstr>& AOut);
    bool Run(const TqzDoubleArray& AInput, TqzDoubleArray& AOutput) const;

    std::string FCode;
    std::vector<TInstr> FProgram;
    bool FOk = false;
    bool FLastFailed = false;
};
