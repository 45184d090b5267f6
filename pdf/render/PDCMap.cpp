/*
 * Parses CMap text into look-up tables and uses them to turn the bytes of a shown string into
 * codes, CIDs and Unicode values. The tokenizer feeds the parser, whose constructor collects
 * ranges, single codes and code spaces, stamps each mapping with a rising place number, and then
 * derives the indexes that the look-ups read. When several definitions cover one code, the highest
 * place number decides. A font's map holds up to three such parsers: its own, one from CID to
 * Unicode, and a horizontal twin that tells vertical variants apart. An identity map has no parser
 * of its own and takes its codes straight from the bytes.
 */
#include "PDCMap.h"

#include "CMapFolder.h"
#include "DenseCodeTable.h"
#include "PDStream.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <span>
#include <sstream>

namespace {

bool IsWhite(unsigned char c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }

// These characters end a plain token without white space between, so "12<0041>" reads as "12" and
// then "<0041>".
bool IsDelimiter(unsigned char c) {
    return c == '%' || c == '(' || c == ')' || c == '/' || c == '<' || c == '>' || c == '[' || c == ']' ||
           c == '{' || c == '}';
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The hex digits of a "<...>" token, or nothing when it is not one.
std::optional<std::string> HexDigits(const std::string& AToken) {
    // The closing bracket is not asked for, because the tokenizer cuts a token at kMaxToken
    // characters and may drop it.
    if (AToken.empty() || AToken.front() != '<') return std::nullopt;
    std::string digits;
    for (char c : AToken) {
        if (c == '<' || c == '>') continue;
        if (HexDigit(c) < 0) return std::nullopt;
        digits += c;
    }
    if (digits.empty()) return std::nullopt;
    return digits;
}

// The value of a token: hexadecimal in angle brackets (at most AMaxDigits
// leading digits count), else decimal. Nothing for a token that is no number.
std::optional<int64_t> TokenValue(const std::string& AToken, size_t AMaxDigits) {
    if (auto digits = HexDigits(AToken)) {
        int64_t v = 0;
        // Digits past the limit are ignored, not treated as an error: with a limit of 4,
        // "<00410042>" gives 0x0041.
        const size_t n = std::min(digits->size(), AMaxDigits);
        for (size_t i = 0; i < n; ++i) v = v * 16 + HexDigit((*digits)[i]);
        return v;
    }
    // Twelve characters at most keep the decimal sum far below the int64_t limit, so the loop
    // needs no overflow check.
    if (AToken.empty() || AToken.size() > 12) return std::nullopt;
    int64_t v = 0;
    size_t i = 0;
    bool negative = false;
    if (AToken[0] == '-' || AToken[0] == '+') {
        negative = AToken[0] == '-';
        i = 1;
    }
    if (i >= AToken.size()) return std::nullopt;
    for (; i < AToken.size(); ++i) {
        if (AToken[i] < '0' || AToken[i] > '9') return std::nullopt;
        v = v * 10 + (AToken[i] - '0');
    }
    return negative ? -v : v;
}

// Maps with more entries than this answer two-byte codes from a table.
constexpr size_t kDenseAbove = 256;

// Codes are at most four bytes.
constexpr size_t kCodeDigits = 8;
// A Unicode destination of up to this many digits is one value.
constexpr size_t kUnitDigits = 4;

// A destination of a Unicode map: the value a code maps to (the first
// character, a surrogate pair read as its code point) and, when it is more
// than one character, its whole text.
struct TqzDestination {
    int64_t Value = 0;
    std::u16string Text;
};

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The destination a token gives in a Unicode map: hexadecimal UTF-16 (at
// most a ligature's worth of units), or a number; nothing for a token
// that is neither.
std::optional<TqzDestination> UnicodeDestination(const std::string& AToken) {
    constexpr size_t kMaxUnits = 32;
    const auto digits = HexDigits(AToken);
    // Up to four digits, a decimal number, or a digit count that does not divide into whole units
    // is read as one value from its leading digits, without text: "<41>" gives 0x41.
    if (!digits || digits->size() <= kUnitDigits || digits->size() % kUnitDigits) {
        auto v = TokenValue(AToken, kUnitDigits);
        if (!v) return std::nullopt;
        return TqzDestination{*v, {}};
    }
    std::u16string units;
    for (size_t i = 0; i < digits->size() && units.size() < kMaxUnits; i += kUnitDigits) {
        char16_t u = 0;
        for (size_t k = i; k < i + kUnitDigits; ++k) u = static_cast<char16_t>(u * 16 + HexDigit((*digits)[k]));
        units.push_back(u);
    }
    // units[1] exists here: more than four digits in multiples of four means at least eight, so
    // two units or more.
    const bool pair = IsHighSurrogate(units[0]) && IsLowSurrogate(units[1]);
    TqzDestination d;
    // For <D83DDE00> this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    d.Value = pair ? 0x10000 + ((int64_t(units[0]) - 0xD800) << 10) + (units[1] - 0xDC00) : units[0];
    // A lone surrogate pair counts as one character and leaves Text empty, so a range that starts
    // with it steps by code point. Text that is stored has at least two units, which GetText
    // relies on when it touches the last one.
    if (units.size() > (pair ? 2u : 1u)) d.Text = std::move(units);
    return d;
}

// True for the token "<>" (the tokenizer drops white space inside the
// brackets): a destination of no characters.
bool IsEmptyHex(const std::string& AToken) { return AToken == "<>"; }

std::string StripParens(std::string AText) {
    std::erase(AText, '(');
    std::erase(AText, ')');
    return AText;
}

}  // namespace

// Skips white space and comments, then picks the token's kind by its first character. Characters
// past kMaxToken are still consumed but not kept, so an overlong token is shortened and its tail
// does not come back as further tokens.
bool TqzPSTokenizer::GetNextToken(std::string& Token) {
    Token.clear();
    const size_t n = FData.size();
    auto add = [&](char c) {
        if (Token.size() < kMaxToken) Token += c;
    };
    // Loops because a comment may be followed by more white space or by another comment.
    for (;;) {
        while (FPos < n && IsWhite(static_cast<unsigned char>(FData[FPos]))) ++FPos;
        if (FPos >= n) return false;
        if (FData[FPos] != '%') break;
        while (FPos < n && FData[FPos] != '\r' && FData[FPos] != '\n') ++FPos;
    }
    const char c = FData[FPos];
    if (c == '(') {
        add(c);
        ++FPos;
        while (FPos < n) {
            const char d = FData[FPos++];
            add(d);
            // FPos already stands after d, so FPos - 2 is the character before it. The opening
            // parenthesis was consumed first, so this index cannot fall before the data. An
            // escaped "\)" does not end the string.
            if (d == ')' && FData[FPos - 2] != '\\') break;
        }
    } else if (c == '[' || c == ']' || c == '{' || c == '}') {
        add(c);
        ++FPos;
    } else if (c == '<' && FPos + 1 < n && FData[FPos + 1] == '<') {
        // Dictionaries open and close with tokens of their own, so entries
        // written inside one are read like any others.
        Token = "<<";
        FPos += 2;
    } else if (c == '>' && FPos + 1 < n && FData[FPos + 1] == '>') {
        Token = ">>";
        FPos += 2;
    } else if (c == '<') {
        while (FPos < n) {
            const char d = FData[FPos++];
            // White space inside the brackets is dropped, so "<00 41>" and "<0041>" give the same
            // token.
            if (!IsWhite(static_cast<unsigned char>(d))) add(d);
            if (d == '>') break;
        }
    } else {
        // The first character is taken whatever it is. That lets "/" open a name, and it makes a
        // stray ")" or ">" a token of its own, so the position moves on with each call.
        add(c);
        ++FPos;
        while (FPos < n && !IsWhite(static_cast<unsigned char>(FData[FPos])) &&
               !IsDelimiter(static_cast<unsigned char>(FData[FPos])))
            add(FData[FPos++]);
    }
    return true;
}

// Runs in two phases. The loop hands each section to its reader, which consumes tokens up to the
// section's end word; the look-up tables are derived only after the loop, when the lists are
// final.
TqzPDCMapParser::TqzPDCMapParser(std::string_view AText, const TqzCMapResolver& AResolver, int ADepth) {
    TqzPSTokenizer t(AText);
    std::string token, previous;
    while (t.GetNextToken(token)) {
        if (token == "/Registry" || token == "/Ordering" || token == "/Supplement") {
            std::string value;
            if (!t.GetNextToken(value)) break;
            (token == "/Registry" ? FRegistry : token == "/Ordering" ? FOrdering : FSupplement) = value;
        } else if (token == "/WMode") {
            std::string value;
            if (!t.GetNextToken(value)) break;
            // A value other than 0 or 1 is ignored and leaves the mode as it was.
            if (auto v = TokenValue(value, kCodeDigits); v && (*v == 0 || *v == 1)) FWMode = static_cast<int>(*v);
        } else if (token == "begincodespacerange") {
            ReadCodeSpaces(t);
        } else if (token == "begincidrange") {
            ReadRanges(t, false);
        } else if (token == "beginbfrange") {
            ReadRanges(t, true);
        } else if (token == "begincidchar" || token == "beginbfchar") {
            bool end = false;
            // The section reader may itself consume "endcmap"; the flag passes that on so that
            // parsing stops here as well.
            ReadSingles(t, token == "beginbfchar", end);
            if (end) break;
        } else if (token == "usecmap") {
            // "usecmap" follows its operand, as in "/Name usecmap", so the name is the token
            // remembered from the round before. The depth check also ends the recursion for maps
            // that name each other or themselves.
            if (previous.size() > 1 && previous[0] == '/' && AResolver && ADepth < kMaxUseCMapDepth) {
                FUseCMap = previous.substr(1);
                // The parent is parsed completely, its own parents included, before it is merged.
                if (auto text = AResolver(FUseCMap)) TakeParent(TqzPDCMapParser(*text, AResolver, ADepth + 1));
            }
        } else if (token == "endcmap") {
            break;
        }
        previous = token;
    }
    FRegistry = StripParens(FRegistry);
    FOrdering = StripParens(FOrdering);
    // The index holds pointers into FCodeList, so it is built after the last insertion, and the
    // list must not change from here on.
    FCodeIndex.reserve(FCodeList.size());
    for (const TqzCIDCode& c : FCodeList) {
        auto& slot = FCodeIndex[c.CID];
        if (!slot || slot->Order < c.Order) slot = &c;
    }
    BuildRangeSpans();
    if (FCIDList.size() + FCodeList.size() > kDenseAbove) BuildDense();
}

// Cuts the covered codes at each range edge and records the winner of each piece. With A = 10–50
// at place 0 and B = 20–30 at place 1, the edges are 10, 20, 31 and 51, and the spans are 10–19
// for A, 20–30 for B and 31–50 for A.
void TqzPDCMapParser::BuildRangeSpans() {
    FRangeSpans.clear();
    if (FCIDList.empty()) return;
    // A sweep over the codes where some range starts or ends, keeping the
    // ranges in force in a heap by their place, the last defined on top.
    std::vector<uint32_t> byStart(FCIDList.size());
    for (uint32_t i = 0; i < byStart.size(); ++i) byStart[i] = i;
    std::sort(byStart.begin(), byStart.end(),
              [&](uint32_t a, uint32_t b) { return FCIDList[a].CIDStart < FCIDList[b].CIDStart; });
    std::vector<uint64_t> edges;
    edges.reserve(2 * FCIDList.size());
    for (const TqzCIDRange& r : FCIDList) {
        edges.push_back(r.CIDStart);
        // The edge lies one past the end and is kept in 64 bits, because a range ending at
        // 0xFFFFFFFF would wrap to 0.
        edges.push_back(uint64_t(r.CIDEnd) + 1);
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    const auto later = [&](uint32_t a, uint32_t b) { return FCIDList[a].Order < FCIDList[b].Order; };
    std::vector<uint32_t> inForce;  // a heap by Order
    size_t next = 0;
    // The set of ranges in force does not change between two neighbouring edges, so one look at
    // the heap settles the whole piece. The last edge only closes the piece before it.
    for (size_t e = 0; e + 1 < edges.size(); ++e) {
        const uint64_t at = edges[e];
        while (next < byStart.size() && FCIDList[byStart[next]].CIDStart <= at) {
            inForce.push_back(byStart[next++]);
            std::push_heap(inForce.begin(), inForce.end(), later);
        }
        // Only the top is checked for having ended. A finished range lower in the heap does no
        // harm and is removed if it comes to the top.
        while (!inForce.empty() && FCIDList[inForce.front()].CIDEnd < at) {
            std::pop_heap(inForce.begin(), inForce.end(), later);
            inForce.pop_back();
        }
        if (inForce.empty()) continue;
        const uint32_t first = static_cast<uint32_t>(at), last = static_cast<uint32_t>(edges[e + 1] - 1);
        // An edge of a losing range does not change the winner, so the pieces on both sides of it
        // are joined into one span.
        if (!FRangeSpans.empty() && FRangeSpans.back().Range == inForce.front() &&
            uint64_t(FRangeSpans.back().Last) + 1 == at)
            FRangeSpans.back().Last = last;
        else
            FRangeSpans.push_back({first, last, inForce.front()});
    }
}

// Merges by renumbering. If the parent used places 0 to 2, its FNextOrder is 3, and this map's
// place 0 becomes 3. Lists, empty codes and texts must all shift by the same amount, since places
// are compared across them and texts are keyed by place. Definitions read before "usecmap"
// therefore beat the parent's too. This has to run before FCodeIndex is built, as inserting moves
// the entries.
void TqzPDCMapParser::TakeParent(const TqzPDCMapParser& AParent) {
    // The parent's entries come first, so this map's own win the look-ups.
    const uint32_t shift = AParent.FNextOrder;
    for (TqzCIDRange& r : FCIDList) r.Order += shift;
    for (TqzCIDCode& c : FCodeList) c.Order += shift;
    for (auto& [code, order] : FEmptyCodes) order += shift;
    FNextOrder += shift;
    FCIDList.insert(FCIDList.begin(), AParent.FCIDList.begin(), AParent.FCIDList.end());
    FCodeList.insert(FCodeList.begin(), AParent.FCodeList.begin(), AParent.FCodeList.end());
    FCodeSpaces.insert(FCodeSpaces.begin(), AParent.FCodeSpaces.begin(), AParent.FCodeSpaces.end());
    // The parent's code spaces stand first, so a cut at the limit drops this map's own last ones.
    if (FCodeSpaces.size() > kMaxCodeSpaces) FCodeSpaces.resize(kMaxCodeSpaces);
    std::unordered_map<uint32_t, std::u16string> texts = AParent.FTexts;
    // The shifted keys start at the parent's FNextOrder, above its own places, so they cannot
    // collide with its texts.
    for (auto& [order, text] : FTexts) texts.emplace(order + shift, std::move(text));
    FTexts = std::move(texts);
    // emplace leaves an existing entry alone, so where both maps empty the same code, this map's
    // later place is kept.
    for (const auto& [code, order] : AParent.FEmptyCodes) FEmptyCodes.emplace(code, order);
    if (FRegistry.empty()) FRegistry = AParent.FRegistry;
    if (FOrdering.empty()) FOrdering = AParent.FOrdering;
    if (FSupplement.empty()) FSupplement = AParent.FSupplement;
}

void TqzPDCMapParser::ReadCodeSpaces(TqzPSTokenizer& T) {
    std::string lo, hi;
    while (T.GetNextToken(lo) && lo != "endcodespacerange" && lo != "endcmap") {
        if (!T.GetNextToken(hi)) return;
        auto l = HexDigits(lo), h = HexDigits(hi);
        // Both ends need the same even number of digits, because that number gives the code
        // length: "<8140> <9FFC>" is a two-byte range, while "<00> <80>" is a one-byte one. A pair
        // that fails is skipped and reading goes on.
        if (!l || !h || l->size() != h->size() || l->size() > kCodeDigits || l->size() % 2) continue;
        TqzCodeSpaceRange r;
        r.Low = static_cast<uint32_t>(*TokenValue(lo, kCodeDigits));
        r.High = static_cast<uint32_t>(*TokenValue(hi, kCodeDigits));
        r.Bytes = static_cast<int>(l->size() / 2);
        if (FCodeSpaces.size() < kMaxCodeSpaces) FCodeSpaces.push_back(r);
    }
}

void TqzPDCMapParser::ReadRanges(TqzPSTokenizer& T, bool AUnicode) {
    std::string lo, hi, dest;
    // A definition of several characters keeps its text under its place.
    auto add = [&](uint32_t a, uint32_t b, const TqzDestination& d) {
        if (FCIDList.size() >= kMaxEntries) return;
        const bool several = !d.Text.empty();
        // The text is filed under the place that the next statement gives to the range; the two
        // must stay the same number for GetText to find it.
        if (several && FTexts.size() < kMaxEntries) FTexts[FNextOrder] = d.Text;
        FCIDList.push_back({a, b, d.Value, FNextOrder++, !several});
    };
    auto destination = [&](const std::string& AToken) -> std::optional<TqzDestination> {
        if (AUnicode) return UnicodeDestination(AToken);
        auto v = TokenValue(AToken, kCodeDigits);
        if (!v) return std::nullopt;
        return TqzDestination{*v, {}};
    };
    while (T.GetNextToken(lo) && lo != "endcidrange" && lo != "endbfrange" && lo != "endcmap") {
        if (!T.GetNextToken(hi) || !T.GetNextToken(dest)) return;
        auto l = TokenValue(lo, kCodeDigits), h = TokenValue(hi, kCodeDigits);
        // An array gives one destination per code: "<0010> <0012> [<0041> <0042> <0043>]" becomes
        // three one-code ranges, 0x10 to 0x41, 0x11 to 0x42 and 0x12 to 0x43. It is read to its
        // closing bracket even when the ends are unreadable, so that the next entry starts on the
        // right token.
        if (dest == "[") {
            std::string element;
            int64_t code = l.value_or(0);
            while (T.GetNextToken(element) && element != "]") {
                auto d = destination(element);
                if (d && l && h && code <= *h) add(static_cast<uint32_t>(code), static_cast<uint32_t>(code), *d);
                // An unreadable element still uses up its code, which keeps the elements after it
                // on their own codes.
                ++code;
            }
            continue;
        }
        auto d = destination(dest);
        // BuildRangeSpans counts on a range's end not lying before its start, so a reversed one is
        // dropped here.
        if (!l || !h || !d || *l < 0 || *h < *l) continue;
        add(static_cast<uint32_t>(*l), static_cast<uint32_t>(*h), *d);
    }
}

void TqzPDCMapParser::ReadSingles(TqzPSTokenizer& T, bool AUnicode, bool& AEndCMap) {
    std::string src, dest;
    for (;;) {
        if (!T.GetNextToken(src)) return;
        // The end words are looked for inside the token, so one with other characters stuck to it
        // still closes the section.
        if (src.find("endcmap") != std::string::npos) {
            AEndCMap = true;
            return;
        }
        if (src.find("endcidchar") != std::string::npos || src.find("endbfchar") != std::string::npos) return;
        if (!T.GetNextToken(dest)) return;
        auto s = TokenValue(src, kCodeDigits);
        // Tested before the destination is parsed, because "<>" has no digits and would be dropped
        // as malformed. It takes a place like other definitions, so MapsToNothing can tell whether
        // something later replaced it.
        if (s && *s >= 0 && IsEmptyHex(dest)) {
            if (FEmptyCodes.size() < kMaxEntries) FEmptyCodes[static_cast<uint32_t>(*s)] = FNextOrder++;
            continue;
        }
        std::optional<TqzDestination> d;
        if (AUnicode) d = UnicodeDestination(dest);
        else if (auto v = TokenValue(dest, kUnitDigits)) d = TqzDestination{*v, {}};
        if (!s || !d || *s < 0) continue;
        if (FCodeList.size() < kMaxEntries) {
            if (!d->Text.empty() && FTexts.size() < kMaxEntries) FTexts[FNextOrder] = std::move(d->Text);
            FCodeList.push_back({static_cast<uint32_t>(*s), d->Value, FNextOrder++});
        }
    }
}

std::u16string TqzPDCMapParser::GetText(uint32_t Index) const {
    if (FTexts.empty()) return {};
    // The definition that wins, as GetCode finds it.
    const TqzCIDRange* r = FindRange(Index);
    uint32_t order = 0, step = 0;
    // This choice must match the one in LookUpCode, or the text would belong to another definition
    // than the value. Places are unique, so there are no ties.
    if (auto it = FCodeIndex.find(Index); it != FCodeIndex.end() && (!r || it->second->Order > r->Order)) {
        order = it->second->Order;
    } else if (r) {
        order = r->Order;
        step = Index - r->CIDStart;
    } else {
        return {};
    }
    // A winner of one character has no text under its place. The result is then empty, even if an
    // earlier definition of the same code had several characters.
    const auto found = FTexts.find(order);
    if (found == FTexts.end()) return {};
    std::u16string text = found->second;
    // For "<0010> <0012> <00660069>", code 0x12 has step 2, so "fi" becomes "fk". A single code
    // has step 0 and keeps its text as written.
    text.back() = static_cast<char16_t>(text.back() + step);
    return text;
}

// Compares the place of the empty definition with those of the single code and the range that hold
// Index. GetCode and GetText do not consult FEmptyCodes and may still answer from an earlier
// definition, so a caller that cares about emptied codes has to ask here as well.
bool TqzPDCMapParser::MapsToNothing(uint32_t Index) const {
    const auto empty = FEmptyCodes.find(Index);
    if (empty == FEmptyCodes.end()) return false;
    if (const auto single = FCodeIndex.find(Index); single != FCodeIndex.end() && single->second->Order > empty->second)
        return false;
    const TqzCIDRange* range = FindRange(Index);
    return !range || range->Order < empty->second;
}

const TqzCIDRange* TqzPDCMapParser::FindRange(uint32_t Index) const {
    // Finds the first span that starts after Index. As the spans are sorted and disjoint, only the
    // one before it can hold Index: with spans 10–19 and 31–50, code 25 lands on the first, lies
    // past its end and gets nullptr.
    auto after = std::upper_bound(FRangeSpans.begin(), FRangeSpans.end(), Index,
                                  [](uint32_t code, const RangeSpan& s) { return code < s.First; });
    if (after == FRangeSpans.begin()) return nullptr;
    const RangeSpan& span = *std::prev(after);
    return Index <= span.Last ? &FCIDList[span.Range] : nullptr;
}

int64_t TqzPDCMapParser::GetCID(uint32_t Index) const {
    const TqzCIDRange* r = FindRange(Index);
    // The offset into the range is added to its first value: with 0x20–0x7E mapped from 1, code
    // 0x41 gives 65 + 1 - 32 = 34. Single codes and the Steps flag play no part here, unlike in
    // GetCode.
    return r ? Index + r->Code - r->CIDStart : -1;
}

void TqzPDCMapParser::BuildDense() {
    // Ranges and single codes merged by the order they were defined in.
    struct Entry {
        uint32_t First, Last, Order;
        int64_t Base;  // value at First
        bool Steps;
    };
    std::vector<Entry> all;
    all.reserve(FCIDList.size() + FCodeList.size());
    for (const TqzCIDRange& r : FCIDList) all.push_back({r.CIDStart, r.CIDEnd, r.Order, r.Code, r.Steps});
    // A single code becomes a range of one, where the offset is 0 and Steps makes no difference.
    for (const TqzCIDCode& c : FCodeList) all.push_back({c.CID, c.CID, c.Order, c.Code, true});
    std::stable_sort(all.begin(), all.end(), [](const Entry& a, const Entry& b) { return a.Order < b.Order; });
    FDense = BuildDenseTable<int32_t>(
        all.size(), -1,
        [&](size_t i, uint32_t& f, uint32_t& l) {
            f = all[i].First;
            l = all[i].Last;
        },
        [&](size_t i, uint32_t c) {
            const int64_t v = all[i].Base + (all[i].Steps ? c - all[i].First : 0);
            // A value that does not fit a non-negative int32_t is stored as -1, the answer for a
            // code without a definition.
            return v < 0 || v > INT32_MAX ? int32_t(-1) : static_cast<int32_t>(v);
        });
}

int64_t TqzPDCMapParser::GetCode(uint32_t Index) const {
    // All codes of a small map, and codes beyond the table in a large one, take the slower
    // look-up.
    if (!FDense.empty() && Index < kDenseCodes) return FDense[Index];
    return LookUpCode(Index);
}

int64_t TqzPDCMapParser::LookUpCode(uint32_t Index) const {
    const TqzCIDRange* r = FindRange(Index);
    // The later definition wins. If 0x20–0x7E is mapped from 1 and 0x41 is then mapped to 500,
    // code 0x41 gives 500; defined the other way round, it gives 34.
    if (auto it = FCodeIndex.find(Index); it != FCodeIndex.end() && (!r || it->second->Order > r->Order))
        return it->second->Code;
    if (!r) return -1;
    return r->Steps ? Index + r->Code - r->CIDStart : r->Code;
}

// Tries one to four bytes and takes the first length at which a code space matches. With <00>–<80>
// and <8140>–<9FFC>, the bytes 81 40 fail as one byte, since 0x81 is above 0x80, and match as the
// two-byte code 0x8140.
uint32_t TqzPDCMapParser::ReadCode(std::string_view ABytes, size_t APos, int& ALength) const {
    ALength = 0;
    if (APos >= ABytes.size()) return 0;
    const size_t left = ABytes.size() - APos;
    auto valueOf = [&](int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) v = (v << 8) | static_cast<unsigned char>(ABytes[APos + i]);
        return v;
    };
    int shortest = 0;
    for (int n = 1; n <= 4 && static_cast<size_t>(n) <= left; ++n) {
        const uint32_t v = valueOf(n);
        for (const TqzCodeSpaceRange& r : FCodeSpaces) {
            if (r.Bytes != n) continue;
            bool inside = true;
            // Each byte is compared on its own, not the code as one number. In <8140>–<9FFC>,
            // 0x8220 lies between the ends as a number but is outside, because its second byte
            // 0x20 is below 0x40.
            for (int b = 0; b < n && inside; ++b) {
                const int shift = 8 * (n - 1 - b);
                const uint32_t x = (v >> shift) & 0xFF, lo = (r.Low >> shift) & 0xFF, hi = (r.High >> shift) & 0xFF;
                inside = lo <= x && x <= hi;
            }
            if (inside) {
                ALength = n;
                return v;
            }
        }
    }
    for (const TqzCodeSpaceRange& r : FCodeSpaces)
        if (shortest == 0 || r.Bytes < shortest) shortest = r.Bytes;
    // A code outside every range takes the shortest code length; a map that
    // declares no ranges reads two-byte codes.
    int n = shortest ? shortest : 2;
    // Cut to what remains of the string. Since at least one byte remains here and each range is at
    // least one byte long, the length is not 0 and a caller stepping by it moves on.
    n = static_cast<int>(std::min<size_t>(static_cast<size_t>(n), left));
    ALength = n;
    return valueOf(n);
}

std::string ReadPDStreamBytes(TqzPDStream* AStream, size_t AMax) {
    std::string bytes;
    if (!AStream) return bytes;
    try {
        // In blocks: an embedded font is read whole before a page that uses
        // it can be drawn.
        AStream->Reset();
        std::array<uint8_t, 16384> block;
        while (bytes.size() < AMax) {
            const size_t want = std::min(block.size(), AMax - bytes.size());
            const uint32_t n = AStream->Read(std::span<uint8_t>(block.data(), want));
            if (n == 0) break;
            bytes.append(reinterpret_cast<const char*>(block.data()), n);
        }
        AStream->Close();
        return bytes;
    } catch (const std::exception&) {
        // A block that failed part-way is lost with it: read again a byte
        // at a time, so that what decodes before the fault stays.
    }
    // The second pass starts from the beginning of the stream, so the blocks kept from the first
    // must go or they would appear twice.
    bytes.clear();
    try {
        AStream->Reset();
        for (int c; bytes.size() < AMax && (c = AStream->GetChar()) >= 0;) bytes += static_cast<char>(c);
        AStream->Close();
    } catch (const std::exception&) {
        // What was decoded stays.
    }
    return bytes;
}

std::optional<std::string> ReadCMapFile(std::string_view ACMapPath, std::string_view AName) {
    auto path = FindCMapFile(ACMapPath, AName);
    if (!path) return std::nullopt;
    std::ifstream in(*path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An oversized file is refused whole, whereas MakeCMapFromStream cuts an embedded map at the
    // same limit and parses the part it has.
    if (text.size() > kMaxCMapFileSize) return std::nullopt;
    return text;
}

namespace {

bool IsIdentityName(std::string_view AName) {
    return AName == "Identity-H" || AName == "IdentityH" || AName == "Identity-V" || AName == "Identity";
}

TqzPDCMapParser::TqzCMapResolver FolderResolver(std::string_view ACMapPath) {
    // The closure keeps its own copy of the path, so it does not depend on the caller's view
    // staying alive.
    return [path = std::string(ACMapPath)](std::string_view AName) { return ReadCMapFile(path, AName); };
}

}  // namespace

// FCMapParser stays null, and that is how CodeToCID recognises an identity map.
TqzPDCMap::TqzPDCMap(std::string_view ACMapName, std::string_view ACollection, int AWMode)
    : FCMapName(ACMapName), FCollection(ACollection), FWMode(AWMode) {}

TqzPDCMap::TqzPDCMap(std::string_view AText, std::string_view ACMapName, std::string_view ACollection,
                     std::string_view ACMapPath)
    : FCMapName(ACMapName), FCollection(ACollection) {
    FCMapParser = std::make_unique<TqzPDCMapParser>(AText, FolderResolver(ACMapPath));
    // The writing mode comes from the text's /WMode entry, so the parser has to be built first.
    FWMode = FCMapParser->GetWMode();
}

void TqzPDCMap::LoadUCS(std::string_view AUCSName, std::string_view ACMapPath) {
    if (AUCSName.empty()) return;
    // Without the file FUCSParser stays null and CIDToUnicode answers -1. No resolver is passed,
    // so a "usecmap" in a Unicode map is not followed.
    if (auto text = ReadCMapFile(ACMapPath, AUCSName)) FUCSParser = std::make_unique<TqzPDCMapParser>(*text);
}

std::unique_ptr<TqzPDCMap> TqzPDCMap::MakeCMap(std::string_view ACollection, std::string_view ACMapName,
                                               std::string_view ACMapPath) {
    std::string name(ACMapName == "IdentityH" ? "Identity-H" : ACMapName);
    if (IsIdentityName(name)) {
        auto map = std::make_unique<TqzPDCMap>(name, ACollection, name == "Identity-V" ? 1 : 0);
        // An identity map of a known collection maps CIDs to Unicode through
        // the collection's own map.
        map->LoadUCS(ACollection, ACMapPath);
        return map;
    }
    auto text = ReadCMapFile(ACMapPath, name);
    if (!text) return nullptr;
    auto map = std::make_unique<TqzPDCMap>(*text, name, ACollection, ACMapPath);
    const TqzPDCMapParser& p = *map->FCMapParser;
    // The names may have come from a "usecmap" parent. Registry R and ordering O lead to the file
    // "R-O-UCS2"; with either missing, no Unicode map is loaded.
    if (!p.GetRegistry().empty() && !p.GetOrdering().empty())
        map->LoadUCS(p.GetRegistry() + "-" + p.GetOrdering() + "-UCS2", ACMapPath);
    // Only a vertical map has a twin, whose name swaps the last letter: "Name-V" looks for
    // "Name-H". If that file is missing the map still works, but IsVerticalVariant then answers
    // false.
    if (map->FWMode == 1 && name.size() > 2 && name.ends_with("-V")) {
        const std::string twin = name.substr(0, name.size() - 1) + "H";
        if (auto h = ReadCMapFile(ACMapPath, twin))
            map->FHorizontalParser = std::make_unique<TqzPDCMapParser>(*h, FolderResolver(ACMapPath));
    }
    return map;
}

std::unique_ptr<TqzPDCMap> TqzPDCMap::MakeCMapFromStream(TqzPDStream* AStream, std::string_view ACollection,
                                                         std::string_view ACMapName, std::string_view ACMapPath) {
    if (!AStream) return nullptr;
    const std::string text = ReadPDStreamBytes(AStream, kMaxCMapFileSize);
    // A stream that yields no bytes still gives a map, not nullptr: it has no definitions, reads
    // two-byte codes and turns them into CID 0. Neither a Unicode map nor a horizontal twin is
    // loaded on this path.
    return std::make_unique<TqzPDCMap>(text, ACMapName, ACollection, ACMapPath);
}

uint16_t TqzPDCMap::CodeToCID(std::string_view Str, size_t Index, int& Processed, uint32_t* ACode) const {
    Processed = 0;
    if (ACode) *ACode = 0;
    if (Index >= Str.size()) return 0;
    if (FCMapParser) {
        const uint32_t code = FCMapParser->ReadCode(Str, Index, Processed);
        if (ACode) *ACode = code;
        const int64_t cid = FCMapParser->GetCode(code);
        // An unmapped code becomes CID 0, so the caller cannot tell it from a code mapped to 0;
        // larger values keep their low 16 bits.
        return cid < 0 ? 0 : static_cast<uint16_t>(cid & 0xFFFF);
    }
    // Identity codes are two bytes, high byte first, and serve as the CID: 12 34 gives 0x1234. A
    // lone last byte is a code by itself, with Processed at 1.
    uint16_t code = static_cast<unsigned char>(Str[Index]);
    Processed = 1;
    if (Index + 1 < Str.size()) {
        Processed = 2;
        code = static_cast<uint16_t>((code << 8) | static_cast<unsigned char>(Str[Index + 1]));
    }
    if (ACode) *ACode = code;
    return code;
}

bool TqzPDCMap::IsVerticalVariant(uint32_t ACode, uint16_t ACID) const {
    if (!FHorizontalParser) return false;
    const int64_t h = FHorizontalParser->GetCode(ACode);
    // A code that the twin does not map is not called a variant. ACode must be the code that
    // CodeToCID reported, not the CID, as both maps are keyed by code.
    return h >= 0 && h != ACID;
}

int64_t TqzPDCMap::CIDToUnicode(uint16_t ACID) const { return FUCSParser ? FUCSParser->GetCode(ACID) : -1; }

uint32_t TqzPDCMap::GetCID(std::string_view Str, size_t Index, int& Processed, bool AIsEmbedded) const {
    const uint16_t cid = CodeToCID(Str, Index, Processed);
    if (AIsEmbedded || !FUCSParser) return cid;
    const int64_t u = FUCSParser->GetCode(cid);
    // A CID without a Unicode value is returned as it is, so the result may be either kind of
    // number and does not say which.
    return u < 0 ? cid : static_cast<uint32_t>(u);
}
