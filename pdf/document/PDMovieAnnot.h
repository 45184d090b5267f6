/*
 * Stores a movie annotation's settings in plain members behind getters and setters. The setters
 * only assign: they write no dictionary entry, mark nothing as changed and refresh no appearance,
 * so a value lives only as long as the object.
 */
#pragma once
// A movie annotation. Its properties are kept values only: the movie
// dictionary is not read.

#include "PDAnnot.h"

struct TqzDiamension {
    double Width = 0, Height = 0;
};
enum class TqzMoviePlayMode : uint8_t { mmOnce, mmOpen, mmRepeat, mmPalindrome };

class TqzPDMovieAnnot : public TqzPDAnnot {
public:
    // Both constructors set the type themselves, as the base class does not know which kind of
    // annotation it is building.
    TqzPDMovieAnnot() { FAnnotType = TqzPDAnnotType::annotMovie; }
    TqzPDMovieAnnot(TqzPDDocument* AParentDoc, TqzPDElement* AParentElement, TqzPDBaseObject* ABaseObject)
        : TqzPDAnnot(AParentDoc, AParentElement, ABaseObject) {
        FAnnotType = TqzPDAnnotType::annotMovie;
    }

    // The movie's title (hides the annotation's /T).
    const std::string& GetTitle() const { return FMovieTitle; }
    void SetTitle(std::string_view Value) { FMovieTitle = Value; }
    const std::string& GetFileName() const { return FFileName; }
    void SetFileName(std::string_view Value) { FFileName = Value; }
    TqzDiamension GetAspect() const { return FAspect; }
    // Replaces both sides at once; to change only the width, get the pair, alter it and set it
    // back.
    void SetAspect(TqzDiamension Value) { FAspect = Value; }
    int32_t GetRotate() const { return FRotate; }
    void SetRotate(int32_t Value) { FRotate = Value; }
    bool GetHasPoster() const { return FHasPoster; }
    void SetHasPoster(bool Value) { FHasPoster = Value; }
    double GetRate() const { return FRate; }
    // Rate, volume and position are taken as given, with no range check or rounding.
    void SetRate(double Value) { FRate = Value; }
    double GetVolume() const { return FVolume; }
    void SetVolume(double Value) { FVolume = Value; }
    bool GetShowControls() const { return FShowControls; }
    void SetShowControls(bool Value) { FShowControls = Value; }
    TqzMoviePlayMode GetPlayMode() const { return FPlayMode; }
    void SetPlayMode(TqzMoviePlayMode Value) { FPlayMode = Value; }
    bool GetSynchronous() const { return FSynchronous; }
    void SetSynchronous(bool Value) { FSynchronous = Value; }
    double GetXPos() const { return FXPos; }
    void SetXPos(double Value) { FXPos = Value; }
    double GetYPos() const { return FYPos; }
    void SetYPos(double Value) { FYPos = Value; }

private:
    // These defaults hold for a loaded annotation too, because its constructor reads none of them
    // from ABaseObject. A rate or volume of 0 therefore means "not set here" as well as a zero
    // that was set.
    std::string FMovieTitle, FFileName;
    TqzDiamension FAspect;
    int32_t FRotate = 0;
    bool FHasPoster = false;
    double FRate = 0, FVolume = 0;
    bool FShowControls = false;
    TqzMoviePlayMode FPlayMode = TqzMoviePlayMode::mmOnce;
    bool FSynchronous = false;
    double FXPos = 0, FYPos = 0;
};
