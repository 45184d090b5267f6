#pragma once
// A sound annotation. Its properties are placeholders: the sound is not
// read from the document.

#include "PDAnnot.h"

class TqzPlatformStream;

enum class TqzSoundAnnotIcon : uint8_t { siSpeaker, siMic };
enum class TqzSoundEncoding : uint8_t { seRaw, seSigned, semuLaw, seALaw };

class TqzPDSoundAnnot : public TqzPDAnnot {
public:
    TqzPDSoundAnnot() { FAnnotType = TqzPDAnnotType::annotSound; }
    TqzPDSoundAnnot(TqzPDDocument* AParentDoc, TqzPDElement* AParentElement, TqzPDBaseObject* ABaseObject)
        : TqzPDAnnot(AParentDoc, AParentElement, ABaseObject) {
        FAnnotType = TqzPDAnnotType::annotSound;
    }

    // Placeholders: the sound is not read from the document, every getter
    // answers a zero value and every setter keeps nothing.
    TqzPlatformStream* GetSoundStream() const { return nullptr; }
    void SetSoundStream(TqzPlatformStream*) {}
    TqzSoundAnnotIcon GetIconName() const { return TqzSoundAnnotIcon::siSpeaker; }
    void SetIconName(TqzSoundAnnotIcon) {}
    double GetSampleRate() const { return 0; }
    void SetSampleRate(double) {}
    int32_t GetNoOfSoundChannels() const { return 0; }
    void SetNoOfSoundChannels(int32_t) {}
    int32_t GetNoOfBitsPerSample() const { return 0; }
    void SetNoOfBitsPerSample(int32_t) {}
    TqzSoundEncoding GetSoundEncoding() const { return TqzSoundEncoding::seRaw; }
    void SetSoundEncoding(TqzSoundEncoding) {}
};
