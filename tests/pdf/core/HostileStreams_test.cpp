// Random and damaged input through every decoder we have, with and without
// predictors: the data end quietly, bulk and byte reads agree, nothing
// crashes (the sanitizer build runs this too).
#include "FilterTestSupport.h"

#include <zlib.h>

#include <gtest/gtest.h>

using namespace filtertest;

namespace {

// Each round feeds every filter either pure noise or a damaged, shortened sample, reads the chain
// byte by byte, resets it and reads it again in bulk. The fixed seed makes a failing filter and
// round repeatable.
TEST(HostileStreams, RandomAndDamagedInputEndQuietly) {
    std::mt19937 rng(99);
    const std::string text = sampleData().substr(0, 20000);
    std::string z(compressBound(static_cast<uLong>(text.size())), '\0');
    uLongf zlen = static_cast<uLongf>(z.size());
    compress2(reinterpret_cast<Bytef*>(z.data()), &zlen, reinterpret_cast<const Bytef*>(text.data()),
              static_cast<uLong>(text.size()), 6);
    // compress2 has put the real length in zlen; the rest of the worst-case buffer is padding.
    z.resize(zlen);
    const char* filters[] = {"FlateDecode", "LZWDecode", "ASCII85Decode", "ASCIIHexDecode",
                             "RunLengthDecode"};
    for (int round = 0; round < 150; ++round) {
        for (const char* f : filters) {
            std::string input;
            if (round % 3 == 0) {
                input.resize(rng() % 3000);
                for (auto& c : input) c = static_cast<char>(rng());
            } else {
                // Only Flate starts from valid coded data; the other filters get the plain text as
                // if it were encoded.
                input = std::string(f) == "FlateDecode" ? z : text;
                for (int k = 0; k < 6; ++k) input[rng() % input.size()] = static_cast<char>(rng());
                // The remainder is below the old size, so at least the last byte is lost.
                input.resize(rng() % input.size());
            }
            std::unique_ptr<TqzPDDictionary> p;
            if (round % 2) {
                // Round 1 takes TIFF predictor 2, round 3 a PNG one from 10 to 15; even rounds
                // pass null parameters.
                int predictor = (round % 4 == 1) ? 2 : 10 + static_cast<int>(rng() % 6);
                p = parms({{"Predictor", predictor}, {"Columns", static_cast<int>(rng() % 40) + 1},
                           {"Colors", static_cast<int>(rng() % 4) + 1},
                           {"BitsPerComponent", 1 << (rng() % 5)},
                           {"EarlyChange", static_cast<int>(rng() % 2)}});
            }
            auto s = chain(f, input, std::move(p));
            ASSERT_TRUE(s);
            std::string bytes = drainBytes(*s);
            s->Reset();
            std::string bulk = drainBulk(*s);
            ASSERT_TRUE(bytes == bulk) << f << " round " << round;
            // A drained chain must keep reporting the end.
            EXPECT_EQ(s->GetChar(), -1);
        }
    }
}

}  // namespace
