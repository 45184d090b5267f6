#pragma once
// A shading dictionary (or, for meshes, stream) of a page: read into the
// form a page picture keeps (PictureShading.h), with its colours turned into
// RGB through its colour space and function(s).
//
// Reading is bounded: the mesh data read are at most kMaxData bytes, and
// meshes keep at most the vertex and patch counts the picture allows; a
// shading whose function does not fit its colour space (wrong number of
// inputs or outputs), or whose colour space, coordinates or data are
// missing, builds nothing.

#include "PictureShading.h"

#include <QTransform>

#include <cstdint>
#include <optional>

class TqzPDBaseObject;
class TqzPDDictionary;

class TqzPDShading {
public:
    static constexpr size_t kMaxData = size_t(64) << 20;
    // Entries of the colour table along the parameter.
    static constexpr uint32_t kLutSize = 1024;

    // AObject: the shading dictionary or stream (not owned); may be nullptr.
    explicit TqzPDShading(TqzPDBaseObject* AObject);

    TqzPDBaseObject* GetBaseObject() const { return FObject; }
    // /ShadingType, 0 when the object is not a shading.
    int32_t GetShadingType() const { return FType; }
    // The shading as the picture keeps it. AToPixels places shading space
    // in the pixels the page is recorded at; a function-based shading is
    // sampled that finely (replay interpolates between the samples).
    std::optional<TqzPictureShading> Build(const QTransform& AToPixels) const;

private:
    TqzPDBaseObject* FObject;
    TqzPDDictionary* FDict = nullptr;
    int32_t FType = 0;
};
