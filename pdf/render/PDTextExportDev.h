#pragma once
// The device that extracts a page's text as plain lines: the search device
// with one more step at the end of the page. Without formatting the
// analysed lines go straight into the caller's list, each with its
// TqzLine. With formatting (tables and columns kept: a row of the page is
// one line, its gaps written as spaces or a tab) the lines are analysed
// into a private list and only their texts reach the caller's list.

#include "PDSearchDev.h"

#include <memory>

class TqzTextExport : public TqzSearchDevice {
public:
    TqzTextExport(TqzWideStringList* AStrList, bool ANeedFormattting);
    ~TqzTextExport() override;

    void EndPage() override;

    // The width of "W" in the screen's small dialog font (a character cell).
    double GetXFactor() const { return FXFactor; }
    // 2.5 until a page ends in formatting mode, then the y factor of its
    // last line.
    double GetYFactor() const { return FYFactor; }
    // The number of lines of the last page minus one (formatting mode).
    int32_t GetPageLineCount() const { return FPageLineCount; }
    int32_t GetColumnSpacing() const { return FColumnSpacing; }
    bool GetNeedFormatting() const { return FNeedFormatting; }

private:
    double FXFactor = 0;
    double FYFactor = 2.5;
    int32_t FPageLineCount = 0;
    int32_t FColumnSpacing = 1;
    TqzWideStringList* FStringList = nullptr;
    std::unique_ptr<TqzWideStringList> FTempStrList;
    bool FNeedFormatting = false;
};
