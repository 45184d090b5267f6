#pragma once
// A movie annotation. Its properties are placeholders: the movie
// dictionary is not read, each getter answers its field's zero value and
// each setter keeps nothing.

#include "PDAnnot.h"

struct TqzDiamension {
    double Width = 0, Height = 0;
};
enum class TqzMoviePlayMode : uint8_t { mmOnce, mmOpen, mmRepeat, mmPalindrome };

class TqzPDMovieAnnot : public TqzPDAnnot {
public:
    TqzPDMovieAnnot() { FAnnotType = TqzPDAnnotType::annotMovie; }
    TqzPDMovieAnnot(TqzPDDocument* AParentDoc, TqzPDElement* AParentElement, TqzPDBaseObject* ABaseObject)
        : TqzPDAnnot(AParentDoc, AParentElement, ABaseObject) {
        FAnnotType = TqzPDAnnotType::annotMovie;
    }

    // The movie's title (hides the annotation's /T).
    const std::string& GetTitle() const { return FMovieTitle; }
    void SetTitle(std::string_view) {}
    const std::string& GetFileName() const { return FFileName; }
    void SetFileName(std::string_view) {}
    TqzDiamension GetAspect() const { return FAspect; }
    void SetAspect(TqzDiamension) {}
    int32_t GetRotate() const { return FRotate; }
    void SetRotate(int32_t) {}
    bool GetHasPoster() const { return FHasPoster; }
    void SetHasPoster(bool) {}
    double GetRate() const { return FRate; }
    void SetRate(double) {}
    double GetVolume() const { return FVolume; }
    void SetVolume(double) {}
    bool GetShowControls() const { return FShowControls; }
    void SetShowControls(bool) {}
    TqzMoviePlayMode GetPlayMode() const { return FPlayMode; }
    void SetPlayMode(TqzMoviePlayMode) {}
    bool GetSynchronous() const { return FSynchronous; }
    void SetSynchronous(bool) {}
    double GetXPos() const { return FXPos; }
    void SetXPos(double) {}
    double GetYPos() const { return FYPos; }
    void SetYPos(double) {}

private:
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
