#pragma once
// What the component level of the PDF engine rests on: the base class of its
// components, and the page elements (text or image found on a page, with its
// position) in a list that owns them. Data only; the component level fills
// and uses them.

#include "PlatformStream.h"

#include <QObject>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum class TqzPDFElementType { etText, etImage, etPath, etFormField };
enum class TqzTextOutputPrecision { tpAlignment, tpDefault };
enum class TqzPDFTextType { ttChar, ttWord, ttLine };

// Base of the engine's components. Components are owned by their parent
// object, as QObject children. About and Version show what the descendant
// put into the fields; writing them changes nothing.
class TqzPDFBaseComponent : public QObject {
public:
    explicit TqzPDFBaseComponent(QObject* AOwner = nullptr) : QObject(AOwner) {}

    const std::string& GetAbout() const { return FAbout; }
    void SetAbout(const std::string&) {}
    const std::string& GetVersion() const { return FVersion; }
    void SetVersion(const std::string&) {}

protected:
    std::string FAbout;
    std::string FVersion;
};

// Bounds in device units: left, top, right, bottom.
struct TqzElementRect {
    std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    friend bool operator==(const TqzElementRect&, const TqzElementRect&) = default;
};

class TqzPDFPageElement {
public:
    virtual ~TqzPDFPageElement() = default;

    double FX = 0;
    double FY = 0;
    std::int32_t FPageNum = 0;
    TqzElementRect FRect;

    TqzPDFElementType GetElementType() const { return FElementType; }

protected:
    explicit TqzPDFPageElement(TqzPDFElementType AType) : FElementType(AType) {}

private:
    TqzPDFElementType FElementType;
};

class TqzPDFTextElement : public TqzPDFPageElement {
public:
    TqzPDFTextElement() : TqzPDFPageElement(TqzPDFElementType::etText) {}

    std::u16string FText;
    std::int32_t FLineNum = 0;
};

class TqzPDFImageElement : public TqzPDFPageElement {
public:
    TqzPDFImageElement()
        : TqzPDFPageElement(TqzPDFElementType::etImage), FImage(std::make_unique<TqzPlatformMemoryStream>()) {}

    TqzPlatformMemoryStream& GetImage() { return *FImage; }
    double FWidth = 0;
    double FHeight = 0;
    double FScaledHeight = 0;
    double FScaledWidth = 0;
    bool FIsJPEG = false;

private:
    std::unique_ptr<TqzPlatformMemoryStream> FImage;
};

// A list that owns its page elements: deleting or clearing frees them.
// Extract hands the element to the caller (freed when the caller drops it)
// instead of leaving the caller a pointer to a freed element.
class TqzPDFPageElementList {
public:
    std::size_t Count() const { return FItems.size(); }
    // Raises std::out_of_range for an index outside the list.
    TqzPDFPageElement* Items(std::size_t AIndex) const { return FItems.at(AIndex).get(); }
    TqzPDFPageElement* GetItem(std::size_t AIndex) const { return Items(AIndex); }

    std::size_t Add(std::unique_ptr<TqzPDFPageElement> AElement);
    // Frees the element at AIndex; raises std::out_of_range outside the list.
    void Delete(std::size_t AIndex);
    // Removes the element from the list; nullptr when it is not in it.
    std::unique_ptr<TqzPDFPageElement> Extract(const TqzPDFPageElement* AElement);
    // -1 when absent.
    std::ptrdiff_t IndexOf(const TqzPDFPageElement* AElement) const;
    void Clear() { FItems.clear(); }

private:
    std::vector<std::unique_ptr<TqzPDFPageElement>> FItems;
};
