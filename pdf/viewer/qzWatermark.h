#pragma once
// Watermark templates: what a caller fills in to have text, a picture or a
// vector shape stamped on chosen pages by the document component's
// InsertWatermark. Lengths and coordinates are in the component's
// measurement unit unless said otherwise, colours are 0x00BBGGRR values,
// opacities percentages 0 .. 100.

#include "PDImage.h"
#include "PDPageDrawTypes.h"
#include "qzCstPDFDocPages.h"
#include "qzFont.h"

#include <QImage>

#include <cstdint>
#include <string>

enum class TqzHorizontalPosition { hpLeft, hpCenter, hpRight, hpCustom };
enum class TqzVerticalPosition { vpTop, vpMiddle, vpBottom, vpCustom };
enum class TqzFontEmbedding { tfeNone, tfeFull, tfeSubset };
enum class TqzRenderMode { rmFill, rmStroke, rmFillStroke };
enum class TqzWrtMode { wmHorizontal, wmVertical };
enum class TqzImageWatermarkOutputFormat { iwoBMP, iwoCCITT3, iwoCCITT4 };

// A point with fractional coordinates.
struct TqzFloatPoint {
    double X = 0;
    double Y = 0;
};

// The font a text template is written in, as a host describes a screen font.
struct TqzTemplateFont {
    std::u16string Name = u"Arial";
    int32_t Size = 12;  // points
    uint8_t Style = 0;  // TqzFontStyle bits
    uint32_t Color = 0;
    uint8_t Charset = 0;
    bool operator==(const TqzTemplateFont&) const = default;
};

class TqzWatermarkTemplate {
public:
    virtual ~TqzWatermarkTemplate() = default;
    std::u16string Name;
};

class TqzCustomWatermarkTemplate : public TqzWatermarkTemplate {
public:
    int32_t Angle = 0;
    bool Overlay = false;
    double X = 0, Y = 0;
    TqzHorizontalPosition HorizPos = TqzHorizontalPosition::hpCustom;
    TqzVerticalPosition VertPos = TqzVerticalPosition::vpCustom;

    // The top-left corner, in points from the top of the page, of a W by H
    // point watermark on a PW by PH point page at angle A (degrees).
    TqzFloatPoint CalcWatermarkPosition(double PW, double PH, double W, double H, TqzMeasurementUnit AUnit,
                                        int32_t A) const;
};

class TqzTextWatermarkTemplate : public TqzCustomWatermarkTemplate {
public:
    std::u16string Text;
    TqzTemplateFont Font;
    TqzFontEncoding FontEncoding = TqzFontEncoding::feWinAnsiEncoding;
    TqzFontEmbedding EmbedTrueTypeFonts = TqzFontEmbedding::tfeNone;
    uint32_t StrokeColor = 0;
    TqzRenderMode RenderMode = TqzRenderMode::rmFill;
    TqzWrtMode WritingMode = TqzWrtMode::wmHorizontal;
    int32_t OpacityStroke = 100;
    void SetFont(const TqzTemplateFont& AFont) { Font = AFont; }
};

class TqzImageWatermarkTemplate : public TqzCustomWatermarkTemplate {
public:
    const QImage& GetImage() const { return FImage; }
    // A null picture is refused (EUnsupportedImageError).
    void SetImage(const QImage& AImage);
    double Width = 0, Height = 0;  // 0: the picture's own size
    int32_t OpacityFill = 100;
    TqzOutFormat ImageFormat = ofBMP;
    TqzImageWatermarkOutputFormat OutputImageFormat = TqzImageWatermarkOutputFormat::iwoBMP;
    bool GetInLine() const { return FInLine; }

private:
    QImage FImage;
    bool FInLine = false;
};

class TqzShapeWatermark : public TqzWatermarkTemplate {
public:
    uint32_t StrokeColor = 0;
    double PenWidth = 1.0;  // points
    int32_t OpacityStroke = 100;
};

class TqzOpenShapeWatermark : public TqzShapeWatermark {
public:
    TqzFloatPoint InitialPoint, EndPoint;
};
class TqzLineWatermarkTemplate : public TqzOpenShapeWatermark {};
class TqzCurveWaterMarkTemplate : public TqzOpenShapeWatermark {
public:
    TqzFloatPoint FirstControlPoint, SecondControlPoint;
};

class TqzClosedShapeWatermark : public TqzShapeWatermark {
public:
    uint32_t Fillcolor = clNone;
    int32_t OpacityFill = 100;
};
class TqzRectangleWatermarkTemplate : public TqzClosedShapeWatermark {
public:
    TqzFloatPoint InitialPoint, EndPoint;
};
class TqzCircleWaterMarkTemplate : public TqzClosedShapeWatermark {
public:
    double Radius = 0;
    TqzFloatPoint Center;
};
class TqzEllipseWaterMarkTemplate : public TqzClosedShapeWatermark {
public:
    TqzFloatPoint Center;
    double MajorRadius = 0, MinorRadius = 0;
};
class TqzPolygonWatermark : public TqzClosedShapeWatermark {
public:
    TqzFloatPoint Center;
    int32_t NoOfSides = 0;
    double SideLength = 0;
};
