#pragma once
// The form XObject: its /BBox, /Matrix and /Resources read from the stream
// dictionary. A form without resources of its own uses the resources of
// whoever draws it.

#include "PDMatrix.h"
#include "PDXObject.h"

#include <array>
#include <memory>
#include <optional>

class TqzPDDictResources;
class TqzPDDocumentServices;

class TqzPDDictionary;

// The /BBox of a form or pattern dictionary, corners ordered; empty when
// missing, short or not finite.
std::optional<std::array<double, 4>> ReadBBox(TqzPDDictionary* ADict);

// What a form's /Group << /S /Transparency >> says of how it composes.
struct TqzPDTransparencyGroup {
    bool Isolated = false;  // /I: composed from a transparent start, not the backdrop
    bool Knockout = false;  // /K: each object meets the group's start, not its predecessors
};

class TqzPDForm : public TqzPDXObject {
public:
    // AInherited: the drawer's resources (not owned, may be nullptr).
    TqzPDForm(TqzPDDocumentServices* ADoc, TqzPDResourceServices* AInherited, TqzPDBaseObject* ABaseObject);
    ~TqzPDForm() override;

    // True when the base object is a stream whose /Subtype is /Form.
    static bool IsFormStream(TqzPDBaseObject* AObject);

    bool IsForm() const override { return true; }
    // /FormType when it is an integer, read once it is; -1 while it is not.
    int32_t GetFormType();
    // /BBox as x1 y1 x2 y2 with x1 <= x2 and y1 <= y2; none when missing or
    // not four finite numbers.
    std::optional<std::array<double, 4>> GetBBox() const;
    // /Matrix (the identity when missing or malformed), a copy: drawing the
    // form never changes what the dictionary says.
    TqzPDMatrix GetMatrix() const;
    // /Group when it is a transparency group; none for a form without one
    // (or with a group of another kind), whose objects meet the backdrop
    // one by one.
    std::optional<TqzPDTransparencyGroup> GetTransparencyGroup() const;
    // The form's own resources, made on first use, else the inherited ones.
    TqzPDResourceServices* GetResources();

private:
    TqzPDDocumentServices* FDoc;
    std::unique_ptr<TqzPDDictResources> FOwnResources;
    int32_t FFormType = -1;
};
