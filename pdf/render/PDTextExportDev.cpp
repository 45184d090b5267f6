/*
 * With formatting, lines gather in a private list that the base class fills through FLines, and
 * EndPage passes their texts on to the caller's list, which must outlive the device's pages.
 */
#include "PDTextExportDev.h"

#include "qzWidestrings.h"

TqzTextExport::TqzTextExport(TqzWideStringList* AStrList, bool ANeedFormattting)
    : TqzSearchDevice(AStrList), FNeedFormatting(ANeedFormattting) {
    if (FNeedFormatting) {
        FStringList = AStrList;
        FTempStrList = std::make_unique<TqzWideStringList>(true);
        FLines = FTempStrList.get();
    }
    TqzTextFont cell;
    cell.Name = "MS Sans Serif";
    cell.Size = 8;
    FXFactor = ScreenTextWidth(cell, u"W");
    SetMaintainTableAndColumn(FNeedFormatting);
}

TqzTextExport::~TqzTextExport() = default;

void TqzTextExport::EndPage() {
    TqzSearchDevice::EndPage();
    if (!FNeedFormatting || !FTempStrList) return;
    // An empty page gives -1.
    FPageLineCount = FTempStrList->GetCount() - 1;
    for (int32_t i = 0; i < FTempStrList->GetCount(); ++i) {
        if (const auto* line = dynamic_cast<const TqzLine*>(FTempStrList->qzGetObject(i)))
            FYFactor = line->getYFactor();
        std::u16string text = FTempStrList->Get(i);
        // The caller's list gets bare text, so a closing line break is cut off: "ab\r\n" becomes
        // "ab".
        if (text.ends_with(u"\r\n")) text.resize(text.size() - 2);
        if (FStringList) FStringList->Add(text);
    }
    // The page's own lines are done with; a next page starts afresh.
    FTempStrList->Clear();
}
