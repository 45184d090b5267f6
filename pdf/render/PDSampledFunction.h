#pragma once
// Sampled functions (type 0): a table of samples over an m-dimensional grid,
// read from the function stream and interpolated multilinearly (over the
// first few inputs that fall between samples; the rest take their nearest).
//
// The table holds only what the stream's decoded data supply: a grid larger
// than the data does not allocate for the missing part, and each missing
// sample evaluates as the value a read past the end of the data gives.

#include "PDFunction.h"

#include <vector>

class TqzPDSampledFunction : public TqzPDFunction {
public:
    // At most this many inputs.
    static constexpr int32_t kMaxInputs = 16;
    // Inputs interpolated between samples, at most; past them an input
    // takes its nearest sample (each evaluation reads 2^this corners at most).
    static constexpr int32_t kMaxInterpolated = 4;
    // Grids with more sample values than this are refused.
    static constexpr int64_t kMaxSamples = int64_t(1) << 24;

    // ADict is the stream's dictionary; AFuncObj must be the stream. A
    // nullptr dictionary gives a function that is not valid.
    TqzPDSampledFunction(TqzPDBaseObject* AFuncObj, TqzPDDictionary* ADict);

    std::unique_ptr<TqzPDFunction> Copy() const override;
    TqzFunctionType GetType() const override { return ftSampled; }
    void Transform(TqzDoubleArray AInput, TqzDoubleArray& AOutput) override;
    bool IsOk() const override { return FOk; }

    int32_t GetSampleSize(int32_t Index) const { return FSampleSize[Index]; }
    double GetEncodingMin(int32_t Index) const { return FEncode[Index][0]; }
    double GetEncodingMax(int32_t Index) const { return FEncode[Index][1]; }
    double GetDecodingMin(int32_t Index) const { return FDecode[Index][0]; }
    double GetDecodingMax(int32_t Index) const { return FDecode[Index][1]; }
    // The samples read from the data, normalised to 0..1 (output index
    // fastest, then input 0, input 1 ...).
    const std::vector<double>& GetSamples() const { return FSamples; }
    // The number of sample values the grid has (n × the product of the sizes).
    int64_t GetNSamples() const { return FNSamples; }

private:
    bool ReadSamples(TqzPDBaseObject* AFuncObj, int32_t ABits);
    double Sample(int64_t AIndex) const;

    std::array<int32_t, kMaxFunctionArgs> FSampleSize{};
    TqzPairs FEncode{};
    TqzPairs FDecode{};
    std::array<double, kMaxFunctionArgs> FInputMul{};
    std::array<int64_t, kMaxFunctionArgs> FIdxMul{};
    std::vector<double> FSamples;
    int64_t FNSamples = 0;
    double FMissing = 0;  // the value of a sample the data do not hold
    std::vector<double> FSBuff;
    bool FOk = false;
};
