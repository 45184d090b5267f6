#pragma once
// The description of a font that text writers hand to the font layer: family
// name, size, style, colour, encoding and optionally the font file's bytes.

#include <cstdint>
#include <string>
#include <vector>

enum TqzFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

enum class TqzFontEncoding : uint8_t {
    feWinAnsiEncoding, feMacRomanEncoding, feMacExpertEncoding, feStandardEncoding, fePDFDocEncoding
};

class TqzFont {
public:
    TqzFont() = default;
    TqzFont(std::string AName, int32_t ASize, uint8_t AStyle, uint32_t AColor)
        : FName(std::move(AName)), FSize(ASize), FStyle(AStyle), FColor(AColor) {}

    void SetFont(std::string AFontFileName, int32_t ASize, uint32_t AColor) {
        FFileName = std::move(AFontFileName);
        FSize = ASize;
        FColor = AColor;
    }
    // Takes the bytes over.
    void SetFont(std::vector<uint8_t>&& AFontStream, int32_t ASize, uint32_t AColor) {
        FStream = std::move(AFontStream);
        FSize = ASize;
        FColor = AColor;
    }

    const std::string& GetName() const { return FName; }
    void SetName(std::string V) { FName = std::move(V); }
    int32_t GetSize() const { return FSize; }
    void SetSize(int32_t V) { FSize = V; }
    uint8_t GetStyle() const { return FStyle; }
    void SetStyle(uint8_t V) { FStyle = V; }
    uint32_t GetColor() const { return FColor; }
    void SetColor(uint32_t V) { FColor = V; }
    const std::vector<uint8_t>& GetStream() const { return FStream; }
    // Copies the bytes; the caller keeps its own.
    void SetStream(const std::vector<uint8_t>& V) { FStream = V; }
    const std::string& GetFileName() const { return FFileName; }
    void SetFileName(std::string V) { FFileName = std::move(V); }
    // The face of a collection file the description means (0 for a single font).
    int32_t GetFaceIndex() const { return FFaceIndex; }
    void SetFaceIndex(int32_t V) { FFaceIndex = V; }
    TqzFontEncoding GetEncoding() const { return FEncoding; }
    void SetEncoding(TqzFontEncoding V) { FEncoding = V; }

private:
    std::string FName = "Arial";
    int32_t FSize = 8;
    uint8_t FStyle = 0;
    uint32_t FColor = 0;
    std::vector<uint8_t> FStream;
    std::string FFileName;
    int32_t FFaceIndex = 0;
    TqzFontEncoding FEncoding = TqzFontEncoding::feWinAnsiEncoding;
};
