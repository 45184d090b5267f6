#pragma once
// The resolution a viewer lays its pages out at: a fixed number of pixels
// per inch (96 unless changed), or the screen's. A change of either setting
// raises OnChange, which the viewer answers with a relayout.

#include <cstdint>
#include <functional>
#include <utility>

enum class TqzResDPISource { rsUseCustom, rsUseSystem };

class TqzDisplaySettings {
public:
    TqzDisplaySettings() = default;
    explicit TqzDisplaySettings(std::function<void()> AOnChange) : OnChange(std::move(AOnChange)) {}

    TqzResDPISource GetResDPISource() const { return FResDPISource; }
    void SetResDPISource(TqzResDPISource Value);
    uint16_t GetResDPICustom() const { return FResDPICustom; }
    void SetResDPICustom(uint16_t Value);
    // The screen's DPI to the nearest integer under rsUseSystem, else
    // ResDPICustom; never below 1.
    int32_t ResDPIEffective() const;

    std::function<void()> OnChange;

private:
    TqzResDPISource FResDPISource = TqzResDPISource::rsUseCustom;
    uint16_t FResDPICustom = 96;
};
