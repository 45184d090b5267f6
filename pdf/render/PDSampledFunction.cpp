/*
 * Evaluates a function given as a table of samples, interpolating linearly between neighbours. The
 * constructor checks the dictionary, works out strides and input scaling, and has ReadSamples
 * unpack the stream into numbers scaled by the largest sample value. FOk turns true only after all
 * of that succeeds. Transform maps each input to a table position, fetches the surrounding samples
 * through Sample and blends them in the shared FSBuff, so evaluations of one object must not
 * overlap.
 */
#include "PDSampledFunction.h"

#include "PDArray.h"
#include "PDDictionary.h"
#include "PDNumber.h"
#include "PDStream.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>
#include <exception>

namespace {

bool IsAllowedBits(int32_t ABits) {
    switch (ABits) {
    case 1: case 2: case 4: case 8: case 12: case 16: case 24: case 32:
        return true;
    default:
        return false;
    }
}

// Reads an optional array of exactly ACount pairs of numbers into APairs.
// Any other form leaves APairs as it is (the caller takes zeros then).
enum class PairRead { Absent, Read, OtherForm, Bad };

// After Bad, APairs may be partly filled, and the constructor gives up.
PairRead ReadPairArray(TqzPDBaseObject* AObject, int32_t ACount,
                       std::array<std::array<double, 2>, kMaxFunctionArgs>& APairs) {
    if (!AObject) return PairRead::Absent;
    if (!AObject->IsArray()) return PairRead::OtherForm;
    auto* a = static_cast<TqzPDArray*>(AObject);
    if (a->GetLength() != 2 * ACount) return PairRead::OtherForm;
    for (int32_t i = 0; i < ACount; ++i)
        if (!PDNumberValue(a->Get(2 * i), APairs[i][0]) || !PDNumberValue(a->Get(2 * i + 1), APairs[i][1]))
            return PairRead::Bad;
    return PairRead::Read;
}

}  // namespace

TqzPDSampledFunction::TqzPDSampledFunction(TqzPDBaseObject* AFuncObj, TqzPDDictionary* ADict) {
    if (!ADict || !Init(ADict) || !FHasRange || FM > kMaxInputs) return;
    // One slot for each corner Transform can visit: three interpolated inputs need 8.
    FSBuff.assign(size_t(1) << std::min(FM, kMaxInterpolated), 0.0);
    if (!AFuncObj || !AFuncObj->IsStream()) return;
    TqzPDBaseObject* size = ADict->LookUp("Size");
    if (!size || !size->IsArray() || static_cast<TqzPDArray*>(size)->GetLength() != FM) return;
    int64_t count = FN;
    for (int32_t i = 0; i < FM; ++i) {
        // A dimension without samples has nothing to interpolate.
        if (!PDIntegerValue(static_cast<TqzPDArray*>(size)->Get(i), FSampleSize[i]) || FSampleSize[i] < 1) return;
        // The first input varies fastest, and the FN outputs of a point lie side by side. Sizes 4
        // and 3 with FN = 3 give strides 3 and 12, so point (2, 1) starts at 6 + 12 = 18.
        FIdxMul[i] = i == 0 ? FN : FIdxMul[i - 1] * FSampleSize[i - 1];
        count *= FSampleSize[i];
        // Testing after each factor stops the product before further dimensions can enlarge it.
        if (count > kMaxSamples) return;
    }
    FNSamples = count;
    int32_t bits = 0;
    if (!PDIntegerValue(ADict->LookUp("BitsPerSample"), bits) || !IsAllowedBits(bits)) return;
    // By default the domain spans the table from its first to its last sample.
    for (int32_t i = 0; i < FM; ++i) FEncode[i] = {0.0, double(FSampleSize[i] - 1)};
    TqzPairs encode{};
    switch (ReadPairArray(ADict->LookUp("Encode"), FM, encode)) {
    case PairRead::Absent: break;
    case PairRead::Bad: return;
    case PairRead::Read:
    // An array of another length leaves zeros, so each input lands on sample 0.
    case PairRead::OtherForm: FEncode = encode; break;
    }
    for (int32_t i = 0; i < FM; ++i) {
        const double width = FDomain[i][1] - FDomain[i][0];
        // A domain of zero width maps every input onto the encoding minimum.
        FInputMul[i] = width == 0 ? 0 : (FEncode[i][1] - FEncode[i][0]) / width;
    }
    for (int32_t j = 0; j < FN; ++j) FDecode[j] = FRange[j];
    TqzPairs decode{};
    switch (ReadPairArray(ADict->LookUp("Decode"), FN, decode)) {
    case PairRead::Absent: break;
    case PairRead::Bad: return;
    case PairRead::Read:
    case PairRead::OtherForm: FDecode = decode; break;
    }
    FOk = ReadSamples(AFuncObj, bits);
}

bool TqzPDSampledFunction::ReadSamples(TqzPDBaseObject* AFuncObj, int32_t ABits) {
    auto* stream = static_cast<TqzPDStream*>(AFuncObj);
    const double scale = 1.0 / (std::pow(2.0, ABits) - 1.0);
    const bool bitReader = ABits != 8 && ABits != 16 && ABits != 32;
    // A read past the end gives -1 to the whole-byte paths and the byte 255
    // to the bit reader.
    FMissing = bitReader ? 1.0 : -scale;
    FSamples.clear();
    try {
        stream->Reset();
        bool ended = false;
        uint64_t buffer = 0;
        int32_t buffered = 0;
        // The samples are read a block at a time: millions of them one
        // byte at a time through a chain of filters take seconds.
        std::vector<uint8_t> block(size_t(1) << 16);
        size_t have = 0, at = 0;
        auto next = [&]() -> int {
            // A read that yields nothing sets ended, after which the stream is not asked again.
            if (at == have && !ended) {
                have = stream->Read(std::span<uint8_t>(block));
                at = 0;
            }
            if (at == have) {
                ended = true;
                return -1;
            }
            return block[at++];
        };
        // The sample during which the data ran out is still stored; those after it are not, and
        // Sample answers for them with FMissing.
        while (!ended && static_cast<int64_t>(FSamples.size()) < FNSamples) {
            int64_t value = 0;
            if (ABits == 8) {
                value = next();
            } else if (ABits == 16) {
                const int b1 = next(), b2 = next();
                value = (b1 < 0 || b2 < 0) ? -1 : (b1 << 8) | b2;
            } else if (ABits == 32) {
                uint32_t v = 0;
                bool missing = false;
                for (int n = 0; n < 4; ++n) {
                    const int b = next();
                    missing = missing || b < 0;
                    v = (v << 8) | static_cast<uint32_t>(b & 0xFF);
                }
                value = missing ? -1 : static_cast<int32_t>(v);
            } else {
                // Leftover bits carry over to the next sample. With 12 bits, bytes AB CD EF give
                // ABC, then D is kept and DEF follows. At most 23 + 8 = 31 bits are pending, so
                // the 32-bit mask loses none.
                while (buffered < ABits) {
                    const int b = next();
                    buffer = ((buffer << 8) | static_cast<uint64_t>(b < 0 ? 255 : b)) & 0xFFFFFFFFull;
                    buffered += 8;
                }
                value = static_cast<int64_t>((buffer >> (buffered - ABits)) & ((uint64_t(1) << ABits) - 1));
                buffered -= ABits;
            }
            FSamples.push_back(static_cast<double>(value) * scale);
        }
        stream->Close();
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

std::unique_ptr<TqzPDFunction> TqzPDSampledFunction::Copy() const {
    return std::make_unique<TqzPDSampledFunction>(nullptr, nullptr);
}

double TqzPDSampledFunction::Sample(int64_t AIndex) const {
    if (AIndex >= 0 && AIndex < static_cast<int64_t>(FSamples.size())) return FSamples[static_cast<size_t>(AIndex)];
    return FMissing;
}

void TqzPDSampledFunction::Transform(TqzDoubleArray AInput, TqzDoubleArray& AOutput) {
    // The sample each input falls on or after, and the inputs that lie
    // between two samples: only those are interpolated, the first
    // kMaxInterpolated of them; any further one takes its nearest sample,
    // so an evaluation visits at most 2^kMaxInterpolated corners whatever
    // the number of inputs.
    std::array<int64_t, kMaxFunctionArgs> base{};
    std::array<int32_t, kMaxFunctionArgs> between{};
    std::array<double, kMaxFunctionArgs> f1{};
    int32_t nBetween = 0;
    for (int32_t i = 0; i < FM; ++i) {
        double x = (AInput[i] - FDomain[i][0]) * FInputMul[i] + FEncode[i][0];
        x = ClampNumber(x, 0, FSampleSize[i] - 1);
        // Converting NaN to an integer is undefined in C++, so it becomes position 0 first.
        if (!std::isfinite(x)) x = 0;
        int64_t e0 = static_cast<int64_t>(std::floor(x));
        const double f = x - static_cast<double>(e0);
        // An input exactly on a sample needs no neighbour and uses up no interpolation slot.
        if (f > 0 && e0 + 1 < FSampleSize[i]) {
            if (nBetween < kMaxInterpolated) {
                f1[nBetween] = f;
                between[nBetween++] = i;
            } else if (f >= 0.5) {
                ++e0;
            }
        }
        base[i] = e0;
    }
    int64_t origin = 0;
    for (int32_t i = 0; i < FM; ++i) origin += base[i] * FIdxMul[i];
    const size_t corners = size_t(1) << nBetween;
    for (int32_t j = 0; j < FN; ++j) {
        for (size_t k = 0; k < corners; ++k) {
            int64_t index = origin + j;
            // Bit b of k chooses the upper neighbour along the b-th interpolated input.
            for (int32_t b = 0; b < nBetween; ++b)
                if ((k >> b) & 1) index += FIdxMul[between[b]];
            FSBuff[k] = Sample(index);
        }
        size_t t = corners;
        for (int32_t b = 0; b < nBetween; ++b) {
            // Neighbours in the buffer differ in one input, so each pass removes that input and
            // halves the buffer. Corners 10, 20, 30, 40 with fractions 0.5 and 0.25 give 15, 35
            // and then 20. Writing at l / 2 does not overwrite a value still to be read.
            for (size_t l = 0; l < t; l += 2) FSBuff[l / 2] = (1 - f1[b]) * FSBuff[l] + f1[b] * FSBuff[l + 1];
            t /= 2;
        }
        // Maps the sample onto the decode interval: 0.75 with -1 to 1 gives 0.5. The range then
        // limits the result.
        const double v = FDecode[j][0] + FSBuff[0] * (FDecode[j][1] - FDecode[j][0]);
        AOutput[j] = ClampNumber(v, FRange[j][0], FRange[j][1]);
    }
}
