#pragma once
// An output device that draws nothing: while one page is interpreted it
// collects the page's text runs and images as page elements with their
// positions and sizes in a chosen unit, and hands each to a callback that
// owns it from then on. Images go out as they are drawn; text runs (one per
// string shown) at the end of the page, in the order they were shown.
//
// Positions are in page space: x to the right, y downwards from the top of
// the page. A text run's rectangle is the union of its glyph cells (advance
// wide, from 0.2 em below the baseline to 0.8 em above it).

#include "PDExportDevice.h"
#include "qzCstPDFDocTypes.h"
#include "qzPDFClasses.h"

#include <QRectF>

#include <functional>
#include <memory>
#include <vector>

enum class TqzElementType { etText, etImage, etPath, etFormField };

class TqzElementTypes {
public:
    TqzElementTypes() = default;
    TqzElementTypes(std::initializer_list<TqzElementType> AItems) {
        for (auto t : AItems) FBits |= Bit(t);
    }
    bool Contains(TqzElementType T) const { return FBits & Bit(T); }

private:
    static unsigned Bit(TqzElementType T) { return 1u << static_cast<unsigned>(T); }
    unsigned FBits = 0;
};

using TqzEnumPageElementCallBack = std::function<void(
    std::unique_ptr<TqzPDFPageElement> PageElement, TqzPDFElementType ElementType, int32_t PageNumber)>;

class TqzEnumElementsDev : public TqzPDExportDevice {
public:
    TqzEnumElementsDev(TqzElementTypes ElementTypes, TqzPDFTextType TextType, TqzMeasurementUnit aMUnit,
                       TqzEnumPageElementCallBack CallBackEvent);
    ~TqzEnumElementsDev() override;

    bool CheckPageSlice(TqzObject* Page, double hDPI, double vDPI, int32_t Rotate, bool UseMediaBox, bool Crop,
                        double SliceX, double SliceY, double SliceW, double SliceH) override;
    void StartPage(int32_t nPage, TqzPDState& State) override;
    void EndPage() override;
    void BeginString(TqzPDState& State, std::string_view Str) override;
    void EndString(TqzPDState& State) override;
    void DrawChar(TqzPDState& State, double X, double Y, double Dx, double Dy, uint32_t Code,
                  std::string_view CharName) override;
    bool BeginType3Char(TqzPDState& State, double X, double Y, double Dx, double Dy, uint32_t Code,
                        const TqzUnicodes& Unicode, int32_t Len) override;
    void DrawImage(TqzPDState& State, TqzPDImage& Image) override;

private:
    // Text space of the current state to page space.
    QTransform TextToPage(const TqzPDState& AState) const;
    void CloseRun();

    struct TRun {
        std::u16string Text;
        QRectF Box;
        double X = 0, Y = 0;
        bool HasBox = false;
    };

    TqzElementTypes FElementTypes;
    TqzPDFTextType FTextType;
    TqzMeasurementUnit FMMUnit;
    TqzEnumPageElementCallBack FCallBackEvent;
    int32_t FPageNo = 0;
    double FPageHeight = 0;
    bool FInString = false;
    TRun FRun;
    std::vector<TRun> FTextList;
};
