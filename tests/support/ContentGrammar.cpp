/*
 * Checks the operators of a PDF content stream for tests, and lists them in order. A lexer cuts
 * the text into operands and operators; operands pile up until an operator arrives, which is
 * looked up in a table for the operands it takes and the class that says where it may stand. The
 * checker carries a little state from one operator to the next (open path, text object, saved
 * graphics states) and collects faults as text with byte offsets instead of stopping at the first.
 * Only text that cannot be cut into tokens ends the reading early.
 */
#include "ContentGrammar.h"

#include <cctype>
#include <map>
#include <optional>

namespace orivant::test {

namespace {

// Operand kinds: n number, m name, s string, a array, d dictionary or name,
// x anything. "*" as the whole signature: any number of numbers, optionally
// ending in a name (the colour operators of general colour spaces).
enum class Cls { General, Colour, Path, Paint, Clip, TextObject, TextState, TextPos, TextShow, Marked, Other, Compat };

// Kinds has one letter per operand, in the order written, so its length is also the operand count:
// "mn" for Tf means a name, then a number. The signature "*" is the exception and is handled
// apart.
struct Op {
    std::string_view Kinds;
    Cls Class;
};

// Built on the first call and shared after that. An operator missing here is reported as unknown;
// the class given here decides which order rules apply to it, and those in Other are told apart by
// name.
const std::map<std::string, Op, std::less<>>& Table() {
    static const std::map<std::string, Op, std::less<>> t = {
        {"w", {"n", Cls::General}},   {"J", {"n", Cls::General}},   {"j", {"n", Cls::General}},
        {"M", {"n", Cls::General}},   {"d", {"an", Cls::General}},  {"ri", {"m", Cls::General}},
        {"i", {"n", Cls::General}},   {"gs", {"m", Cls::General}},  {"q", {"", Cls::Other}},
        {"Q", {"", Cls::Other}},      {"cm", {"nnnnnn", Cls::Other}},
        {"CS", {"m", Cls::Colour}},   {"cs", {"m", Cls::Colour}},   {"SC", {"*", Cls::Colour}},
        {"SCN", {"*", Cls::Colour}},  {"sc", {"*", Cls::Colour}},   {"scn", {"*", Cls::Colour}},
        {"G", {"n", Cls::Colour}},    {"g", {"n", Cls::Colour}},    {"RG", {"nnn", Cls::Colour}},
        {"rg", {"nnn", Cls::Colour}}, {"K", {"nnnn", Cls::Colour}}, {"k", {"nnnn", Cls::Colour}},
        {"m", {"nn", Cls::Path}},     {"l", {"nn", Cls::Path}},     {"c", {"nnnnnn", Cls::Path}},
        {"v", {"nnnn", Cls::Path}},   {"y", {"nnnn", Cls::Path}},   {"h", {"", Cls::Path}},
        {"re", {"nnnn", Cls::Path}},
        {"S", {"", Cls::Paint}},      {"s", {"", Cls::Paint}},      {"f", {"", Cls::Paint}},
        {"F", {"", Cls::Paint}},      {"f*", {"", Cls::Paint}},     {"B", {"", Cls::Paint}},
        {"B*", {"", Cls::Paint}},     {"b", {"", Cls::Paint}},      {"b*", {"", Cls::Paint}},
        {"n", {"", Cls::Paint}},      {"W", {"", Cls::Clip}},       {"W*", {"", Cls::Clip}},
        {"BT", {"", Cls::TextObject}}, {"ET", {"", Cls::TextObject}},
        {"Tc", {"n", Cls::TextState}}, {"Tw", {"n", Cls::TextState}}, {"Tz", {"n", Cls::TextState}},
        {"TL", {"n", Cls::TextState}}, {"Tf", {"mn", Cls::TextState}}, {"Tr", {"n", Cls::TextState}},
        {"Ts", {"n", Cls::TextState}},
        {"Td", {"nn", Cls::TextPos}}, {"TD", {"nn", Cls::TextPos}}, {"Tm", {"nnnnnn", Cls::TextPos}},
        {"T*", {"", Cls::TextPos}},
        {"Tj", {"s", Cls::TextShow}}, {"TJ", {"a", Cls::TextShow}}, {"'", {"s", Cls::TextShow}},
        {"\"", {"nns", Cls::TextShow}},
        {"Do", {"m", Cls::Other}},    {"sh", {"m", Cls::Other}},    {"BI", {"", Cls::Other}},
        {"d0", {"nn", Cls::Other}},   {"d1", {"nnnnnn", Cls::Other}},
        {"MP", {"m", Cls::Marked}},   {"DP", {"md", Cls::Marked}},  {"BMC", {"m", Cls::Marked}},
        {"BDC", {"md", Cls::Marked}}, {"EMC", {"", Cls::Marked}},
        {"BX", {"", Cls::Compat}},    {"EX", {"", Cls::Compat}},
    };
    return t;
}

bool IsWhite(char c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }
bool IsDelim(char c) { return std::string_view("()<>[]{}/%").find(c) != std::string_view::npos; }

// At is the offset of the token's first byte, which faults report. Text is the word itself for
// numbers, names (slash included) and operators, and the message for errors; for strings, arrays
// and dictionaries it does not hold their content.
struct Token {
    char Kind;  // n number, m name, s string, a array, d dictionary, o operator, e error
    std::string Text;
    size_t At;
};

// Reads forward through one view with a single position, which nested values and inline image data
// move as well. The text must outlive the lexer, as it is not copied.
class Lexer {
public:
    explicit Lexer(std::string_view s) : S(s) {}

    // A comment counts as white space and runs up to the line end, which the next round then
    // skips.
    void SkipWhite() {
        while (P < S.size()) {
            if (IsWhite(S[P])) ++P;
            else if (S[P] == '%') while (P < S.size() && S[P] != '\n' && S[P] != '\r') ++P;
            else break;
        }
    }

    std::optional<Token> Next() {
        SkipWhite();
        if (P >= S.size()) return std::nullopt;
        // Kept before anything moves the position, so that a fault in a long string or array
        // points at its start.
        const size_t at = P;
        const char c = S[P];
        if (c == '(') return Token{LiteralString() ? 's' : 'e', "unterminated string", at};
        // Has to come before the test for a single '<', which would take a dictionary for a hex
        // string.
        if (c == '<' && P + 1 < S.size() && S[P + 1] == '<') return Token{Nested("<<", ">>") ? 'd' : 'e', "bad dictionary", at};
        if (c == '<') {
            const size_t end = S.find('>', P);
            if (end == std::string_view::npos) return Token{'e', "unterminated hex string", at};
            // White space is allowed between the digits, and an empty <> passes as a string.
            for (size_t i = P + 1; i < end; ++i)
                if (!std::isxdigit(static_cast<unsigned char>(S[i])) && !IsWhite(S[i]))
                    return Token{'e', "bad hex string", at};
            P = end + 1;
            return Token{'s', "", at};
        }
        // A closing bracket that belongs to an array is consumed inside Nested, so one met further
        // down here has no partner.
        if (c == '[') return Token{Nested("[", "]") ? 'a' : 'e', "bad array", at};
        if (c == ']' || c == '>' || c == ')' || c == '{' || c == '}')
            return ++P, Token{'e', std::string("stray ") + c, at};
        if (c == '/') {
            ++P;
            while (P < S.size() && !IsWhite(S[P]) && !IsDelim(S[P])) ++P;
            return Token{'m', std::string(S.substr(at, P - at)), at};
        }
        while (P < S.size() && !IsWhite(S[P]) && !IsDelim(S[P])) ++P;
        // Each delimiter was dealt with above or, for '%', in SkipWhite, so the word has at least
        // one character.
        std::string word(S.substr(at, P - at));
        // Whatever does not read as a number becomes an operator: 1.2.3 ends up reported as an
        // unknown one.
        if (IsNumber(word)) return Token{'n', word, at};
        return Token{'o', word, at};
    }

    // After ID: one white-space byte, then data up to white space, EI and
    // a delimiter or white space.
    bool SkipInlineData() {
        // Steps over the single byte that separates ID from the data. The search looks back at
        // that byte, so empty data, as in "ID EI", is found too.
        if (P < S.size()) ++P;
        for (; P + 2 <= S.size(); ++P) {
            // The data is binary and may hold the letters EI by chance, so they count only with
            // white space before them and an end, white space or delimiter after. In "ID xEI EI"
            // the first pair follows an x and is passed over.
            if (S[P] == 'E' && S[P + 1] == 'I' && P > 0 && IsWhite(S[P - 1]) &&
                (P + 2 == S.size() || IsWhite(S[P + 2]) || IsDelim(S[P + 2]))) {
                P += 2;
                return true;
            }
        }
        return false;
    }

    // An optional sign, then digits with at most one point, which may lead or trail: "-.5" and
    // "4." are numbers; "-", "." and "1e5" are not.
    static bool IsNumber(std::string_view w) {
        size_t i = 0;
        if (i < w.size() && (w[i] == '+' || w[i] == '-')) ++i;
        bool digits = false, dot = false;
        for (; i < w.size(); ++i) {
            if (std::isdigit(static_cast<unsigned char>(w[i]))) digits = true;
            else if (w[i] == '.' && !dot) dot = true;
            else return false;
        }
        // A sign or a point alone gets this far and fails for want of a digit.
        return digits;
    }

private:
    // Starts on the opening bracket, which brings the depth to 1, and ends past the bracket that
    // brings it back to 0. Balanced brackets inside need no backslash: (a(b)c) is one string.
    bool LiteralString() {
        int depth = 0;
        for (; P < S.size(); ++P) {
            // Skips the escaped character as well, so that \( and \) do not change the depth.
            if (S[P] == '\\') ++P;
            else if (S[P] == '(') ++depth;
            else if (S[P] == ')' && --depth == 0) {
                ++P;
                return true;
            }
        }
        return false;
    }
    // An array or dictionary: its tokens are checked to be valid values.
    bool Nested(std::string_view open, std::string_view close) {
        // Steps over the opening mark, then takes values until the closing one. Values inside may
        // be arrays or dictionaries themselves, which come back here through Next.
        P += open.size();
        for (;;) {
            SkipWhite();
            if (P >= S.size()) return false;
            // Must be tested before Next, which would report the closing mark as a stray
            // character.
            if (S.substr(P, close.size()) == close) {
                P += close.size();
                return true;
            }
            auto t = Next();
            if (!t || t->Kind == 'e') return false;
            // Bare words other than these three are not values, so an operator inside an array
            // makes the whole array bad.
            if (t->Kind == 'o' && t->Text != "true" && t->Text != "false" && t->Text != "null") return false;
        }
    }

    std::string_view S;
    // May end up one past the size when the text stops on a backslash inside a string, so compare
    // it with < or >=, not for equality.
    size_t P = 0;

public:
    size_t Pos() const { return P; }
};

// A name also fits where a dictionary is wanted, as in /Span /P1 BDC, where it stands for a
// property list kept elsewhere.
bool KindFits(char want, const Token& t) {
    switch (want) {
    case 'n': return t.Kind == 'n';
    case 'm': return t.Kind == 'm';
    case 's': return t.Kind == 's';
    case 'a': return t.Kind == 'a';
    case 'd': return t.Kind == 'd' || t.Kind == 'm';
    default: return true;
    }
}

}  // namespace

// Returns an empty list when nothing is wrong. A fault does not reset the tracking, so one mistake
// can bring further faults after it.
std::vector<std::string> CheckContentGrammar(std::string_view AContent) {
    std::vector<std::string> faults;
    auto fault = [&](size_t at, const std::string& what) {
        faults.push_back("offset " + std::to_string(at) + ": " + what);
    };
    Lexer lex(AContent);
    std::vector<Token> operands;
    // Goes from None to Started with m or re, to Clipped with W or W*, and back to None with a
    // painting operator.
    enum class Path { None, Started, Clipped } path = Path::None;
    bool inText = false;
    int saveDepth = 0;
    // Needed beside saveDepth and inText, which cannot tell in which order the two kinds were
    // opened.
    std::vector<char> nesting;  // 'q' and 'T' in the order opened
    while (auto tok = lex.Next()) {
        if (tok->Kind == 'e') {
            fault(tok->At, tok->Text);
            // Nothing after a broken token can be cut reliably. The checks at the end still run:
            // "BT (abc" gives the unterminated string at offset 3 and the missing ET at offset 7.
            break;
        }
        if (tok->Kind != 'o') {
            if (tok->Text == "true" || tok->Text == "false") tok->Kind = 'x';
            operands.push_back(*tok);
            continue;
        }
        const std::string& name = tok->Text;
        if (name == "true" || name == "false" || name == "null") {
            // The kind x matches no signature in the table, so these words are faults as direct
            // operands; inside arrays and dictionaries they are accepted.
            operands.push_back(Token{'x', name, tok->At});
            continue;
        }
        const auto it = Table().find(name);
        if (it == Table().end()) {
            fault(tok->At, "unknown operator " + name);
            // Dropped with the unknown operator, or they would be counted for the next one.
            operands.clear();
            continue;
        }
        const Op& op = it->second;
        // Operands.
        if (op.Kinds == "*") {
            // At least one operand is needed, and a name may only be the last: "0.5 0.2 /P1 scn"
            // passes, "/P1 0.5 scn" does not.
            bool ok = !operands.empty();
            for (size_t i = 0; i < operands.size(); ++i)
                if (!(operands[i].Kind == 'n' || (i + 1 == operands.size() && operands[i].Kind == 'm'))) ok = false;
            if (!ok) fault(tok->At, name + " with bad operands");
        } else if (operands.size() != op.Kinds.size()) {
            fault(tok->At, name + " takes " + std::to_string(op.Kinds.size()) + " operands, got " +
                               std::to_string(operands.size()));
        } else {
            for (size_t i = 0; i < operands.size(); ++i)
                if (!KindFits(op.Kinds[i], operands[i])) fault(operands[i].At, "operand " + std::to_string(i + 1) + " of " + name + " has the wrong kind");
        }
        // Cleared after a fault too, so each operator is judged on its own operands. From here on
        // only the position of the operator counts.
        operands.clear();
        // Order.
        if (path != Path::None && op.Class != Cls::Path && op.Class != Cls::Paint && op.Class != Cls::Clip) {
            fault(tok->At, name + " inside a path");
        }
        // Stricter than the check before it: once clipped, even more path segments are wrong. An
        // operator such as gs at this point gets both faults.
        if (path == Path::Clipped && op.Class != Cls::Paint) fault(tok->At, name + " between a clip and its painting operator");
        switch (op.Class) {
        case Cls::Path:
            if (inText) fault(tok->At, name + " inside a text object");
            // Only these two can begin a path; the others continue from a current point. While a
            // path is open they leave the state alone, so a further m does not undo a clip.
            if (name == "m" || name == "re") {
                if (path == Path::None) path = Path::Started;
            } else if (path == Path::None) {
                fault(tok->At, name + " without a current point");
            }
            break;
        case Cls::Paint:
            if (path == Path::None) fault(tok->At, name + " without a path");
            // Painting ends the path, and n does so as well without drawing, which is why "re W n"
            // is complete.
            path = Path::None;
            break;
        case Cls::Clip:
            if (path == Path::None) fault(tok->At, name + " without a path");
            else path = Path::Clipped;
            break;
        case Cls::TextObject:
            if (name == "BT") {
                if (inText) fault(tok->At, "BT inside a text object");
                inText = true;
                nesting.push_back('T');
            } else {
                // For "BT q ET" the top of nesting is q, so the fault is that ET closes across it.
                if (!inText) fault(tok->At, "ET without BT");
                else if (nesting.empty() || nesting.back() != 'T') fault(tok->At, "ET closes across a q");
                inText = false;
                // Removes only its own mark, leaving an open q for the Q that follows.
                if (!nesting.empty() && nesting.back() == 'T') nesting.pop_back();
            }
            break;
        case Cls::TextPos:
        case Cls::TextShow:
            if (!inText) fault(tok->At, name + " outside a text object");
            break;
        case Cls::Other:
            if (name == "q" || name == "Q" || name == "cm" || name == "Do" || name == "sh" || name == "BI") {
                if (inText) fault(tok->At, name + " inside a text object");
            }
            if (name == "q") {
                ++saveDepth;
                nesting.push_back('q');
            } else if (name == "Q") {
                // The depth stays at 0 here, so a surplus Q cannot hide a missing one later.
                if (saveDepth == 0) fault(tok->At, "Q without q");
                else {
                    --saveDepth;
                    if (!nesting.empty() && nesting.back() == 'q') nesting.pop_back();
                }
            } else if (name == "BI") {
                // Key-value pairs up to ID, then the data up to EI.
                bool sawId = false;
                // Read here rather than in the main loop, so the keys and values do not pile up as
                // operands and ID is not looked up in the table.
                while (auto t = lex.Next()) {
                    if (t->Kind == 'o' && t->Text == "ID") {
                        sawId = true;
                        break;
                    }
                    if (t->Kind == 'e') break;
                }
                // The data is skipped only when ID was seen, as otherwise the position is not at
                // its start. The fault points at BI.
                if (!sawId || !lex.SkipInlineData()) fault(tok->At, "inline image without ID ... EI");
            }
            break;
        default:
            break;
        }
    }
    // Reports the first of them: for "1 0 0" after the last operator, the offset of the 1.
    if (!operands.empty()) fault(operands.front().At, "operands left without an operator");
    if (path != Path::None) fault(AContent.size(), "path left open at the end");
    if (inText) fault(AContent.size(), "BT without ET at the end");
    if (saveDepth != 0) fault(AContent.size(), std::to_string(saveDepth) + " q without Q at the end");
    return faults;
}

// Lists names only, with no look at the table, operands or order, so unknown operators are
// included. A broken token ends the list, and what came before it is returned. "q /F1 12 Tf BI /W
// 1 ID x EI Q" gives q, Tf, BI, EI, Q.
std::vector<std::string> ContentOperators(std::string_view AContent) {
    std::vector<std::string> ops;
    Lexer lex(AContent);
    while (auto tok = lex.Next()) {
        if (tok->Kind == 'e') break;
        if (tok->Kind != 'o' || tok->Text == "true" || tok->Text == "false" || tok->Text == "null") continue;
        ops.push_back(tok->Text);
        if (tok->Text == "BI") {
            // Passes over the image's keys and values, and ID itself, which are not listed.
            while (auto t = lex.Next())
                if (t->Kind == 'o' && t->Text == "ID") break;
            lex.SkipInlineData();
            ops.push_back("EI");
        }
    }
    return ops;
}

}  // namespace orivant::test
