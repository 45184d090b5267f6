/*
 * Holds the icon and sample format of a sound annotation in plain members. The setters change
 * these members and nothing else, so no value set here reaches the annotation's dictionary. An
 * annotation built from a document object therefore reports the initial values below until a
 * setter is called, whatever its entries say.
 */
#pragma once
// A sound annotation. Its properties are kept values only: the sound is not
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
        // The base constructor is not told the kind of annotation, so it is set here.
        FAnnotType = TqzPDAnnotType::annotSound;
    }

    // The sound is not read: no stream, and setting one keeps nothing.
    TqzPlatformStream* GetSoundStream() const { return nullptr; }
    // The argument is neither used nor freed; the caller still owns the stream.
    void SetSoundStream(TqzPlatformStream*) {}
    TqzSoundAnnotIcon GetIconName() const { return FIconName; }
    void SetIconName(TqzSoundAnnotIcon Value) { FIconName = Value; }
    double GetSampleRate() const { return FSamplingRate; }
    void SetSampleRate(double Value) { FSamplingRate = Value; }
    int32_t GetNoOfSoundChannels() const { return FNoOfSoundChannels; }
    void SetNoOfSoundChannels(int32_t Value) { FNoOfSoundChannels = Value; }
    int32_t GetNoOfBitsPerSample() const { return FNoOfBitsPerSample; }
    void SetNoOfBitsPerSample(int32_t Value) { FNoOfBitsPerSample = Value; }
    TqzSoundEncoding GetSoundEncoding() const { return FSoundEncoding; }
    void SetSoundEncoding(TqzSoundEncoding Value) { FSoundEncoding = Value; }

private:
    TqzSoundAnnotIcon FIconName = TqzSoundAnnotIcon::siSpeaker;
    // 0 means that no rate was set; the setters check no ranges.
    double FSamplingRate = 0;
    // One channel, 8 bits and raw encoding are also the PDF defaults for a sound object that
    // leaves these entries out.
    int32_t FNoOfSoundChannels = 1;
    int32_t FNoOfBitsPerSample = 8;
    TqzSoundEncoding FSoundEncoding = TqzSoundEncoding::seRaw;
};
