// Page operations through the document component, the way the program
// runs them: merging, extracting, inserting, deleting, moving and rotating
// pages, stamping text and picture watermarks (centred on the page as it
// is shown) and writing a line of rich text.
//
//   orivant-pdfpages merge OUT IN...       (the first IN takes the pages of the others)
//   orivant-pdfpages extract IN RANGE OUT
//   orivant-pdfpages insert IN AFTER SRC RANGE OUT
//   orivant-pdfpages delete IN RANGE OUT
//   orivant-pdfpages move IN FROM TO OUT
//   orivant-pdfpages rotate IN RANGE 90|180|270 OUT
//   orivant-pdfpages watermark IN RANGE TEXT OUT [--font FAMILY] [--size PT] [--angle DEG] [--opacity O] [--under]
//   orivant-pdfpages watermark IN RANGE --image PICTURE OUT [--angle DEG] [--opacity O] [--under]
//   orivant-pdfpages richtext IN RANGE X Y TEXT OUT
//
// RANGE is the component's page-range text (delete refuses a range of every
// page: a file keeps one). Exit 0 on success; otherwise
// one line on stderr and a non-zero exit, with OUT absent or as it was (an
// input may also be OUT: the output is written beside it and renamed).

#include "BenchTool.h"
#include "qzCommon.h"
#include "qzCstPDFDoc.h"
#include "qzExPDFDoc.h"
#include "qzWatermark.h"

#include <QCoreApplication>
#include <QImage>
#include <QString>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace {
constexpr const char* kUsage =
    "usage: orivant-pdfpages merge OUT IN...\n"
    "       orivant-pdfpages extract IN RANGE OUT\n"
    "       orivant-pdfpages insert IN AFTER SRC RANGE OUT\n"
    "       orivant-pdfpages delete IN RANGE OUT\n"
    "       orivant-pdfpages move IN FROM TO OUT\n"
    "       orivant-pdfpages rotate IN RANGE 90|180|270 OUT\n"
    "       orivant-pdfpages watermark IN RANGE TEXT OUT [--font FAMILY] [--size PT] [--angle DEG] [--opacity O] "
    "[--under]\n"
    "       orivant-pdfpages watermark IN RANGE --image PICTURE OUT [--angle DEG] [--opacity O] [--under]\n"
    "       orivant-pdfpages richtext IN RANGE X Y TEXT OUT\n";

struct TUsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

template <class T>
T Number(const std::string& AText, const char* AWhat) {
    T v{};
    auto [p, ec] = std::from_chars(AText.data(), AText.data() + AText.size(), v);
    if (ec != std::errc() || p != AText.data() + AText.size())
        throw TUsageError(std::string(AWhat) + " must be a number, not \"" + AText + "\"");
    return v;
}

void Need(const std::vector<std::string>& A, size_t ACount) {
    if (A.size() != ACount) throw TUsageError(A[0] + " takes " + std::to_string(ACount - 1) + " arguments");
}

void Open(TqzCustomPDFDocument& ADoc, const std::string& AName) {
    if (!ADoc.LoadFromFile(AName)) throw std::runtime_error(AName + ": not opened");
}

// A file to merge; a failure names it, with the engine's reason.
void OpenSource(TqzCustomPDFDocument& ADoc, const std::string& AName) {
    try {
        Open(ADoc, AName);
    } catch (const std::exception& e) {
        throw std::runtime_error(AName + ": " + e.what());
    }
}

int Run(const std::vector<std::string>& a) {
    const std::string& cmd = a[0];
    TqzExPDFDocument doc;
    if (cmd == "merge") {
        if (a.size() < 3) throw TUsageError("merge takes OUT and at least one IN");
        // Each file's pages are appended and the file let go before the next
        // one opens, as a caller merging many files does: what is saved
        // depends on no source staying open.
        OpenSource(doc, a[2]);
        for (size_t i = 3; i < a.size(); ++i) {
            TqzExPDFDocument source;
            OpenSource(source, a[i]);
            doc.AppendPagesFrom(source, u"");
        }
        doc.SaveToFile(a[1], false, false);
    } else if (cmd == "extract") {
        Need(a, 4);
        Open(doc, a[1]);
        doc.ExtractPagesTo(std::filesystem::path(a[3]), UTF8ToWideStr(a[2]));
    } else if (cmd == "insert") {
        Need(a, 6);
        Open(doc, a[1]);
        const auto after = Number<int32_t>(a[2], "AFTER");
        if (after < 0 || after > doc.PageCount())
            throw std::runtime_error("AFTER must be from 0 to " + std::to_string(doc.PageCount()));
        doc.InsertPagesFrom(std::filesystem::path(a[3]), UTF8ToWideStr(a[4]), after);
        doc.SaveToFile(a[5], false, false);
    } else if (cmd == "delete") {
        Need(a, 4);
        Open(doc, a[1]);
        // The component refuses to delete every page: the last one stays.
        doc.DeletePages(UTF8ToWideStr(a[2]));
        doc.SaveToFile(a[3], false, false);
    } else if (cmd == "move") {
        Need(a, 5);
        Open(doc, a[1]);
        doc.MovePage(Number<int32_t>(a[2], "FROM"), Number<int32_t>(a[3], "TO"));
        doc.SaveToFile(a[4], false, false);
    } else if (cmd == "rotate") {
        Need(a, 5);
        Open(doc, a[1]);
        doc.RotatePages(UTF8ToWideStr(a[2]), Number<int32_t>(a[3], "the angle"));
        doc.SaveToFile(a[4], false, false);
    } else if (cmd == "watermark") {
        // TEXT, or "--image PICTURE" in its place; OUT follows either.
        const bool picture = a.size() > 3 && a[3] == "--image";
        const size_t outAt = picture ? 5 : 4;
        if (a.size() <= outAt)
            throw TUsageError(picture ? "watermark takes IN RANGE --image PICTURE OUT and options"
                                      : "watermark takes IN RANGE TEXT OUT and options");
        TqzTextWatermarkTemplate text;
        TqzImageWatermarkTemplate image;
        TqzCustomWatermarkTemplate& t = picture ? static_cast<TqzCustomWatermarkTemplate&>(image) : text;
        t.HorizPos = TqzHorizontalPosition::hpCenter;
        t.VertPos = TqzVerticalPosition::vpMiddle;
        t.Overlay = true;
        text.Font.Size = 48;
        int32_t opacity = 100;
        for (size_t i = outAt + 1; i < a.size(); ++i) {
            const std::string& o = a[i];
            auto value = [&]() -> const std::string& {
                if (i + 1 >= a.size()) throw TUsageError(o + " needs a value");
                return a[++i];
            };
            if (picture && (o == "--font" || o == "--size")) throw TUsageError(o + " is for text watermarks");
            if (o == "--font")
                text.Font.Name = UTF8ToWideStr(value());
            else if (o == "--size")
                text.Font.Size = Number<int32_t>(value(), "--size");
            else if (o == "--angle")
                t.Angle = Number<int32_t>(value(), "--angle");
            else if (o == "--opacity")
                opacity = Number<int32_t>(value(), "--opacity");
            else if (o == "--under")
                t.Overlay = false;
            else
                throw TUsageError("unknown option " + o);
        }
        if (text.Font.Size < 1 || text.Font.Size > 1000) throw TUsageError("--size takes 1 to 1000 points");
        if (opacity < 0 || opacity > 100) throw TUsageError("--opacity takes 0 to 100");
        text.OpacityStroke = image.OpacityFill = opacity;
        if (picture) {
            const QImage loaded(QString::fromStdString(a[4]));
            if (loaded.isNull()) throw std::runtime_error(a[4] + ": not a picture this tool reads");
            image.SetImage(loaded);
        } else {
            text.Text = UTF8ToWideStr(a[3]);
        }
        Open(doc, a[1]);
        doc.SetMeasurementUnit(muPoints);
        doc.InsertWatermark(t, UTF8ToWideStr(a[2]));
        doc.SaveToFile(a[outAt], false, false);
    } else if (cmd == "richtext") {
        Need(a, 7);
        Open(doc, a[1]);
        doc.SetMeasurementUnit(muPoints);
        doc.TextOut(UTF8ToWideStr(a[5]), UTF8ToWideStr(a[2]), Number<double>(a[3], "X"), Number<double>(a[4], "Y"));
        doc.SaveToFile(a[6], false, false);
    } else {
        throw TUsageError("unknown command " + cmd);
    }
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    QCoreApplication app(argc, argv);
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        return Run(args);
    } catch (const TUsageError& e) {
        std::fprintf(stderr, "orivant-pdfpages: %s (see the usage without arguments)\n", e.what());
        return 2;
    } catch (const std::exception& e) {
        return FailLine("orivant-pdfpages", e.what());
    }
}
