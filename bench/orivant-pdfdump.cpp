// Prints every object of a PDF file, read through the base document, in the
// layout of `qpdf --json=2 --json-key=qpdf --json-stream-data=none`: a
// version header, then each object as "obj:N G R" with its value (streams
// with their dictionary) and the trailer. Strings are written as "b:" and
// their bytes in hex; bench/compare-qpdf-json knows how qpdf decides between
// text and bytes.
//
//   orivant-pdfdump FILE [--password P]

#include "PDArray.h"
#include "PDBaseDoc.h"
#include "PDBoolean.h"
#include "PDDictionary.h"
#include "PDInteger.h"
#include "PDName.h"
#include "PDReal.h"
#include "PDStream.h"
#include "PDString.h"
#include "PDValues.h"
#include "PDXRef.h"
#include "EVarnello.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

void appendJsonString(std::string& AOut, std::string_view AText) {
    AOut += '"';
    for (unsigned char c : AText) {
        if (c == '"' || c == '\\') {
            AOut += '\\';
            AOut += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            AOut += buf;
        } else {
            AOut += static_cast<char>(c);
        }
    }
    AOut += '"';
}

// Names as qpdf writes them: "#xx" for bytes outside the printable range
// and for the delimiters.
std::string nameText(std::string_view AName) {
    std::string out = "/";
    for (unsigned char c : AName) {
        // The range test must come first, because strchr also matches the terminating zero of its
        // list. The '#' is escaped as well, so a literal one cannot be mistaken for an escape: the
        // name "A B#" gives "/A#20B#23".
        if (c < 0x21 || c > 0x7E || std::strchr("#()<>[]{}/%", c)) {
            char buf[4];
            std::snprintf(buf, sizeof buf, "#%02x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Deeply nested values are written without further indentation, so a
// hostile file cannot blow the output up by its depth.
void indent(std::string& AOut, int ALevel) {
    // Two spaces a level, capped at level 16, so level 20 still gets 32 spaces.
    AOut += '\n';
    AOut.append(static_cast<size_t>(std::min(ALevel, 16)) * 2, ' ');
}

// Declared ahead because writeDict and writeValue call each other for nested containers.
void writeValue(std::string& AOut, TqzPDBaseObject* AObject, int ALevel);

void writeDict(std::string& AOut, TqzPDDictionary* ADict, int ALevel) {
    AOut += '{';
    const int32_t n = ADict->GetLength();
    // The index cannot decide about the comma, since entry 0 may be skipped as null; this flag
    // turns false at the first entry really written.
    bool first = true;
    for (int32_t i = 0; i < n; ++i) {
        TqzPDBaseObject* v = ADict->GetValueRefObj(i);
        // qpdf leaves out entries whose value is null.
        if (!v || v->IsNull()) continue;
        if (!first) AOut += ',';
        first = false;
        indent(AOut, ALevel + 1);
        appendJsonString(AOut, nameText(ADict->GetKey(i)));
        AOut += ": ";
        writeValue(AOut, v, ALevel + 1);
    }
    // With nothing written the braces stay together as {}, even when the dictionary held only null
    // entries.
    if (!first) indent(AOut, ALevel);
    AOut += '}';
}

void writeValue(std::string& AOut, TqzPDBaseObject* AObject, int ALevel) {
    if (!AObject || AObject->IsNull()) {
        AOut += "null";
    } else if (auto* b = PDAs<TqzPDBoolean>(AObject)) {
        AOut += b->GetValue() ? "true" : "false";
    } else if (auto* i = PDAs<TqzPDInteger>(AObject)) {
        AOut += std::to_string(i->GetValue64());
    } else if (auto* r = PDAs<TqzPDReal>(AObject)) {
        // to_chars gives the shortest digits that read back to the same number and ignores the
        // locale, so the decimal separator stays a point. It writes no terminating zero, hence the
        // append up to res.ptr.
        char buf[64];
        auto res = std::to_chars(buf, buf + sizeof buf, r->GetValue());
        AOut.append(buf, res.ptr);
    } else if (auto* s = PDAs<TqzPDString>(AObject)) {
        static const char* digits = "0123456789abcdef";
        // Both spellings of a PDF string are reduced to their bytes, so <4142> and (AB) both print
        // as "b:4142".
        const std::string bytes = s->IsHexString() ? s->GetHexToString() : s->GetString();
        std::string text = "b:";
        // The bytes are taken as unsigned, which keeps the shift below a valid index into digits:
        // 0xE9 gives 'e', then '9'.
        for (unsigned char c : bytes) {
            text += digits[c >> 4];
            text += digits[c & 15];
        }
        appendJsonString(AOut, text);
    } else if (auto* nm = PDAs<TqzPDName>(AObject)) {
        appendJsonString(AOut, nameText(nm->GetValue()));
    } else if (AObject->IsIndirectRef()) {
        // A reference is printed as its two numbers and not followed, so objects that point at
        // each other, such as a page and its parent, cannot make the recursion endless.
        AOut += '"' + std::to_string(AObject->GetObjNumber()) + ' ' + std::to_string(AObject->GetGenNumber()) + " R\"";
    } else if (auto* a = PDAs<TqzPDArray>(AObject)) {
        AOut += '[';
        const int32_t n = a->GetLength();
        for (int32_t k = 0; k < n; ++k) {
            if (k) AOut += ',';
            indent(AOut, ALevel + 1);
            writeValue(AOut, a->GetRefObj(k), ALevel + 1);
        }
        if (n) indent(AOut, ALevel);
        AOut += ']';
    } else if (auto* d = PDAs<TqzPDDictionary>(AObject)) {
        writeDict(AOut, d, ALevel);
    } else {
        // Keywords and error tokens have no JSON form; qpdf shows them as null.
        AOut += "null";
    }
}

// Returns the digits and points after the first "%PDF-" in the first 1024 bytes, or an empty text
// without such a marker. Nothing but digits and points can come back, so main puts it between
// quotes unescaped.
std::string headerVersion(TqzPlatformStream* AFile) {
    char buf[1024] = {};
    const size_t got = AFile->ReadAt(0, std::span<uint8_t>(reinterpret_cast<uint8_t*>(buf), sizeof buf));
    // The view ends at the count read, so a short file is not searched beyond its data, and zero
    // bytes ahead of the marker do not stop the search.
    const std::string_view text(buf, got);
    const size_t at = text.find("%PDF-");
    if (at == std::string_view::npos) return "";
    size_t end = at + 5;
    while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.')) ++end;
    // With three stray bytes before "%PDF-1.7", at is 3 and end is 11, so three characters are
    // taken from position 8: "1.7".
    return std::string(text.substr(at + 5, end - at - 5));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [--password P]\n", argv[0]);
        return 2;
    }
    std::string password;
    for (int i = 2; i + 1 < argc; ++i)
        if (std::string_view(argv[i]) == "--password") password = argv[i + 1];
    // The 11 skips "--password=". This pass runs second, so the joined spelling wins when both are
    // given.
    for (int i = 2; i < argc; ++i)
        if (std::string_view(argv[i]).starts_with("--password=")) password = argv[i] + 11;

    TqzPDBaseDoc doc;
    try {
        doc.LoadDocument(std::filesystem::path(argv[1]), password);
    } catch (const EVarnello& e) {
        std::fprintf(stderr, "orivant-pdfdump: %s\n", e.what());
        return 1;
    }
    TqzPDXRef* xref = doc.GetReader()->GetXRef();

    // One more than the highest object number, so a size of 8 prints a maxobjectid of 7; the test
    // for 0 below keeps the unsigned subtraction from wrapping.
    const size_t size = xref->GetSize();
    std::string out = "{\n  \"version\": 2,\n  \"parameters\": {\n    \"decodelevel\": \"generalized\"\n  },\n"
                      "  \"qpdf\": [\n    {\n      \"jsonversion\": 2,\n      \"pdfversion\": \"" +
                      headerVersion(doc.GetReader()->GetFileStream()) + "\",\n      \"maxobjectid\": " +
                      std::to_string(size > 0 ? size - 1 : 0) + "\n    },\n    {\n      \"trailer\": {\n        \"value\": ";
    // The level matches the text already written: at 4 the closing brace lands on 8 spaces, under
    // "value".
    writeValue(out, doc.GetTrailer(), 4);
    out += "\n      }";
    // Object 0 is left out, as PDF reserves it for the head of the free list.
    for (size_t n = 1; n < size; ++n) {
        if (xref->IsEntryFree(n)) continue;
        TqzPDBaseObject* object = doc.GetObject(static_cast<uint32_t>(n));
        if (!object) continue;
        // The leading comma needs no first-entry check, because the trailer always precedes the
        // objects.
        out += ",\n      \"obj:" + std::to_string(n) + ' ' + std::to_string(object->GetGenNumber()) + " R\": {";
        if (auto* stream = PDAs<TqzPDStream>(object)) {
            out += "\n        \"stream\": {\n          \"dict\": ";
            // The dictionary sits one step deeper than a plain value, hence level 5; the stream's
            // data is not written.
            writeDict(out, stream->GetDict(), 5);
            out += "\n        }";
        } else {
            out += "\n        \"value\": ";
            writeValue(out, object, 4);
        }
        out += "\n      }";
        // Flushing past 1 MiB keeps a large file's dump from piling up in memory. It happens only
        // between objects, and no later step looks back at what out held.
        if (out.size() > (1u << 20)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    out += "\n    }\n  ]\n}\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
