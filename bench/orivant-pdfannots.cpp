// Lists, adds and removes annotations through the document model's
// annotation objects:
//
//   orivant-pdfannots IN [--password P]
//   orivant-pdfannots IN OUT --add KIND --page N --rect X,Y,W,H [--contents TEXT]
//                     [--color R,G,B] [--opacity O] [--file PATH] [--incremental]
//   orivant-pdfannots IN OUT --remove PAGE INDEX [--incremental]
//   orivant-pdfannots IN OUT --edit PAGE:INDEX [--contents TEXT] [--color R,G,B]
//                     [--incremental]
//
// Listing prints one JSON object a line, in each page's list order:
//   {"page": N, "index": I, "subtype": "...", "rect": [l, b, r, t],
//    "flags": F, "contents": "...", "color": [...]}
// with the rectangle in PDF space as read (null without one) and the
// colour's components as /C holds them. Links add "dest": {"page", "fit"}
// when they have a destination. Adding takes the rectangle from the top of
// the page (X, Y its top-left corner; each number finite and at most
// 14400, the largest page side), colours as 0..1 components; KIND is
// text, link, freetext, line, square, circle, polygon, polyline, highlight,
// underline, squiggly, strikeout, caret or fileattachment (which embeds
// --file). Editing sets the contents and colour given on the annotation
// at that index of the page's list through its setters, which draw its
// appearance again where the change shows in it. OUT is written by a full
// save unless --incremental.

#include "BenchTool.h"
#include "PDAnnot.h"
#include "PDCaretAnnot.h"
#include "PDCircleAnnot.h"
#include "PDDestination.h"
#include "PDDocument.h"
#include "PDFileAttachmentAnnot.h"
#include "PDFreeTextAnnot.h"
#include "PDGoToAction.h"
#include "PDLineAnnot.h"
#include "PDLinkAnnot.h"
#include "PDMarkUpAnnot.h"
#include "PDPage.h"
#include "PDPolyLineAnnot.h"
#include "PDPolygonAnnot.h"
#include "PDSquareAnnot.h"
#include "PDTextAnnot.h"
#include "qzCommon.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// Comma-separated numbers; false when one is not a number or the count
// differs.
bool Numbers(std::string_view AText, size_t ACount, std::vector<double>& AOut) {
    AOut.clear();
    try {
        for (size_t from = 0; from <= AText.size();) {
            const size_t comma = std::min(AText.find(',', from), AText.size());
            AOut.push_back(PDFStrToFloat(AText.substr(from, comma - from)));
            from = comma + 1;
        }
    } catch (const EConvertError&) {
        return false;
    }
    return AOut.size() == ACount;
}

std::string Text(double AValue) { return FloatToPDFStr(AValue); }

void ListPage(std::string& AOut, TqzPDPage& APage, int32_t APageNum) {
    const std::vector<TqzPDAnnot*>* annots = APage.GetAnnots();
    if (!annots) return;
    for (size_t i = 0; i < annots->size(); ++i) {
        TqzPDAnnot& a = *(*annots)[i];
        AOut += "{\"page\": " + std::to_string(APageNum) + ", \"index\": " + std::to_string(i) + ", \"subtype\": ";
        JsonString(AOut, PDAnnotTypeName(a.GetAnnotType()));
        AOut += ", \"rect\": ";
        if (const TqzPDRect* r = a.GetPDFRect())
            AOut += "[" + Text(r->GetLeft()) + ", " + Text(r->GetTop()) + ", " + Text(r->GetRight()) + ", " +
                    Text(r->GetBottom()) + "]";
        else
            AOut += "null";
        AOut += ", \"flags\": " + std::to_string(a.GetFlags()) + ", \"contents\": ";
        JsonString(AOut, a.GetContents());
        const TqzPDColorValue c = a.GetColor();
        const size_t n = c.ColorSpace == TqzPDColorSpaceType::csNone           ? 0
                         : c.ColorSpace == TqzPDColorSpaceType::csDeviceGray   ? 1
                         : c.ColorSpace == TqzPDColorSpaceType::csDeviceCMYK   ? 4
                                                                                : 3;
        AOut += ", \"color\": [";
        for (size_t k = 0; k < n; ++k) AOut += (k ? ", " : "") + Text(c.Value[k]);
        AOut += "]";
        if (auto* link = dynamic_cast<TqzPDLinkAnnot*>(&a)) {
            TqzPDDestination* dest = link->GetDestination();
            if (!dest)
                if (auto* goTo = dynamic_cast<TqzPDGoToAction*>(link->GetAction())) dest = goTo->GetDestination();
            if (dest) {
                TqzPDPage* target = dest->GetPage();
                AOut += ", \"dest\": {\"page\": " + (target ? std::to_string(target->GetPageNum()) : "null") +
                        ", \"fit\": ";
                JsonString(AOut, PDFitName(dest->GetDisplayOptions()));
                AOut += "}";
            }
        }
        AOut += "}\n";
    }
}

struct TAddOptions {
    std::string Kind, Contents, File;
    int32_t Page = 1;
    std::vector<double> Rect, Color;
    double Opacity = 1;
    bool HasOpacity = false;
};

// A new annotation of the kind, its geometry inside the rectangle (x, y
// its top-left corner from the top of the page, w, h its size).
std::unique_ptr<TqzPDAnnot> MakeNew(const TAddOptions& AOpt, TqzPDDocument& ADoc, TqzPDPage& APage) {
    const double x = AOpt.Rect[0], y = AOpt.Rect[1], w = AOpt.Rect[2], h = AOpt.Rect[3];
    const std::string inset = Text(x + w / 2) + "," + Text(y + 2) + "," + Text(x + w - 2) + "," + Text(y + h - 2) +
                              "," + Text(x + 2) + "," + Text(y + h - 2);
    const std::map<std::string, TqzMarkUpType> markups = {{"highlight", TqzMarkUpType::maHighlight},
                                                          {"underline", TqzMarkUpType::maUnderline},
                                                          {"squiggly", TqzMarkUpType::maSquiggly},
                                                          {"strikeout", TqzMarkUpType::maStrikeOut}};
    const std::string& k = AOpt.Kind;
    if (k == "text") return std::make_unique<TqzPDTextAnnot>();
    if (k == "freetext") return std::make_unique<TqzPDFreeTextAnnot>();
    if (k == "square") return std::make_unique<TqzPDSquareAnnot>();
    if (k == "circle") return std::make_unique<TqzPDCircleAnnot>();
    if (k == "caret") return std::make_unique<TqzPDCaretAnnot>();
    if (k == "link") {
        auto link = std::make_unique<TqzPDLinkAnnot>();
        link->SetAction(std::make_unique<TqzPDGoToAction>(
            std::make_unique<TqzPDDestination>(&ADoc, &APage, TqzPageDisplayOptions::FitAll)));
        return link;
    }
    if (k == "line") {
        auto line = std::make_unique<TqzPDLineAnnot>();
        line->SetX1(x + 2);
        line->SetY1(y + h - 2);
        line->SetX2(x + w - 2);
        line->SetY2(y + 2);
        return line;
    }
    if (k == "polygon") {
        auto polygon = std::make_unique<TqzPDPolygonAnnot>();
        polygon->SetVertices(inset);
        return polygon;
    }
    if (k == "polyline") {
        auto polyline = std::make_unique<TqzPDPolyLineAnnot>();
        polyline->SetVertices(inset);
        return polyline;
    }
    if (auto it = markups.find(k); it != markups.end()) {
        // Viewers round a highlight's ends and wave a squiggle past its
        // quadrilateral: keep those inside the rectangle.
        const double l = x + h / 4 + 2, r = x + w - h / 4 - 2, t = y + 3, b = y + h - 3;
        auto markup = std::make_unique<TqzPDMarkUpAnnot>(it->second);
        markup->SetQuadPoints(l, t, r, t, l, b, r, b);
        return markup;
    }
    if (k == "fileattachment") {
        auto attachment = std::make_unique<TqzPDFileAttachmentAnnot>();
        attachment->SetFileName(AOpt.File);
        return attachment;
    }
    return nullptr;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: orivant-pdfannots IN [--password P]\n"
                 "       orivant-pdfannots IN OUT --add KIND --page N --rect X,Y,W,H [--contents TEXT]\n"
                 "                         [--color R,G,B] [--opacity O] [--file PATH] [--incremental]\n"
                 "       orivant-pdfannots IN OUT --remove PAGE INDEX [--incremental]\n"
                 "       orivant-pdfannots IN OUT --edit PAGE:INDEX [--contents TEXT] [--color R,G,B]\n"
                 "                         [--incremental]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> files;
    std::string password;
    TAddOptions add;
    bool adding = false, removing = false, editing = false, incremental = false, hasContents = false;
    int32_t removePage = 0, removeIndex = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--password" && more) password = argv[++i];
        else if (a == "--add" && more) adding = true, add.Kind = argv[++i];
        else if (a == "--page" && more) add.Page = StrToIntOrZero(argv[++i]);
        else if (a == "--rect" && more) {
            if (!Numbers(argv[++i], 4, add.Rect) || !std::all_of(add.Rect.begin(), add.Rect.end(), IsPageCoordinate))
                return Usage();
        } else if (a == "--contents" && more) add.Contents = argv[++i], hasContents = true;
        else if (a == "--color" && more) {
            if (!Numbers(argv[++i], 3, add.Color)) return Usage();
        } else if (a == "--opacity" && more) {
            std::vector<double> o;
            if (!Numbers(argv[++i], 1, o)) return Usage();
            add.Opacity = o[0];
            add.HasOpacity = true;
        } else if (a == "--file" && more) add.File = argv[++i];
        else if (a == "--incremental") incremental = true;
        else if (a == "--remove" && i + 2 < argc) {
            removing = true;
            removePage = StrToIntOrZero(argv[++i]);
            removeIndex = StrToIntOrZero(argv[++i]);
        } else if (a == "--edit" && more) {
            // PAGE:INDEX, the index as the listing numbers the page's list.
            const std::string at = argv[++i];
            const size_t colon = at.find(':');
            if (colon == std::string::npos || !TryStrToInt32(at.substr(0, colon), removePage) ||
                !TryStrToInt32(at.substr(colon + 1), removeIndex))
                return Usage();
            editing = true;
        } else if (!a.starts_with("--")) files.push_back(a);
        else return Usage();
    }
    const bool writing = adding || removing || editing;
    if (files.size() != (writing ? 2u : 1u) || int(adding) + int(removing) + int(editing) > 1 ||
        (adding && add.Rect.empty()))
        return Usage();

    try {
        TqzPDDocument doc;
        if (!password.empty()) doc.Authorize(TqzPDPermissions{}, password);
        doc.LoadDocument(std::filesystem::path(files[0]));
        if (!writing) {
            std::string out;
            const int32_t count = doc.PageCount();
            for (int32_t p = 1; p <= count; ++p) {
                if (TqzPDPage* page = doc.GetPage(p)) ListPage(out, *page, p);
                if (out.size() > (1u << 20)) {
                    std::fwrite(out.data(), 1, out.size(), stdout);
                    out.clear();
                }
            }
            std::fwrite(out.data(), 1, out.size(), stdout);
            return 0;
        }
        TqzPDPage* page = doc.GetPage(adding ? add.Page : removePage);
        if (!page) {
            std::fprintf(stderr, "%s: no page %d\n", files[0].c_str(), adding ? add.Page : removePage);
            return 1;
        }
        if (adding) {
            auto annot = MakeNew(add, doc, *page);
            if (!annot) return Usage();
            annot->SetRect(TqzPDRect(add.Rect[0], add.Rect[1] + add.Rect[3], add.Rect[0] + add.Rect[2], add.Rect[1]));
            annot->SetContents(add.Contents);
            if (!add.Color.empty()) {
                TqzPDColorValue c;
                c.ColorSpace = TqzPDColorSpaceType::csDeviceRGB;
                c.Value = {add.Color[0], add.Color[1], add.Color[2], 0};
                annot->SetColor(c);
                if (auto* f = dynamic_cast<TqzPDFileAttachmentAnnot*>(annot.get())) f->SetIconColor(c);
            }
            if (add.HasOpacity) annot->SetOpacity(add.Opacity);
            annot->SetFlag(afPrint, true);
            page->InsertAnnotation(*annot);
        } else {
            const std::vector<TqzPDAnnot*>* annots = page->GetAnnots();
            if (!annots || removeIndex < 0 || static_cast<size_t>(removeIndex) >= annots->size()) {
                std::fprintf(stderr, "%s: page %d has no annotation %d\n", files[0].c_str(), removePage, removeIndex);
                return 1;
            }
            if (removing) {
                page->RemoveAnnot(removeIndex);
            } else {
                TqzPDAnnot& annot = *(*annots)[static_cast<size_t>(removeIndex)];
                if (hasContents) annot.SetContents(add.Contents);
                if (!add.Color.empty()) {
                    TqzPDColorValue c;
                    c.ColorSpace = TqzPDColorSpaceType::csDeviceRGB;
                    c.Value = {add.Color[0], add.Color[1], add.Color[2], 0};
                    annot.SetColor(c);
                }
            }
        }
        TqzPDSaveFlags flags;
        flags.Incremental = incremental;
        flags.Full = !incremental;
        doc.SaveDocument(std::filesystem::path(files[1]), flags);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", files[0].c_str(), e.what());
        return 1;
    }
    return 0;
}
