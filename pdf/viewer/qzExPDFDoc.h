#pragma once
// The second level of the document component: what every component the
// program makes shares beyond loading and geometry. So far it keeps the
// installed screen fonts by blank-free name, which the text devices use to
// place text in fonts a file does not embed.

#include "FontMap.h"
#include "qzCstPDFDoc.h"

#include <memory>
#include <optional>
#include <string_view>

class TqzWideStringList;

class TqzExPDFDocument : public TqzCustomPDFDocument {
public:
    using TqzCustomPDFDocument::TqzCustomPDFDocument;

    // Built from fontconfig on first use and kept.
    const TqzFontMap& GetSystemFontList();
    // A new list with the page's text lines; with WysiwygSpacing the page's
    // rows and columns are kept, gaps written as spaces. nullptr without a
    // loaded document.
    std::unique_ptr<TqzWideStringList> ExtractTextFromPage(int32_t PageNo, bool WysiwygSpacing);

    // Pages and watermarks
    // One line of lightly tagged text (<b>, <i>, <u>, <s> and their closing
    // tags, <font size= color= face= charset=> ... </font>) written on
    // every page of PageRange from (XPos, YPos) in MeasurementUnit, as
    // text watermarks of one run of formatting each, left to right on one
    // base line. Other tags stay in the text. A SIZE that is not a number
    // raises std::invalid_argument.
    virtual void TextOut(std::u16string_view HTMLStr, std::u16string_view PageRange, double XPos, double YPos);
    virtual void TextOut(std::u16string_view HTMLStr, double XPos, double YPos);

    // FDF
    // The values of the document's form fields as an FDF file (the engine
    // document's ExportToFDF); false without a loaded document. A file that
    // cannot be made raises ExFileCreateError.
    bool ExportFDFDataTo(const std::filesystem::path& AFileName);

private:
    std::optional<TqzFontMap> FSystemFonts;
};
