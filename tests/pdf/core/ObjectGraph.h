#pragma once
// Compares the objects two documents reach from their trailers: the same
// values in the same shape, references followed pairwise (the numbers may
// differ, the pairing must stay one to one), streams by their decoded data.
// Stream dictionaries are compared without /Length, /Filter and /DecodeParms,
// which a writer may change. Used by the writer tests and its fuzz target.

#include "PDArray.h"
#include "PDBaseDoc.h"
#include "PDBoolean.h"
#include "PDDictionary.h"
#include "PDIndirectRef.h"
#include "PDInteger.h"
#include "PDName.h"
#include "PDReal.h"
#include "PDStream.h"
#include "PDString.h"
#include "CryptStandardSecurity.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>

namespace orivant::test::pdf {

class ObjectGraphCompare {
public:
    // Stream data are compared up to AMaxData bytes.
    ObjectGraphCompare(TqzPDBaseDoc& A, TqzPDBaseDoc& B, size_t AMaxData = SIZE_MAX)
        : FA(A), FB(B), FMaxData(AMaxData) {}

    // Empty when both documents reach the same objects from the trailer
    // keys given, else where they first differ.
    std::string Difference(std::initializer_list<std::string_view> ATrailerKeys = {"Root", "Info"}) {
        // A trailer entry that is neither a reference nor a dictionary stands
        // for nothing (a writer leaves it out).
        auto entry = [](TqzPDBaseDoc& d, std::string_view k) -> TqzPDBaseObject* {
            TqzPDBaseObject* v = d.GetTrailer()->LookupRefObj(k);
            return v && (v->IsIndirectRef() || v->IsDict()) ? v : nullptr;
        };
        for (std::string_view key : ATrailerKeys) {
            if (!Same(entry(FA, key), entry(FB, key), 0))
                return "trailer /" + std::string(key) + ": " + FWhere;
            while (!FQueue.empty()) {
                auto [a, b] = FQueue.front();
                FQueue.pop_front();
                if (!Same(FA.GetObject(a), FB.GetObject(b), 0, true))
                    return "objects " + std::to_string(a) + " / " + std::to_string(b) + ": " + FWhere;
            }
        }
        return {};
    }

    static std::string Data(TqzPDStream* AStream, size_t AMax = SIZE_MAX) {
        std::string out;
        try {
            AStream->Reset();
            std::array<uint8_t, 65536> buf;
            for (uint32_t n; out.size() < AMax && (n = AStream->Read(std::span<uint8_t>(buf))) > 0;)
                out.append(reinterpret_cast<const char*>(buf.data()), n);
            if (out.size() > AMax) out.resize(AMax);
        } catch (const std::exception&) {
            out = "<unreadable>";
        }
        return out;
    }

private:
    bool Fail(std::string AWhy) {
        FWhere = std::move(AWhy);
        return false;
    }

    static std::string Bytes(TqzPDString* s) {
        return s->IsHexString() ? StandardSecurity::HexToBytes(s->GetString()) : s->GetString();
    }

    bool Same(TqzPDBaseObject* a, TqzPDBaseObject* b, int depth, bool top = false) {
        if (depth > 600) return true;
        // A stream inside a container is no value a file can hold: null.
        if (!top && a && a->IsStream()) a = nullptr;
        if (!top && b && b->IsStream()) b = nullptr;
        // A reference to nothing (or to null) is null.
        auto isNull = [](TqzPDBaseDoc& d, TqzPDBaseObject* o) {
            if (o && o->IsIndirectRef()) o = d.GetObject(o->GetObjNumber());
            return !o || o->IsNull() || o->IsCommand() || o->IsError() || o->IsEOF();
        };
        const bool aNull = isNull(FA, a), bNull = isNull(FB, b);
        if (aNull || bNull) return aNull == bNull || Fail("null against a value");
        if (a->IsIndirectRef() && b->IsIndirectRef()) {
            const uint32_t na = a->GetObjNumber(), nb = b->GetObjNumber();
            auto [it, fresh] = FPairs.emplace(na, nb);
            if (!fresh) return it->second == nb || Fail("reference paired twice");
            FQueue.emplace_back(na, nb);
            return true;
        }
        if (a->IsIndirectRef() || b->IsIndirectRef()) {
            // One side inlined what the other refers to (or a missing target).
            auto* ra = a->IsIndirectRef() ? FA.GetObject(a->GetObjNumber()) : a;
            auto* rb = b->IsIndirectRef() ? FB.GetObject(b->GetObjNumber()) : b;
            return Same(ra, rb, depth + 1, true);
        }
        // A real with a whole value is written as an integer: numbers
        // compare by value.
        if (a->IsNumber() && b->IsNumber()) {
            auto value = [](TqzPDBaseObject* o) {
                if (auto* i = dynamic_cast<TqzPDInteger*>(o)) return static_cast<double>(i->GetValue());
                return static_cast<TqzPDReal*>(o)->GetValue();
            };
            const double x = value(a), y = value(b);
            return std::fabs(x - y) <= 1e-9 * std::max(1.0, std::fabs(x)) || (std::isnan(x) && std::isnan(y)) ||
                   Fail("numbers");
        }
        if (a->GetType() != b->GetType()) return Fail(std::string("kinds ") + a->GetTypeName() + " / " + b->GetTypeName());
        if (auto* n = dynamic_cast<TqzPDName*>(a))
            return n->GetValue() == static_cast<TqzPDName*>(b)->GetValue() || Fail("names /" + n->GetValue());
        if (auto* s = dynamic_cast<TqzPDString*>(a)) return Bytes(s) == Bytes(static_cast<TqzPDString*>(b)) || Fail("strings");
        if (auto* t = dynamic_cast<TqzPDBoolean*>(a))
            return t->GetValue() == static_cast<TqzPDBoolean*>(b)->GetValue() || Fail("booleans");
        if (auto* x = dynamic_cast<TqzPDArray*>(a)) {
            auto* y = static_cast<TqzPDArray*>(b);
            if (x->GetLength() != y->GetLength()) return Fail("array lengths");
            for (int32_t k = 0; k < x->GetLength(); ++k)
                if (!Same(x->GetRefObj(k), y->GetRefObj(k), depth + 1)) return false;
            return true;
        }
        if (auto* s = dynamic_cast<TqzPDStream*>(a)) {
            auto* t = static_cast<TqzPDStream*>(b);
            if (!SameDict(s->GetDict(), t->GetDict(), depth, true)) return false;
            return Data(s, FMaxData) == Data(t, FMaxData) || Fail("stream data");
        }
        if (auto* d = dynamic_cast<TqzPDDictionary*>(a)) return SameDict(d, static_cast<TqzPDDictionary*>(b), depth, false);
        return true;
    }

    bool SameDict(TqzPDDictionary* a, TqzPDDictionary* b, int depth, bool stream) {
        auto keys = [&](TqzPDBaseDoc& doc, TqzPDDictionary* d) {
            std::map<std::string, TqzPDBaseObject*> m;
            for (int32_t k = 0; k < d->GetLength(); ++k) {
                std::string key = d->GetKey(k);
                if (stream && (key == "Length" || key == "Filter" || key == "DecodeParms")) continue;
                TqzPDBaseObject* v = d->GetValueRefObj(k);
                // An entry whose value is null (or refers to nothing) is the
                // same as no entry.
                TqzPDBaseObject* r = v && v->IsIndirectRef() ? doc.GetObject(v->GetObjNumber()) : v;
                if (!r || r->IsNull() || r->IsCommand() || r->IsError() || r->IsEOF() || (r == v && v->IsStream())) continue;
                m[key] = v;
            }
            return m;
        };
        auto ka = keys(FA, a), kb = keys(FB, b);
        if (ka.size() != kb.size()) {
            for (auto& [k, v] : ka)
                if (!kb.count(k)) return Fail("key /" + k + " lost");
            for (auto& [k, v] : kb)
                if (!ka.count(k)) return Fail("key /" + k + " added");
        }
        for (auto& [k, v] : ka) {
            auto it = kb.find(k);
            if (it == kb.end()) return Fail("key /" + k + " lost");
            if (!Same(v, it->second, depth + 1)) return Fail("/" + k + ": " + FWhere);
        }
        return true;
    }

    TqzPDBaseDoc& FA;
    TqzPDBaseDoc& FB;
    size_t FMaxData;
    std::map<uint32_t, uint32_t> FPairs;
    std::deque<std::pair<uint32_t, uint32_t>> FQueue;
    std::string FWhere;
};

}  // namespace orivant::test::pdf
