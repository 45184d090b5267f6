/*
 * Lists what an installed printer offers and writes device choices into a QPrinter that the caller
 * owns. Read replaces the kept pointer and what was learnt from it; the paper calls then work on
 * that QPrinter directly, so it must outlive them. The advanced settings hold a printer pointer of
 * their own: their setters, quality aside, first put the change to a handler, then keep the value
 * and write it. A value kept without a printer isn't written when one is set later.
 */
#include "qzPrinterCapabilities.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>

#include <cmath>

namespace {
#ifdef Q_OS_WIN
// The names bins go by, by paper source.
QString BinText(QPrinter::PaperSource ASource) {
    switch (ASource) {
    case QPrinter::OnlyOne: return QStringLiteral("Only One");
    case QPrinter::Lower: return QStringLiteral("Lower");
    case QPrinter::Middle: return QStringLiteral("Middle");
    case QPrinter::Manual: return QStringLiteral("Manual");
    case QPrinter::Envelope: return QStringLiteral("Envelope");
    case QPrinter::EnvelopeManual: return QStringLiteral("Envelope Manual");
    case QPrinter::Auto: return QStringLiteral("Automatically Select");
    case QPrinter::Tractor: return QStringLiteral("Tractor");
    case QPrinter::SmallFormat: return QStringLiteral("Small Format");
    case QPrinter::LargeFormat: return QStringLiteral("Large Format");
    case QPrinter::LargeCapacity: return QStringLiteral("Large Capacity");
    case QPrinter::Cassette: return QStringLiteral("Cassette");
    case QPrinter::FormSource: return QStringLiteral("Form Source");
    // A source without a case here is named by its number, so 300 becomes "Bin 300".
    default: return QStringLiteral("Bin %1").arg(static_cast<int>(ASource));
    }
}
#endif

// An installed printer's own settings: PDF output has none.
bool HasDevice(const QPrinter* APrinter) {
    return APrinter && APrinter->outputFormat() == QPrinter::NativeFormat && !APrinter->printerName().isEmpty();
}
}  // namespace

void TqzPrinterCapabilities::Read(QPrinter* APrinter) {
    // Kept even when the checks below fail: with PDF output the lists stay empty, but the paper
    // size can still be read.
    FPrinter = APrinter;
    // Reset before the early returns, so nothing from the printer read before survives.
    FColor = FDuplex = FLandscape = false;
    FBinNames.clear();
    FPaperNames.clear();
    if (!HasDevice(APrinter)) return;
    const QPrinterInfo info(*APrinter);
    if (info.isNull()) return;
    for (const QPageSize& size : info.supportedPageSizes()) FPaperNames.append(size.name());
    // Every printer Qt drives turns the page for landscape itself.
    FLandscape = true;
    // One-sided printing is a mode too and doesn't count: a list of just DuplexNone leaves FDuplex
    // false.
    for (QPrinter::DuplexMode mode : info.supportedDuplexModes())
        if (mode != QPrinter::DuplexNone) FDuplex = true;
    for (QPrinter::ColorMode mode : info.supportedColorModes())
        if (mode == QPrinter::Color) FColor = true;
    // Qt tells a printer's bins only on Windows; elsewhere the printer
    // chooses, and the list stays empty.
#ifdef Q_OS_WIN
    for (QPrinter::PaperSource source : APrinter->supportedPaperSources())
        FBinNames.emplace_back(BinText(source), static_cast<int32_t>(source));
#endif
}

int32_t TqzPrinterCapabilities::GetPaperSize() const {
    if (!FPrinter) return 0;
    return FPrinter->pageLayout().pageSize().windowsId();
}

void TqzPrinterCapabilities::SetPaperSize(int32_t Value) {
    if (!FPrinter) return;
    // A number Qt has no page size for also comes back as Custom.
    const QPageSize::PageSizeId id = QPageSize::id(Value);
    if (id == QPageSize::Custom) {
        // A user-defined size keeps the paper it has until its sides are given.
        const QSizeF now = FPrinter->pageLayout().pageSize().size(QPageSize::Millimeter);
        FPrinter->setPageSize(QPageSize(now, QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
        return;
    }
    FPrinter->setPageSize(QPageSize(id));
}

void TqzPrinterCapabilities::SetPaperWidth(double Value) { SetCustomSide(Value, true); }

void TqzPrinterCapabilities::SetPaperHeight(double Value) { SetCustomSide(Value, false); }

void TqzPrinterCapabilities::SetCustomSide(double AInches, bool AWidth) {
    // NaN compares false with 0, so the sign test alone would let it through.
    if (!FPrinter || GetPaperSize() != kUserDefinedPaper || !std::isfinite(AInches) || AInches <= 0) return;
    // Tenths of a millimetre, as printer settings keep paper sides.
    const double tenths = std::nearbyint(AInches * 25.4 * 10);
    // Starts from the present size so the other side is kept. A width of 8.27 inches is 210.058
    // mm, rounded to 2101 tenths and passed on as 210.1.
    QSizeF mm = FPrinter->pageLayout().pageSize().size(QPageSize::Millimeter);
    (AWidth ? mm.rwidth() : mm.rheight()) = tenths / 10;
    FPrinter->setPageSize(QPageSize(mm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
}

bool TqzAdvancedPrinterSettings::Ask(const TqzContinueEvent& AEvent) {
    bool go = false;
    // With no handler go stays false, which refuses the change. The handler runs before the field
    // is assigned, so it still reads the old value from the sender.
    if (AEvent) AEvent(*this, go);
    return go;
}

void TqzAdvancedPrinterSettings::SetDuplexPrintingMode(TqzDuplexPrintingMode Value) {
    if (!Ask(OnDuplexmodePrintingChange)) return;
    FDuplexPrintingMode = Value;
    if (!FPrinter) return;
    switch (Value) {
    case TqzDuplexPrintingMode::dpmVertical: FPrinter->setDuplex(QPrinter::DuplexLongSide); break;
    case TqzDuplexPrintingMode::dpmHorizontal: FPrinter->setDuplex(QPrinter::DuplexShortSide); break;
    // Also covers dpmNone, so an earlier two-sided choice is taken back.
    default: FPrinter->setDuplex(QPrinter::DuplexNone); break;
    }
}

void TqzAdvancedPrinterSettings::SetBinName(const QString& Value) {
    bool go = false;
    // The name isn't looked up here: the handler has to fill in the bin, and one that only sets go
    // gets bin 0, which is QPrinter::OnlyOne.
    int32_t bin = 0;
    if (OnBinSelectionByNameChange) OnBinSelectionByNameChange(*this, go, Value, bin);
    if (!go) return;
    FBinName = Value;
    WriteBin(bin);
}

void TqzAdvancedPrinterSettings::SetBinIndex(int32_t Value) {
    bool go = false;
    int32_t bin = Value;
    if (OnBinSelectionByIndexChange) OnBinSelectionByIndexChange(*this, go, bin);
    if (!go) return;
    // Keeps the index asked for, not the handler's: if 2 is mapped to 7, GetBinIndex tells 2 and
    // the printer gets 7.
    FBinIndex = Value;
    WriteBin(bin);
}

void TqzAdvancedPrinterSettings::WriteBin(int32_t ABinId) {
    if (FPrinter && ABinId >= 0 && ABinId <= QPrinter::LastPaperSource)
        FPrinter->setPaperSource(static_cast<QPrinter::PaperSource>(ABinId));
}

void TqzAdvancedPrinterSettings::SetColor(TqzColorMode Value) {
    if (!Ask(OnColorMonoChromePrintingChange)) return;
    FColor = Value;
    if (FPrinter) FPrinter->setColorMode(Value == TqzColorMode::cmColor ? QPrinter::Color : QPrinter::GrayScale);
}

void TqzAdvancedPrinterSettings::SetOrientation(TqzPrinterOrientation Value) {
    // Portrait is always allowed; landscape only when the event allows it.
    const bool asked = Ask(OnOrientationPrintingChange);
    // The handler is called for portrait too, but its answer is ignored.
    if (!asked && Value != TqzPrinterOrientation::potPortrait) return;
    FOrientation = Value;
    if (FPrinter)
        FPrinter->setPageOrientation(Value == TqzPrinterOrientation::potLandScape ? QPageLayout::Landscape
                                                                                 : QPageLayout::Portrait);
}

void TqzAdvancedPrinterSettings::SetPrintQuality(TqzPrintQuality Value) {
    // FPrintQuality starts as pqHigh, but the printer keeps its own resolution until this is first
    // called.
    FPrintQuality = Value;
    if (FPrinter) FPrinter->setResolution(QualityResolution(Value));
}

int32_t TqzAdvancedPrinterSettings::QualityResolution(TqzPrintQuality AQuality) {
    switch (AQuality) {
    case TqzPrintQuality::pqHigh: return 600;
    case TqzPrintQuality::pqMedium: return 300;
    case TqzPrintQuality::pqLow: return 150;
    case TqzPrintQuality::pqDraft: return 75;
    }
    // Reached just by a value outside the enum, such as a cast integer.
    return 300;
}
