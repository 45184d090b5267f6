// Image insertion of the content writer: a picture decoded by Qt and
// written as 8-bit RGB samples (with a soft mask when it has transparency)
// or as fax-coded black and white, either as an image XObject of the page
// or inline. The placement matrix stands inside q/Q with the image, so it
// never reaches later content.

#include "PDContentStream.h"

#include "CCITTEncode.h"
#include "MemoryStream.h"
#include "PDArray.h"
#include "PDContentTarget.h"
#include "PDDictionary.h"
#include "PDIndirectRef.h"
#include "PDInteger.h"
#include "PDName.h"
#include "PDStream.h"

#include <QByteArray>
#include <QImage>

#include <cmath>
#include <numbers>

using C = TqzPDContentStream;

namespace {

// Decoded pictures are capped like every decoded image of the engine.
constexpr int64_t kMaxPixels = int64_t(1) << 28;

const char* FormatHint(TqzOutFormat AFormat) {
    switch (AFormat) {
    case ofJPEG: return "JPEG";
    case ofPPM: return "PPM";
    case ofPBM: return "PBM";
    default: return "BMP";
    }
}

QImage LoadPicture(std::span<const uint8_t> AData, TqzOutFormat AFormat) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(AData.data()),
                                                     static_cast<qsizetype>(AData.size()));
    QImage image;
    // The caller's word on the format first, then whatever the data are.
    if (!image.loadFromData(bytes, FormatHint(AFormat))) image.loadFromData(bytes);
    if (image.isNull()) throw EPDContentImage("image data cannot be read as a picture");
    if (int64_t(image.width()) * image.height() > kMaxPixels) throw EPDContentImage("image too large");
    return image;
}

std::string Alpha(const QImage& AImage) {
    const QImage a = AImage.convertToFormat(QImage::Format_RGBA8888);
    std::string out;
    out.reserve(size_t(a.width()) * size_t(a.height()));
    for (int y = 0; y < a.height(); ++y) {
        const uchar* row = a.constScanLine(y);
        for (int x = 0; x < a.width(); ++x) out += static_cast<char>(row[4 * x + 3]);
    }
    return out;
}

// The picture over white: inline images carry no mask.
QImage OverWhite(const QImage& AImage) {
    if (!AImage.hasAlphaChannel()) return AImage;
    QImage flat(AImage.size(), QImage::Format_RGB888);
    flat.fill(Qt::white);
    const QImage src = AImage.convertToFormat(QImage::Format_RGBA8888);
    for (int y = 0; y < src.height(); ++y) {
        const uchar* s = src.constScanLine(y);
        uchar* d = flat.scanLine(y);
        for (int x = 0; x < src.width(); ++x) {
            const int a = s[4 * x + 3];
            for (int k = 0; k < 3; ++k) d[3 * x + k] = static_cast<uchar>((s[4 * x + k] * a + 255 * (255 - a) + 127) / 255);
        }
    }
    return flat;
}

std::unique_ptr<TqzPDName> Name(const char* AValue) { return std::make_unique<TqzPDName>(AValue); }

}  // namespace

std::string C::BitmapToRGBStream(const QImage& Bitmap) {
    const QImage rgb = Bitmap.convertToFormat(QImage::Format_RGB888);
    std::string out;
    const size_t rowBytes = size_t(rgb.width()) * 3;
    out.reserve(rowBytes * size_t(rgb.height()));
    for (int y = 0; y < rgb.height(); ++y)
        out.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), rowBytes);
    return out;
}

std::string C::GetBitmapAsCCITTStream(const QImage& Bitmap, TqzImageOutFormat AFormat) {
    // Black where the picture (over white) is darker than middle grey.
    const QImage gray = OverWhite(Bitmap).convertToFormat(QImage::Format_Grayscale8);
    const int w = gray.width(), h = gray.height();
    const size_t rowBytes = (size_t(w) + 7) / 8;
    std::vector<uint8_t> rows(rowBytes * size_t(h), 0);
    for (int y = 0; y < h; ++y) {
        const uchar* src = gray.constScanLine(y);
        uint8_t* dst = rows.data() + rowBytes * size_t(y);
        for (int x = 0; x < w; ++x)
            if (src[x] < 128) dst[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    }
    return CCITTEncodeRows(rows, w, h, rowBytes, AFormat == TqzImageOutFormat::iofCCITT3 ? 0 : -1);
}

void C::InsertImage(double AX, double AY, std::span<const uint8_t> AStream, TqzOutFormat AImageFormat, bool AInLine,
                    double AWidth, double AHeight, int32_t AAngle, TqzImageOutFormat AOutFormat) {
    for (double v : {AX, AY, AWidth, AHeight}) FormatNum(v);
    if (FInPath) throw EPDContentOrder("image inside a path");
    const QImage picture = LoadPicture(AStream, AImageFormat);
    const bool fax = AOutFormat != TqzImageOutFormat::iofBMP;
    const int32_t k = AOutFormat == TqzImageOutFormat::iofCCITT3 ? 0 : -1;
    const bool masked = !fax && !AInLine && picture.hasAlphaChannel();
    const std::string samples =
        fax ? GetBitmapAsCCITTStream(picture, AOutFormat) : BitmapToRGBStream(AInLine ? OverWhite(picture) : picture);

    // The unit square onto the page: the top-left corner at (AX, AY), the
    // width along the angle (with the page's rotation, so the image stands
    // as the page is shown), the height below it.
    const double w = std::fabs(AWidth), h = std::fabs(AHeight);
    const int32_t rotation = FParentElement ? FParentElement->GetWriteRotation() : 0;
    const int64_t t = ((int64_t(AAngle) + rotation) % 360 + 360) % 360;
    double c = std::cos(double(t) * std::numbers::pi / 180), s = std::sin(double(t) * std::numbers::pi / 180);
    if (t % 90 == 0) c = std::round(c), s = std::round(s);
    double px = AX, py = AY;
    MapToPage(px, py);
    const std::string matrix = FormatNum(w * c) + " " + FormatNum(w * s) + " " + FormatNum(-h * s) + " " +
                               FormatNum(h * c) + " " + FormatNum(px + h * s) + " " + FormatNum(py - h * c) + " cm";

    std::string out = "q\r\n0 g 0 G\r\n" + matrix + "\r\n";
    const std::string cols = std::to_string(picture.width()), rows = std::to_string(picture.height());
    if (AInLine) {
        // The dictionary describes the bytes that follow: pixel size, and the
        // fax filter where the data are fax-coded.
        out += "BI\r\n/W " + cols + "\r\n/H " + rows + "\r\n";
        if (fax)
            out += "/CS /G\r\n/BPC 1\r\n/F /CCF\r\n/DP <</K " + std::to_string(k) + " /Columns " + cols + " /Rows " + rows +
                   ">>\r\n";
        else
            out += "/CS /RGB\r\n/BPC 8\r\n";
        // Exactly one white-space character stands between ID and the data.
        out += "ID " + samples + "\r\nEI\r\nQ\r\n";
        Append(out);
        return;
    }
    if (!FParentElement) return;
    auto dict = std::make_shared<TqzPDDictionary>(nullptr);
    const std::string name = FParentElement->NewResourceName(TqzPDResourceType::resXObject);
    dict->Add("Type", Name("XObject"));
    dict->Add("Subtype", Name("Image"));
    dict->Add("Name", std::make_unique<TqzPDName>(name));
    dict->Add("Width", std::make_unique<TqzPDInteger>(picture.width()));
    dict->Add("Height", std::make_unique<TqzPDInteger>(picture.height()));
    dict->Add("ColorSpace", Name(fax ? "DeviceGray" : "DeviceRGB"));
    dict->Add("BitsPerComponent", std::make_unique<TqzPDInteger>(fax ? 1 : 8));
    dict->Add("Length", std::make_unique<TqzPDInteger>(static_cast<int32_t>(samples.size())));
    if (fax) {
        dict->Add("Filter", Name("CCITTFaxDecode"));
        auto parms = std::make_unique<TqzPDDictionary>(nullptr);
        parms->Add("K", std::make_unique<TqzPDInteger>(k));
        parms->Add("Columns", std::make_unique<TqzPDInteger>(picture.width()));
        parms->Add("Rows", std::make_unique<TqzPDInteger>(picture.height()));
        dict->Add("DecodeParms", std::move(parms));
    }
    if (masked) {
        const std::string alpha = Alpha(picture);
        auto maskDict = std::make_shared<TqzPDDictionary>(nullptr);
        maskDict->Add("Type", Name("XObject"));
        maskDict->Add("Subtype", Name("Image"));
        maskDict->Add("Width", std::make_unique<TqzPDInteger>(picture.width()));
        maskDict->Add("Height", std::make_unique<TqzPDInteger>(picture.height()));
        maskDict->Add("ColorSpace", Name("DeviceGray"));
        maskDict->Add("BitsPerComponent", std::make_unique<TqzPDInteger>(8));
        maskDict->Add("Length", std::make_unique<TqzPDInteger>(static_cast<int32_t>(alpha.size())));
        TqzPDBaseObject* mask =
            FParentElement->AddNewObject(std::make_unique<TqzPDStream>(MakeMemoryStream(alpha), maskDict));
        dict->Add("SMask", std::make_unique<TqzPDIndirectRef>(mask->GetObjNumber(), 0));
    }
    TqzPDBaseObject* image = FParentElement->AddNewObject(std::make_unique<TqzPDStream>(MakeMemoryStream(samples), dict));
    FParentElement->AddResourceRef(TqzPDResourceType::resXObject, name, *image);
    out += "/" + EncodePDFName(name) + " Do\r\nQ\r\n";
    Append(out);
}
