#pragma once
// Small PDFs written by hand for the reader tests, and a compact text form of
// parsed objects to compare against.

#include "MemoryStream.h"
#include "PDArray.h"
#include "PDBaseDoc.h"
#include "PDBoolean.h"
#include "PDCommand.h"
#include "PDDictionary.h"
#include "PDInteger.h"
#include "PDName.h"
#include "PDReal.h"
#include "PDStream.h"
#include "PDString.h"

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace orivant::test::pdf {

// i:12 r:0.5 s:bytes h:hex n:name c:command b:true null eof err ref:N/G
// [a b] <<k=v ...>> stream<<...>>
inline std::string describe(TqzPDBaseObject* o) {
    if (!o) return "nil";
    if (auto* i = dynamic_cast<TqzPDInteger*>(o)) return "i:" + std::to_string(i->GetValue64());
    if (auto* r = dynamic_cast<TqzPDReal*>(o)) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "r:%.10g", r->GetValue());
        return buf;
    }
    if (auto* s = dynamic_cast<TqzPDString*>(o)) return (s->IsHexString() ? "h:" : "s:") + s->GetString();
    if (auto* n = dynamic_cast<TqzPDName*>(o)) return "n:" + n->GetValue();
    if (auto* c = dynamic_cast<TqzPDCommand*>(o)) return "c:" + c->Value();
    if (auto* b = dynamic_cast<TqzPDBoolean*>(o)) return b->GetValue() ? "b:true" : "b:false";
    if (o->IsIndirectRef()) return "ref:" + std::to_string(o->GetObjNumber()) + "/" + std::to_string(o->GetGenNumber());
    if (auto* a = dynamic_cast<TqzPDArray*>(o)) {
        std::string out = "[";
        for (int32_t k = 0; k < a->GetLength(); ++k) out += (k ? " " : "") + describe(a->GetRefObj(k));
        return out + "]";
    }
    if (auto* d = dynamic_cast<TqzPDDictionary*>(o)) {
        std::string out = "<<";
        for (int32_t k = 0; k < d->GetLength(); ++k)
            out += (k ? " " : "") + d->GetKey(k) + "=" + describe(d->GetValueRefObj(k));
        return out + ">>";
    }
    if (auto* s = dynamic_cast<TqzPDStream*>(o)) return "stream" + describe(s->GetDict());
    if (o->IsNull()) return "null";
    if (o->IsEOF()) return "eof";
    if (o->IsError()) return "err";
    return "?";
}

// The decoded data of a stream object.
inline std::string streamData(TqzPDBaseObject* o) {
    auto* s = dynamic_cast<TqzPDStream*>(o);
    if (!s) return "<not a stream>";
    s->Reset();
    std::string out;
    for (int c = s->GetChar(); c >= 0; c = s->GetChar()) out += static_cast<char>(c);
    return out;
}

// A file of numbered objects with a classic cross-reference table.
struct PdfBuilder {
    std::string header = "%PDF-1.4\n";
    std::map<int, std::string> objects;  // number -> body
    std::map<int, int> gens;             // number -> generation (0 when absent)
    std::string trailerExtra;            // more trailer entries
    std::string root = "1 0 R";          // the trailer's /Root
    int size = -1;                       // /Size; -1: highest number + 1
    bool freeRowsToSize = true;          // a larger /Size lists the numbers between as free

    std::string bytes;
    std::map<int, size_t> offsets;
    size_t xrefOffset = 0;

    std::string build() {
        bytes = header;
        int maxNum = 0;
        for (auto& [num, body] : objects) {
            offsets[num] = bytes.size();
            bytes += std::to_string(num) + " " + std::to_string(gens[num]) + " obj\n" + body + "\nendobj\n";
            maxNum = std::max(maxNum, num);
        }
        xrefOffset = bytes.size();
        const int n = size >= 0 ? size : maxNum + 1;
        // A /Size past the highest object lists the numbers between as free.
        const int rows = freeRowsToSize ? std::max(maxNum + 1, n) : maxNum + 1;
        bytes += "xref\n0 " + std::to_string(rows) + "\n0000000000 65535 f \n";
        for (int k = 1; k < rows; ++k) {
            char line[32];
            if (offsets.count(k)) std::snprintf(line, sizeof line, "%010zu %05d n \n", offsets[k], gens[k]);
            else std::snprintf(line, sizeof line, "0000000000 65535 f \n");
            bytes += line;
        }
        bytes += "trailer\n<< /Size " + std::to_string(n) + " /Root " + root + " " + trailerExtra +
                 " >>\nstartxref\n" + std::to_string(xrefOffset) + "\n%%EOF\n";
        return bytes;
    }
};

inline std::shared_ptr<TqzPlatformMemoryStream> memoryFile(const std::string& bytes) {
    return std::make_shared<TqzPlatformMemoryStream>(bytes);
}

inline std::unique_ptr<TqzPDBaseDoc> loadBytes(const std::string& bytes, std::string_view password = {}) {
    auto doc = std::make_unique<TqzPDBaseDoc>();
    doc->LoadDocument(memoryFile(bytes), password);
    return doc;
}

inline const std::string kCatalog = "<< /Type /Catalog /Pages 2 0 R >>";
inline const std::string kPages = "<< /Type /Pages /Kids [] /Count 0 >>";

}  // namespace orivant::test::pdf
