/*
 * Compiles calculator text into one flat instruction list and evaluates it on a stack of typed
 * values. Two constructors set up inputs, domain and range, then hand the text to Parse, whose
 * ParseBlock checks the syntax and lays out the conditionals as jumps. Transform calls Run, which
 * returns false at the first broken rule, and then replaces the outputs with fallback values. FOk
 * must be true before Run is tried, and FLastFailed holds the outcome of the latest Transform.
 */
#include "PDPostScriptFunction.h"

#include "PDDictionary.h"
#include "PDStream.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <exception>
#include <limits>
#include <numbers>
#include <utility>

namespace {

using TOp = TqzPDPostScriptFunction::TOp;
using TInstr = TqzPDPostScriptFunction::TInstr;

struct NamedOp {
    std::string_view Name;
    TOp Op;
};

// Words are matched exactly, including case. Push and the two jumps are left out because only the
// parser may create them, and ParseBlock handles if and ifelse before it searches here. A new
// operator also needs a case in Run, which would otherwise pass over it silently.
constexpr std::array<NamedOp, 40> kOps{{
    {"abs", TOp::Abs},         {"add", TOp::Add},     {"atan", TOp::Atan},   {"ceiling", TOp::Ceiling},
    {"cos", TOp::Cos},         {"cvi", TOp::Cvi},     {"cvr", TOp::Cvr},     {"div", TOp::Div},
    {"exp", TOp::Exp},         {"floor", TOp::Floor}, {"idiv", TOp::Idiv},   {"ln", TOp::Ln},
    {"log", TOp::Log},         {"mod", TOp::Mod},     {"mul", TOp::Mul},     {"neg", TOp::Neg},
    {"round", TOp::Round},     {"sin", TOp::Sin},     {"sqrt", TOp::Sqrt},   {"sub", TOp::Sub},
    {"truncate", TOp::Truncate}, {"and", TOp::And},   {"bitshift", TOp::Bitshift}, {"eq", TOp::Eq},
    {"false", TOp::False},     {"ge", TOp::Ge},       {"gt", TOp::Gt},       {"le", TOp::Le},
    {"lt", TOp::Lt},           {"ne", TOp::Ne},       {"not", TOp::Not},     {"or", TOp::Or},
    {"true", TOp::True},       {"xor", TOp::Xor},     {"copy", TOp::Copy},   {"dup", TOp::Dup},
    {"exch", TOp::Exch},       {"index", TOp::Index}, {"pop", TOp::Pop},     {"roll", TOp::Roll},
}};

bool IsWhite(char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n' || C == '\f' || C == '\0'; }

bool IsDelimiter(char C) {
    return IsWhite(C) || C == '{' || C == '}' || C == '%' || C == '(' || C == ')' || C == '[' || C == ']' ||
           C == '<' || C == '>' || C == '/';
}

// Moves P to the next token or the end of the text. The line end after a comment is taken as white
// space on the next turn.
void SkipSpace(std::string_view T, size_t& P) {
    while (P < T.size()) {
        if (IsWhite(T[P])) {
            ++P;
        } else if (T[P] == '%') {
            while (P < T.size() && T[P] != '\n' && T[P] != '\r') ++P;
        } else {
            break;
        }
    }
}

// A number token as an integer (when it is one within 32 bits) or a real.
bool ParseNumber(std::string_view W, TInstr& AOut) {
    // After a false return ParseBlock looks the word up as an operator. std::from_chars accepts no
    // leading plus sign, so one is removed first.
    if (W.empty()) return false;
    std::string_view body = W.front() == '+' ? W.substr(1) : W;
    if (body.empty()) return false;
    // Radix numbers: base#digits.
    if (const size_t hash = body.find('#'); hash != std::string_view::npos) {
        int base = 0;
        if (std::from_chars(body.data(), body.data() + hash, base).ptr != body.data() + hash || base < 2 ||
            base > 36)
            return false;
        uint64_t v = 0;
        const char* first = body.data() + hash + 1;
        const char* last = body.data() + body.size();
        // Digits must follow the # and reach the end of the word: 16# and 2#102 are both rejected.
        if (first == last || std::from_chars(first, last, v, base).ptr != last) return false;
        // A value that fits 32 bits is taken as a bit pattern, so 16#FFFFFFFF becomes the integer
        // -1. The larger 16#100000000 becomes the real 4294967296.
        AOut.IsInt = v <= 0xFFFFFFFFull;
        AOut.Value = AOut.IsInt ? double(static_cast<int32_t>(static_cast<uint32_t>(v))) : double(v);
        return true;
    }
    int64_t i = 0;
    const char* end = body.data() + body.size();
    // An integer must use up the whole word, so 1.5 falls through to the real parse below.
    // 3000000000 is read here but marked real, being beyond 32 bits.
    if (auto r = std::from_chars(body.data(), end, i); r.ptr == end && r.ec == std::errc()) {
        AOut.IsInt = i >= std::numeric_limits<int32_t>::min() && i <= std::numeric_limits<int32_t>::max();
        AOut.Value = static_cast<double>(i);
        return true;
    }
    double d = 0;
    auto r = std::from_chars(body.data(), end, d, std::chars_format::general);
    // from_chars also reads inf and nan, which the finite test turns away.
    if (r.ptr != end || r.ec != std::errc() || !std::isfinite(d)) return false;
    AOut.IsInt = false;
    AOut.Value = d;
    return true;
}

// A value on the stack: a number (integer or real) or a boolean.
enum class Kind : uint8_t { Real, Int, Bool };
// V holds all three kinds: a boolean is 0 or 1, and an integer stays within 32 bits, which a
// double holds exactly. K decides which operators accept the value.
struct Value {
    double V = 0;
    Kind K = Kind::Real;
};

bool FitsInt(double V) { return V >= std::numeric_limits<int32_t>::min() && V <= std::numeric_limits<int32_t>::max(); }

}  // namespace

TqzPDPostScriptFunction::TqzPDPostScriptFunction(TqzPDBaseObject* AFuncObj, TqzPDDictionary* ADict) {
    if (!ADict || !Init(ADict) || !FHasRange || FM < 1 || FN < 1) return;
    if (!AFuncObj || !AFuncObj->IsStream()) return;
    auto* stream = static_cast<TqzPDStream*>(AFuncObj);
    std::string text;
    try {
        stream->Reset();
        // The size is tested before the read, so no byte is taken beyond kMaxText; a longer text
        // is cut there.
        for (int c; text.size() < kMaxText && (c = stream->GetChar()) >= 0;) text.push_back(static_cast<char>(c));
    } catch (const std::exception&) {
        return;
    }
    FOk = Parse(text);
}

TqzPDPostScriptFunction::TqzPDPostScriptFunction(std::string_view AText, int32_t AInputs,
                                                 const std::vector<double>& ARange) {
    // The counts are checked before they index FDomain and FRange. ARange holds two bounds per
    // output, so four numbers mean two outputs, and an odd last number is dropped.
    if (AInputs < 1 || AInputs > kMaxFunctionArgs || ARange.size() < 2 ||
        ARange.size() / 2 > static_cast<size_t>(kMaxFunctionArgs))
        return;
    FM = AInputs;
    for (int32_t i = 0; i < FM; ++i)
        FDomain[i] = {-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    FHasRange = true;
    FN = static_cast<int32_t>(ARange.size() / 2);
    for (int32_t j = 0; j < FN; ++j) FRange[j] = {ARange[2 * j], ARange[2 * j + 1]};
    FOk = Parse(AText.substr(0, std::min(AText.size(), kMaxText)));
}

std::unique_ptr<TqzPDFunction> TqzPDPostScriptFunction::Copy() const {
    // The copy carries the parsed program along and needs no second parse.
    return std::make_unique<TqzPDPostScriptFunction>(*this);
}

// FCode keeps the text even when it is rejected, but no partial program remains. The outermost
// procedure has depth 1, and text after its closing brace is not looked at.
bool TqzPDPostScriptFunction::Parse(std::string_view AText) {
    FCode = std::string(AText);
    FProgram.clear();
    size_t pos = 0;
    SkipSpace(AText, pos);
    if (pos >= AText.size() || AText[pos] != '{') return false;
    ++pos;
    if (!ParseBlock(AText, pos, 1, FProgram)) {
        FProgram.clear();
        return false;
    }
    return true;
}

// The procedure after its "{" up to and with its "}". Procedures stand only
// before if and ifelse; they become jumps over the code they hold.
bool TqzPDPostScriptFunction::ParseBlock(std::string_view T, size_t& P, int32_t ADepth, std::vector<TInstr>& AOut) {
    // Bounds the recursion, which goes one call deeper for each open brace.
    if (ADepth > kMaxNesting) return false;
    std::vector<TInstr> procs[2];
    int32_t pending = 0;  // procedures read and not yet used by if or ifelse
    for (;;) {
        SkipSpace(T, P);
        if (P >= T.size()) return false;
        const char c = T[P];
        if (c == '}') {
            ++P;
            return pending == 0;
        }
        if (c == '{') {
            if (pending == 2) return false;
            ++P;
            // The slot may still hold code from an earlier conditional, and ParseBlock appends to
            // what it is given.
            procs[pending].clear();
            if (!ParseBlock(T, P, ADepth + 1, procs[pending])) return false;
            ++pending;
            continue;
        }
        size_t end = P;
        while (end < T.size() && !IsDelimiter(T[end])) ++end;
        if (end == P) return false;  // a delimiter the calculator does not know
        const std::string_view word = T.substr(P, end - P);
        P = end;
        if (word == "if" || word == "ifelse") {
            const bool two = word == "ifelse";
            if (pending != (two ? 2 : 1)) return false;
            pending = 0;
            // For ifelse the then part is one longer, since a Jump over the else part follows it.
            // {1} {2} ifelse becomes JumpIfFalse 2, Push 1, Jump 1, Push 2.
            const size_t thenSize = procs[0].size() + (two ? 1 : 0);
            if (AOut.size() + thenSize + procs[1].size() + 1 > static_cast<size_t>(kMaxOps)) return false;
            // A jump stores how many instructions to skip, not a position, so a block can be
            // copied into its parent with its inner jumps unchanged.
            AOut.push_back({TOp::JumpIfFalse, false, static_cast<double>(thenSize)});
            AOut.insert(AOut.end(), procs[0].begin(), procs[0].end());
            if (two) {
                AOut.push_back({TOp::Jump, false, static_cast<double>(procs[1].size())});
                AOut.insert(AOut.end(), procs[1].begin(), procs[1].end());
            }
            continue;
        }
        if (pending != 0) return false;  // a procedure that no if or ifelse takes
        if (AOut.size() >= static_cast<size_t>(kMaxOps)) return false;
        TInstr in;
        if (ParseNumber(word, in)) {
            in.Op = TOp::Push;
            AOut.push_back(in);
            continue;
        }
        const auto known = std::find_if(kOps.begin(), kOps.end(), [&](const NamedOp& o) { return o.Name == word; });
        if (known == kOps.end()) return false;
        AOut.push_back({known->Op, false, 0});
    }
}

void TqzPDPostScriptFunction::Transform(TqzDoubleArray AInput, TqzDoubleArray& AOutput) {
    // Run may have written some outputs before it failed, so the loop below overwrites all FN of
    // them.
    FLastFailed = !FOk || !Run(AInput, AOutput);
    if (FLastFailed)
        for (int32_t j = 0; j < FN; ++j) AOutput[j] = FRange[j][0];
}

// Works on a local stack and leaves the object unchanged. Operators test the number and kinds of
// their operands before popping them, and any false return ends the evaluation.
bool TqzPDPostScriptFunction::Run(const TqzDoubleArray& AInput, TqzDoubleArray& AOutput) const {
    std::array<Value, kMaxStack> st;
    int32_t sp = 0;  // values on the stack
    const auto push = [&](double V, Kind K) {
        if (sp >= kMaxStack) return false;
        st[sp++] = {V, K};
        return true;
    };
    // A number result: an integer when both operands were and it fits.
    const auto pushNum = [&](double V, bool Int) {
        // Stops on overflow and on undefined results such as -8 raised to 0.5. An integer result
        // beyond 32 bits turns real: 2147483647 1 add gives the real 2147483648.
        if (!std::isfinite(V)) return false;
        return push(V, Int && FitsInt(V) ? Kind::Int : Kind::Real);
    };
    for (int32_t i = 0; i < FM; ++i) {
        // Inputs go on in order, the last on top, and as reals, so an operator that wants an
        // integer needs cvi first. An unbounded domain lets infinity through the clamp, hence the
        // finite test after it.
        const double x = std::clamp(AInput[i], FDomain[i][0], FDomain[i][1]);
        if (!push(std::isfinite(x) ? x : 0, Kind::Real)) return false;
    }
    constexpr double kDeg = 180.0 / std::numbers::pi;
    size_t steps = 0;
    for (size_t pc = 0; pc < FProgram.size(); ++pc) {
        // Jumps only go forward, so no instruction runs twice and a parsed program stays within
        // this limit; the count would matter if backward jumps were added.
        if (++steps > static_cast<size_t>(kMaxOps)) return false;
        const TInstr& in = FProgram[pc];
        // Operands: a is the one below the top, b the top.
        const auto need = [&](int32_t N) { return sp >= N; };
        const auto num = [&](int32_t FromTop) { return st[sp - 1 - FromTop].K != Kind::Bool; };
        const auto isInt = [&](int32_t FromTop) { return st[sp - 1 - FromTop].K == Kind::Int; };
        switch (in.Op) {
        case TOp::Push:
            if (!push(in.Value, in.IsInt ? Kind::Int : Kind::Real)) return false;
            break;
        // The loop's own ++pc still follows: Jump 1 at index 3 goes on at index 5.
        case TOp::Jump: pc += static_cast<size_t>(in.Value); break;
        case TOp::JumpIfFalse:
            // Only a boolean serves as a condition, not the number 0 or 1, and it is popped
            // whichever way the jump goes.
            if (!need(1) || st[sp - 1].K != Kind::Bool) return false;
            if (st[--sp].V == 0) pc += static_cast<size_t>(in.Value);
            break;
        case TOp::Add:
        case TOp::Sub:
        case TOp::Mul:
        case TOp::Div:
        case TOp::Exp:
        case TOp::Atan: {
            if (!need(2) || !num(0) || !num(1)) return false;
            const bool ints = isInt(0) && isInt(1);
            // Declarators are evaluated left to right, so b takes the top and a the value under
            // it; the other order would reverse sub, div and atan.
            const double b = st[--sp].V, a = st[--sp].V;
            double r = 0;
            // Add, sub and mul of two integers stay integer, while 6 2 div gives the real 3.
            bool keepInt = ints;
            switch (in.Op) {
            case TOp::Add: r = a + b; break;
            case TOp::Sub: r = a - b; break;
            case TOp::Mul: r = a * b; break;
            case TOp::Div:
                if (b == 0) return false;
                r = a / b;
                keepInt = false;
                break;
            case TOp::Exp:
                r = std::pow(a, b);
                keepInt = false;
                break;
            default:  // atan: num den, degrees in [0, 360)
                if (a == 0 && b == 0) return false;
                // atan2 gives -180 to 180 degrees, so -1 0 atan starts as -90 and becomes 270.
                r = std::atan2(a, b) * kDeg;
                if (r < 0) r += 360;
                keepInt = false;
                break;
            }
            if (!pushNum(r, keepInt)) return false;
            break;
        }
        case TOp::Idiv:
        case TOp::Mod: {
            if (!need(2) || !isInt(0) || !isInt(1)) return false;
            // With 64 bits, -2147483648 divided by -1 cannot overflow, and pushNum makes the
            // result real. Division truncates toward zero: -7 2 idiv is -3 and -7 2 mod is -1.
            const auto b = static_cast<int64_t>(st[--sp].V), a = static_cast<int64_t>(st[--sp].V);
            if (b == 0) return false;
            if (!pushNum(static_cast<double>(in.Op == TOp::Idiv ? a / b : a % b), true)) return false;
            break;
        }
        case TOp::Abs:
        case TOp::Neg:
        case TOp::Ceiling:
        case TOp::Floor:
        case TOp::Round:
        case TOp::Truncate: {
            if (!need(1) || !num(0)) return false;
            // The operand's kind is kept, so 2.5 floor gives a real 2, which index or roll would
            // still refuse.
            const bool integer = isInt(0);
            const double a = st[--sp].V;
            double r = a;
            switch (in.Op) {
            case TOp::Abs: r = std::abs(a); break;
            case TOp::Neg: r = -a; break;
            case TOp::Ceiling: r = std::ceil(a); break;
            case TOp::Floor: r = std::floor(a); break;
            // Halves go up: 2.5 gives 3 and -2.5 gives -2, where std::round would give -3.
            case TOp::Round: r = std::floor(a + 0.5); break;
            default: r = std::trunc(a); break;
            }
            if (!pushNum(r, integer)) return false;
            break;
        }
        case TOp::Sqrt:
        case TOp::Ln:
        case TOp::Log:
        case TOp::Sin:
        case TOp::Cos:
        case TOp::Cvr: {
            if (!need(1) || !num(0)) return false;
            const double a = st[--sp].V;
            double r = a;
            switch (in.Op) {
            case TOp::Sqrt:
                if (a < 0) return false;
                r = std::sqrt(a);
                break;
            case TOp::Ln:
            case TOp::Log:
                if (a <= 0) return false;
                r = in.Op == TOp::Ln ? std::log(a) : std::log10(a);
                break;
            // Angles are in degrees. Reducing them to one turn first keeps large angles precise,
            // and dividing by kDeg gives radians.
            case TOp::Sin: r = std::sin(std::fmod(a, 360.0) / kDeg); break;
            case TOp::Cos: r = std::cos(std::fmod(a, 360.0) / kDeg); break;
            // Cvr keeps the number and changes only its kind, through the false passed to pushNum.
            default: break;
            }
            if (!pushNum(r, false)) return false;
            break;
        }
        case TOp::Cvi: {
            if (!need(1) || !num(0)) return false;
            const double r = std::trunc(st[--sp].V);
            // Unlike arithmetic, a value beyond 32 bits fails here and does not turn real, since
            // the result has to be an integer.
            if (!FitsInt(r) || !push(r, Kind::Int)) return false;
            break;
        }
        case TOp::And:
        case TOp::Or:
        case TOp::Xor: {
            if (!need(2)) return false;
            const Kind k = st[sp - 1].K;
            // Both operands must be booleans or both integers. Booleans are stored as 0 and 1, so
            // the same bit operations serve both, and k passes their kind on.
            if (k == Kind::Real || st[sp - 2].K != k) return false;
            const auto b = static_cast<int64_t>(st[--sp].V), a = static_cast<int64_t>(st[--sp].V);
            const int64_t r = in.Op == TOp::And ? (a & b) : in.Op == TOp::Or ? (a | b) : (a ^ b);
            if (!push(static_cast<double>(r), k)) return false;
            break;
        }
        case TOp::Not: {
            if (!need(1) || st[sp - 1].K == Kind::Real) return false;
            Value& v = st[sp - 1];
            // A boolean flips, while an integer has its bits inverted: 5 becomes -6.
            v.V = v.K == Kind::Bool ? (v.V == 0 ? 1 : 0) : static_cast<double>(~static_cast<int32_t>(v.V));
            break;
        }
        case TOp::Bitshift: {
            if (!need(2) || !isInt(0) || !isInt(1)) return false;
            const auto shift = static_cast<int64_t>(st[--sp].V);
            const auto a = static_cast<uint32_t>(static_cast<int32_t>(st[--sp].V));
            // Vacated bits are filled with zeros, so -1 -1 bitshift gives 2147483647. A shift by
            // 32 or more places either way leaves 0, as C++ does not define it for this type.
            uint32_t r = 0;
            if (shift >= 0 && shift < 32) r = a << shift;
            if (shift < 0 && shift > -32) r = a >> -shift;
            if (!push(static_cast<double>(static_cast<int32_t>(r)), Kind::Int)) return false;
            break;
        }
        case TOp::Eq:
        case TOp::Ne: {
            if (!need(2)) return false;
            const Value b = st[--sp], a = st[--sp];
            // An integer and a real compare by value, so 1 equals 1.0, but a number never equals a
            // boolean, although true is stored as 1.
            const bool same = (a.K == Kind::Bool) == (b.K == Kind::Bool) && a.V == b.V;
            if (!push((in.Op == TOp::Eq) == same ? 1 : 0, Kind::Bool)) return false;
            break;
        }
        case TOp::Ge:
        case TOp::Gt:
        case TOp::Le:
        case TOp::Lt: {
            if (!need(2) || !num(0) || !num(1)) return false;
            const double b = st[--sp].V, a = st[--sp].V;
            const bool r = in.Op == TOp::Ge ? a >= b : in.Op == TOp::Gt ? a > b : in.Op == TOp::Le ? a <= b : a < b;
            if (!push(r ? 1 : 0, Kind::Bool)) return false;
            break;
        }
        case TOp::True:
        case TOp::False:
            if (!push(in.Op == TOp::True ? 1 : 0, Kind::Bool)) return false;
            break;
        case TOp::Dup:
            if (!need(1) || !push(st[sp - 1].V, st[sp - 1].K)) return false;
            break;
        case TOp::Exch:
            if (!need(2)) return false;
            std::swap(st[sp - 1], st[sp - 2]);
            break;
        case TOp::Pop:
            if (!need(1)) return false;
            --sp;
            break;
        case TOp::Copy: {
            if (!need(1) || !isInt(0)) return false;
            const auto n = static_cast<int64_t>(st[--sp].V);
            // n counts the values left after its own removal. The checks come before the loop
            // writes above sp: 7 8 2 copy leaves 7 8 7 8.
            if (n < 0 || n > sp || sp + n > kMaxStack) return false;
            for (int64_t k = 0; k < n; ++k) st[sp + k] = st[sp - n + k];
            sp += static_cast<int32_t>(n);
            break;
        }
        case TOp::Index: {
            if (!need(1) || !isInt(0)) return false;
            const auto n = static_cast<int64_t>(st[--sp].V);
            // Index 0 is the top once n is gone: 7 8 9 2 index pushes 7.
            if (n < 0 || n >= sp) return false;
            if (!push(st[sp - 1 - n].V, st[sp - 1 - n].K)) return false;
            break;
        }
        case TOp::Roll: {
            if (!need(2) || !isInt(0) || !isInt(1)) return false;
            const auto j = static_cast<int64_t>(st[--sp].V);
            const auto n = static_cast<int64_t>(st[--sp].V);
            if (n < 0 || n > sp) return false;
            if (n > 0) {
                // Positive j moves values up (toward the top).
                const int64_t shift = ((j % n) + n) % n;
                // Puts the top shift values below the rest of the n. 1 2 3 3 1 roll has shift 1
                // and leaves 3 1 2; with j = -1 the shift is 2 and 2 3 1 remains.
                std::rotate(st.begin() + (sp - n), st.begin() + (sp - shift), st.begin() + sp);
            }
            break;
        }
        }
    }
    // The outputs are the top FN values, the deepest of them first, and values below are ignored.
    // With five values and FN = 3 they come from slots 2, 3 and 4.
    if (sp < FN) return false;
    for (int32_t j = 0; j < FN; ++j) {
        const Value& v = st[sp - FN + j];
        if (v.K == Kind::Bool) return false;
        // std::clamp needs ordered bounds, so an inverted range such as 1 to 0 shrinks to its
        // first bound.
        AOutput[j] = std::clamp(v.V, FRange[j][0], std::max(FRange[j][0], FRange[j][1]));
    }
    return true;
}
