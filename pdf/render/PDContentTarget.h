#pragma once
// What a content writer needs of the page it draws on. The page lives in
// the document model above the renderer, so the writer sees it only
// through this interface: the box its coordinates start from, the page's
// rotation, and the means to add named resources and new numbered objects.

#include "PDBaseObject.h"
#include "PDWriteTypes.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class TqzPDContentTarget {
public:
    virtual ~TqzPDContentTarget() = default;
    // The crop box, else the media box, as {left, bottom, right, top} with
    // left <= right and bottom <= top; all zero when the page has neither.
    virtual std::array<double, 4> GetWriteBox() = 0;
    // /Rotate reduced to 0, 90, 180 or 270.
    virtual int32_t GetWriteRotation() = 0;
    // A resource name of that kind the page's resources do not use yet.
    virtual std::string NewResourceName(TqzPDResourceType AType) = 0;
    // Makes AObject a new numbered object of the document (it is saved
    // with it) and returns it where it now lives.
    virtual TqzPDBaseObject* AddNewObject(TqzPDObjectPtr AObject) = 0;
    // Enters a reference to the numbered object AObject as /AType /AName
    // into the page's own resources.
    virtual void AddResourceRef(TqzPDResourceType AType, std::string_view AName, const TqzPDBaseObject& AObject) = 0;
};
