#pragma once
// Shared helpers of the codec tests: decoding chains built the way the
// parser builds them, read byte by byte or in bulk, and running the peer
// tools that make the encoded fixtures.

#include "MemoryStream.h"
#include "PDArray.h"
#include "PDBoolean.h"
#include "PDDictionary.h"
#include "PDFilterManager.h"
#include "PDInteger.h"
#include "PDName.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace filtertest {

using Param = std::pair<std::string, std::variant<int, bool>>;

inline std::unique_ptr<TqzPDDictionary> parms(std::initializer_list<Param> entries) {
    auto d = std::make_unique<TqzPDDictionary>();
    for (const auto& [key, value] : entries) {
        if (std::holds_alternative<int>(value))
            d->Add(key, std::make_unique<TqzPDInteger>(std::get<int>(value)));
        else
            d->Add(key, std::make_unique<TqzPDBoolean>(std::get<bool>(value)));
    }
    return d;
}

// A stream object over `encoded` decoded by one filter (with parameters).
inline std::unique_ptr<TqzPDStream> chain(std::string_view filter, std::string_view encoded,
                                          std::unique_ptr<TqzPDDictionary> parameters = nullptr) {
    auto dict = std::make_shared<TqzPDDictionary>();
    dict->Add("Filter", std::make_unique<TqzPDName>(filter));
    if (parameters) dict->Add("DecodeParms", std::move(parameters));
    return TqzPDFilterManager::GetFilter(dict, MakeMemoryStream(encoded));
}

inline std::string drainBytes(TqzPDStream& s) {
    std::string out;
    for (int c = s.GetChar(); c != -1; c = s.GetChar()) out.push_back(static_cast<char>(c));
    return out;
}

// Bulk reads in uneven pieces, so piece borders fall everywhere.
inline std::string drainBulk(TqzPDStream& s) {
    std::string out;
    std::vector<uint8_t> buf(70001);
    size_t piece = 1;
    for (;;) {
        uint32_t got = s.Read(std::span<uint8_t>(buf.data(), piece));
        out.append(reinterpret_cast<const char*>(buf.data()), got);
        if (got < piece) break;
        piece = piece * 3 % 70001 + 1;
    }
    return out;
}

// Every way of reading must agree: bytes, bulk, look-ahead, and a second
// read after Reset. Returns the decoded bytes.
inline std::string decodeAllWays(TqzPDStream& s, const std::string& what) {
    std::string bytes = drainBytes(s);
    EXPECT_EQ(s.LookChar(), -1) << what;
    s.Reset();
    std::string bulk = drainBulk(s);
    EXPECT_EQ(bulk.size(), bytes.size()) << what;
    EXPECT_TRUE(bulk == bytes) << what << ": bulk read differs";
    s.Reset();
    std::string looked;
    for (int c = s.LookChar(); c != -1; c = s.LookChar()) {
        looked.push_back(static_cast<char>(c));
        if (s.GetChar() != c) {
            ADD_FAILURE() << what << ": LookChar and GetChar disagree";
            break;
        }
    }
    EXPECT_TRUE(looked == bytes) << what << ": read after Reset differs";
    return bytes;
}

// Runs a shell command line (fixtures are made with redirections).
inline orivant::test::CommandResult sh(const std::string& line) {
    return orivant::test::run({"sh", "-c", line});
}

inline std::string quote(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// Sample data with long and short repeats, text and noise, made once.
inline const std::string& sampleData() {
    static const std::string data = [] {
        std::string s;
        std::mt19937 rng(1234);
        const char* words[] = {"stream ", "endobj\n", "0 0 1 rg ", "BT /F1 12 Tf ", "(Hello) Tj ",
                               "ET\n", "q 1 0 0 1 72 720 cm ", "Q\n"};
        while (s.size() < 400000) {
            switch (rng() % 4) {
            case 0:
                s += words[rng() % 8];
                break;
            case 1:
                s.append(rng() % 300, static_cast<char>(rng()));
                break;
            case 2:
                for (int i = rng() % 64; i > 0; --i) s.push_back(static_cast<char>(rng()));
                break;
            default:
                if (s.size() > 1000) s += s.substr(s.size() - 1 - rng() % 1000, rng() % 258);
                break;
            }
        }
        return s;
    }();
    return data;
}

}  // namespace filtertest
