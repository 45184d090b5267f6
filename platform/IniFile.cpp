/*
 * Keeps an INI file in memory as its raw lines, each with its own line end, and interprets a line
 * only when a query or an edit needs it. Loading splits bytes into lines; lookups go from section
 * to key to line index; edits change single lines in place. Because nothing is normalised, joining
 * the lines again gives back the input wherever no edit was made. Edits reach the disk only
 * through save.
 */
#include "IniFile.h"

#include "SaveFile.h"

#include <QString>

#include <fstream>
#include <iterator>
#include <set>

namespace orivant {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

std::string_view trim(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// The two-character minimum leaves a lone quote as it is. Quotes that differ stay, and only the
// outer pair goes: "'a'" in double quotes gives 'a' with its single quotes.
std::string_view unquote(std::string_view s) {
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
        return s.substr(1, s.size() - 2);
    return s;
}

QString folded(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).toCaseFolded();
}

}  // namespace

// Identical bytes are settled without building any QString. Unequal lengths do not settle it,
// since folding can change the UTF-8 length: the Kelvin sign takes three bytes and folds to the
// one-byte k.
bool iniNamesEqual(std::string_view a, std::string_view b) {
    if (a.size() == b.size()) {
        bool same = true;
        for (size_t i = 0; i < a.size() && same; ++i) same = a[i] == b[i];
        if (same) return true;
    }
    return folded(a) == folded(b);
}

IniFile IniFile::fromBytes(std::string_view bytes) {
    IniFile ini;
    // The mark is taken off first; left in place, it would stand before a '[' and hide a section
    // header on the first line.
    if (bytes.starts_with(kBom)) {
        ini.bom_ = true;
        bytes.remove_prefix(kBom.size());
    }
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t cut = bytes.find_first_of("\r\n", pos);
        Line line;
        // Reached only by a last line without a line end. Input that ends in a line break gets no
        // extra empty line.
        if (cut == std::string_view::npos) {
            line.text = std::string(bytes.substr(pos));
            pos = bytes.size();
        } else {
            line.text = std::string(bytes.substr(pos, cut - pos));
            // CR LF counts as one end, a lone CR or LF as one each. For "a\r\nb" the cut is 1 and
            // the end 2 long, so the next line starts at 3.
            size_t endLen = (bytes[cut] == '\r' && cut + 1 < bytes.size() && bytes[cut + 1] == '\n') ? 2 : 1;
            line.end = std::string(bytes.substr(cut, endLen));
            pos = cut + endLen;
        }
        ini.lines_.push_back(std::move(line));
    }
    return ini;
}

std::optional<IniFile> IniFile::load(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // The parentheses around the first iterator keep this from being read as a function
    // declaration.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return fromBytes(bytes);
}

// Only ';' starts a comment, so "#a=b" is a key named "#a". A line that opens with '[' but has no
// ']' is Other even if it holds '='; text after the ']' is ignored.
IniFile::Parsed IniFile::parse(std::string_view text) {
    Parsed p;
    std::string_view t = trim(text);
    if (t.empty() || t.front() == ';') return p;
    if (t.front() == '[') {
        auto close = t.find(']');
        if (close == std::string_view::npos) return p;
        p.kind = Kind::Section;
        p.name = std::string(trim(t.substr(1, close - 1)));
        return p;
    }
    // The first '=' splits the line: "a=b=c" gives the name "a" and the value "b=c".
    auto eq = t.find('=');
    if (eq == std::string_view::npos) return p;
    p.kind = Kind::Key;
    p.name = std::string(trim(t.substr(0, eq)));
    p.value = std::string(t.substr(eq + 1));
    return p;
}

// Later sections of the same name are not merged in, and keys above the first header belong to no
// section. The outputs are set only when true is returned.
bool IniFile::findSection(std::string_view section, size_t& begin, size_t& end) const {
    for (size_t i = 0; i < lines_.size(); ++i) {
        Parsed p = parse(lines_[i].text);
        if (p.kind != Kind::Section || !iniNamesEqual(p.name, section)) continue;
        begin = i;
        end = lines_.size();
        for (size_t j = i + 1; j < lines_.size(); ++j) {
            if (parse(lines_[j].text).kind == Kind::Section) {
                end = j;
                break;
            }
        }
        return true;
    }
    return false;
}

// The index holds only until lines are inserted or removed.
std::optional<size_t> IniFile::findKey(std::string_view section, std::string_view key) const {
    size_t begin = 0, end = 0;
    if (!findSection(section, begin, end)) return std::nullopt;
    for (size_t i = begin + 1; i < end; ++i) {
        Parsed p = parse(lines_[i].text);
        if (p.kind == Kind::Key && iniNamesEqual(p.name, key)) return i;
    }
    return std::nullopt;
}

std::optional<std::string> IniFile::value(std::string_view section, std::string_view key) const {
    auto at = findKey(section, key);
    if (!at) return std::nullopt;
    Parsed p = parse(lines_[*at].text);
    // Trimming comes before unquoting, so blanks inside the quotes survive.
    return std::string(unquote(trim(p.value)));
}

std::string IniFile::readString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const {
    auto v = value(section, key);
    return v ? *v : std::string(defaultValue);
}

std::string IniFile::newLineEnd() const {
    for (const auto& l : lines_)
        if (!l.end.empty()) return l.end;
    return "\n";
}

void IniFile::writeString(std::string_view sectionIn, std::string_view keyIn, std::string_view valueIn) {
    // A line break inside a name or value would start a new line of its own
    // and so forge keys; it becomes a blank.
    auto oneLine = [](std::string_view s) {
        std::string out(s);
        for (char& c : out)
            if (c == '\r' || c == '\n') c = ' ';
        return out;
    };
    // The names are cleaned before the lookup, so the search uses the same spelling that would be
    // written.
    const std::string section = oneLine(sectionIn), key = oneLine(keyIn), value = oneLine(valueIn);
    const std::string nl = newLineEnd();
    if (auto at = findKey(section, key)) {
        // Keep the key as written (letter case, leading blanks) and swap the value.
        std::string& text = lines_[*at].text;
        // findKey returns only lines that parsed as keys, so an '=' is present. "  Key = old" set
        // to "new" becomes "  Key =new".
        text = text.substr(0, text.find('=') + 1) + value;
        return;
    }
    Line added{key + "=" + value, nl};
    size_t begin = 0, end = 0;
    if (findSection(section, begin, end)) {
        // Starts right below the header, for a section without keys, then moves past each key.
        // With the header at 4, keys at 5 and 6 and a blank line at 7, the new line goes in at 7,
        // ahead of the blank one.
        size_t insertAt = begin + 1;
        for (size_t i = begin + 1; i < end; ++i)
            if (parse(lines_[i].text).kind != Kind::Other) insertAt = i + 1;
        // The new line becomes the last one here, so it swaps ends with the old last line: that
        // one gains a break, and the file still ends without one.
        if (insertAt == lines_.size() && lines_.back().end.empty()) {
            lines_.back().end = nl;
            added.end.clear();
        }
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(added));
        return;
    }
    // Without this the new header would be glued to the last line's text.
    if (!lines_.empty() && lines_.back().end.empty()) lines_.back().end = nl;
    lines_.push_back(Line{"[" + section + "]", nl});
    lines_.push_back(std::move(added));
}

// Removes the first match only; a later duplicate in the section is then the one that lookups
// find.
bool IniFile::deleteKey(std::string_view section, std::string_view key) {
    auto at = findKey(section, key);
    if (!at) return false;
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*at));
    return true;
}

std::vector<std::string> IniFile::sections() const {
    std::vector<std::string> out;
    // Folded names serve only to spot duplicates; the result keeps the spelling in the file.
    std::set<QString> seen;
    for (const auto& l : lines_) {
        Parsed p = parse(l.text);
        if (p.kind == Kind::Section && seen.insert(folded(p.name)).second) out.push_back(p.name);
    }
    return out;
}

std::vector<std::string> IniFile::keys(std::string_view section) const {
    std::vector<std::string> out;
    size_t begin = 0, end = 0;
    if (!findSection(section, begin, end)) return out;
    std::set<QString> seen;
    for (size_t i = begin + 1; i < end; ++i) {
        Parsed p = parse(lines_[i].text);
        if (p.kind == Kind::Key && seen.insert(folded(p.name)).second) out.push_back(p.name);
    }
    return out;
}

std::string IniFile::bytes() const {
    std::string out;
    if (bom_) out += kBom;
    for (const auto& l : lines_) {
        out += l.text;
        out += l.end;
    }
    return out;
}

bool IniFile::save(const std::filesystem::path& path) const { return SaveFileReplacing(path, bytes()); }

}  // namespace orivant
