#pragma once
// What the selected printer can do (paper names, bins, duplex, colour,
// landscape) and the device settings a host may change before a job
// (duplex, bin, colour, orientation, quality). The device settings are
// those of a QPrinter: a setting is written into it, never into the
// system's printer defaults.
//
// Main thread only.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class QPrinter;

class TqzPrinterCapabilities {
public:
    bool GetColor() const { return FColor; }
    bool GetDuplex() const { return FDuplex; }
    bool GetLandscape() const { return FLandscape; }
    // Bin names, each with its bin identifier (a QPrinter::PaperSource).
    const std::vector<std::pair<QString, int32_t>>& GetBinNames() const { return FBinNames; }
    const QStringList& GetPaperNames() const { return FPaperNames; }

    // The paper size of the printer's settings as a Windows DMPAPER number
    // (9 A4, 1 Letter, 256 user-defined); 0 without a printer.
    int32_t GetPaperSize() const;
    void SetPaperSize(int32_t Value);
    // Inches; applied only while the paper size is user-defined (256).
    void SetPaperWidth(double Value);
    void SetPaperHeight(double Value);

    // Reads what the printer of APrinter can do; everything empty or false
    // when it is no installed printer (PDF output, or no printer at all).
    void Read(QPrinter* APrinter);

    static constexpr int32_t kUserDefinedPaper = 256;

private:
    void SetCustomSide(double AInches, bool AWidth);

    bool FColor = false;
    std::vector<std::pair<QString, int32_t>> FBinNames;
    bool FDuplex = false;
    bool FLandscape = false;
    QStringList FPaperNames;
    QPrinter* FPrinter = nullptr;  // the device settings; not owned
};

enum class TqzDuplexPrintingMode { dpmNone, dpmVertical, dpmHorizontal };
enum class TqzColorMode { cmColor, cmMonochrome };
enum class TqzPrinterOrientation { potPortrait, potLandScape };
enum class TqzPrintQuality { pqHigh, pqMedium, pqLow, pqDraft };

class TqzAdvancedPrinterSettings {
public:
    using TqzContinueEvent = std::function<void(TqzAdvancedPrinterSettings& Sender, bool& Continue)>;
    using TqzBinByNameEvent = std::function<void(TqzAdvancedPrinterSettings& Sender, bool& Continue,
                                                 const QString& BinName, int32_t& BinIndex)>;
    using TqzBinByIndexEvent =
        std::function<void(TqzAdvancedPrinterSettings& Sender, bool& Continue, int32_t& BinIndex)>;

    // Each setter asks its event (Continue starts false); only with
    // Continue set is the value kept and written into the printer's
    // settings. Without a handler nothing changes.
    TqzDuplexPrintingMode GetDuplexPrintingMode() const { return FDuplexPrintingMode; }
    void SetDuplexPrintingMode(TqzDuplexPrintingMode Value);
    const QString& GetBinName() const { return FBinName; }
    void SetBinName(const QString& Value);
    int32_t GetBinIndex() const { return FBinIndex; }
    void SetBinIndex(int32_t Value);
    TqzColorMode GetColor() const { return FColor; }
    void SetColor(TqzColorMode Value);
    TqzPrinterOrientation GetOrientation() const { return FOrientation; }
    void SetOrientation(TqzPrinterOrientation Value);
    // No event: always kept and written (as a resolution).
    TqzPrintQuality GetPrintQuality() const { return FPrintQuality; }
    void SetPrintQuality(TqzPrintQuality Value);

    TqzContinueEvent OnDuplexmodePrintingChange;
    TqzBinByNameEvent OnBinSelectionByNameChange;
    TqzBinByIndexEvent OnBinSelectionByIndexChange;
    TqzContinueEvent OnColorMonoChromePrintingChange;
    TqzContinueEvent OnOrientationPrintingChange;

    // The printer whose settings are written (not owned); nullptr for none.
    void SetPrinter(QPrinter* APrinter) { FPrinter = APrinter; }

    // Dots per inch a quality prints at.
    static int32_t QualityResolution(TqzPrintQuality AQuality);

private:
    bool Ask(const TqzContinueEvent& AEvent);
    void WriteBin(int32_t ABinId);

    TqzDuplexPrintingMode FDuplexPrintingMode = TqzDuplexPrintingMode::dpmNone;
    QString FBinName;
    int32_t FBinIndex = 0;
    TqzColorMode FColor = TqzColorMode::cmColor;
    TqzPrinterOrientation FOrientation = TqzPrinterOrientation::potPortrait;
    TqzPrintQuality FPrintQuality = TqzPrintQuality::pqHigh;
    QPrinter* FPrinter = nullptr;
};
