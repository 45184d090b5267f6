#pragma once
// The component's annotations over the engine's: texts as UTF-16, colours
// as QColor, and lengths in a measurement unit of the caller's choice.
//
// A wrapper either owns a new engine annotation (made by a kind's
// parameterless constructor, filled by the caller and inserted into a page
// by the document component) or refers to one a page owns (the wrappers
// of TqzExPDFDocument::GetAnnotations). A referring wrapper keeps the
// component's load it was made under and looks its annotation up in the
// page's list before every use, so once the annotation was removed, its
// page went away, or the document was reloaded, closed or replaced, the
// wrapper acts as one without an annotation instead of touching freed
// memory or another document's annotation that took the old one's
// address.
//
// Measurement units. Until a unit is applied, the rectangle, the border
// width and a line's coordinates are taken as given; applying a unit to a
// new annotation converts what was given so far from that unit into
// points. From then on every getter reports and every setter takes
// lengths in the unit applied last. An annotation read from a page is in
// points already: applying a unit to it only changes how lengths are
// reported and taken.

#include "PDAnnot.h"
#include "qzCstPDFDocTypes.h"

#include <QColor>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TqzCustomPDFDocument;
class TqzPDPage;

// What a referring wrapper needs of the component that handed it out; the
// component holds it and lets go of it when it goes away.
struct TqzAnnotSource {
    TqzCustomPDFDocument* Doc = nullptr;
};

class TqzPDFAnnotation {
public:
    // Without an engine annotation (the kinds' constructors make one).
    TqzPDFAnnotation();
    // Over an engine annotation that stays its owner's, who keeps it alive
    // as long as this wrapper.
    explicit TqzPDFAnnotation(TqzPDAnnot* AObject);
    virtual ~TqzPDFAnnotation();
    TqzPDFAnnotation(const TqzPDFAnnotation&) = delete;
    TqzPDFAnnotation& operator=(const TqzPDFAnnotation&) = delete;

    virtual void SetMeasurementUnit(TqzMeasurementUnit Value);
    std::optional<TqzMeasurementUnit> GetMeasurementUnit() const {
        return FIsSetMeasurementUnit ? std::optional(FMeasurementUnit) : std::nullopt;
    }

    // annotText without an annotation.
    TqzPDAnnotType GetAnnotType();
    std::u16string GetContents();
    void SetContents(std::u16string_view Value);
    // /T; a /T that is not a string raises ExBadAnnotation.
    std::u16string GetAnnotTitle();
    void SetAnnotTitle(std::u16string_view Value);
    std::u16string GetName();
    void SetName(std::u16string_view Value);
    // /C; an invalid colour when a loaded annotation has none. Writing an
    // invalid colour writes white.
    QColor GetBackgroundColor();
    void SetBackgroundColor(const QColor& Value);
    TqzAnnotBorderStyle GetBorderStyle();
    void SetBorderStyle(TqzAnnotBorderStyle Value);
    double GetBorderWidth();
    void SetBorderWidth(double Value);
    // The rectangle, y measured from the top of the page; 0 without an
    // annotation or a rectangle. The single-edge setters change nothing
    // on an annotation without a rectangle; SetBounds gives it one.
    double GetRectLeft() { return RectEdge(0); }
    double GetRectTop() { return RectEdge(1); }
    double GetRectRight() { return RectEdge(2); }
    double GetRectBottom() { return RectEdge(3); }
    void SetRectLeft(double Value) { SetRectEdge(0, Value); }
    void SetRectTop(double Value) { SetRectEdge(1, Value); }
    void SetRectRight(double Value) { SetRectEdge(2, Value); }
    void SetRectBottom(double Value) { SetRectEdge(3, Value); }
    void SetBounds(double Left, double Top, double Right, double Bottom);
    // 0 (invisible) to 1 (opaque); a value outside is held to them, and
    // lengths or an opacity that are not numbers are not written.
    double GetOpacity();
    void SetOpacity(double Value);

    // The engine annotation while there is one (nullptr once a referred
    // annotation is gone). The component's document lock is not held on
    // return: for the component's own use under that lock.
    TqzPDAnnot* GetEngineAnnot() { return Access().Get(); }
    bool GetIsExternal() const { return FAnnotIsExternal; }

protected:
    // The engine annotation for one use, with the owning component's
    // document lock held for a referred one (a viewer's rendering thread
    // works on the same document).
    class TAccess {
    public:
        TAccess() = default;
        TAccess(TqzPDAnnot* AAnnot, std::unique_lock<std::recursive_mutex> ALock)
            : FLock(std::move(ALock)), FAnnot(AAnnot) {}
        TAccess(TAccess&&) = default;
        TAccess& operator=(TAccess&&) = delete;
        // A write access tells the component once the lock is let go (see
        // WriteAccess).
        ~TAccess();
        explicit operator bool() const { return FAnnot != nullptr; }
        TqzPDAnnot* operator->() const { return FAnnot; }
        TqzPDAnnot* Get() const { return FAnnot; }
        template <class T>
        T* As() const {
            return dynamic_cast<T*>(FAnnot);
        }

    private:
        friend class TqzPDFAnnotation;
        std::unique_lock<std::recursive_mutex> FLock;
        TqzPDAnnot* FAnnot = nullptr;
        // The component of a referred annotation written through it.
        std::shared_ptr<TqzAnnotSource> FWritten;
    };
    TAccess Access();
    // Access for a change: a referred annotation's component counts as
    // changed since it was read (its pages no longer match the file that
    // keys the page cache) and, once the lock is let go, tells its viewers
    // that the page's content changed.
    TAccess WriteAccess();
    // AGet of the engine annotation when it is a T, else ADefault; ASet
    // applied to it when it is a T.
    template <class T, class R, class F>
    R ReadAs(R ADefault, F AGet) {
        auto a = Access();
        T* t = a.template As<T>();
        return t ? static_cast<R>(AGet(*t)) : ADefault;
    }
    template <class T, class F>
    void WriteAs(F ASet) {
        auto a = WriteAccess();
        if (T* t = a.template As<T>()) ASet(*t);
    }

    // Takes ownership of a new engine annotation.
    explicit TqzPDFAnnotation(std::unique_ptr<TqzPDAnnot> ANew);

    // A length as reported (points into the unit once one was applied),
    // and as taken (the other way; held to +-kMaxLength points, and not a
    // number when it is none: setters then write nothing).
    double Out(double APoints) const;
    double In(double AValue) const;
    static constexpr double kMaxLength = 1.0e6;
    bool GetIsSetMeasurementUnit() const { return FIsSetMeasurementUnit; }
    // Whether applying a unit converts stored lengths: only for a new
    // annotation on the first application.
    bool ConvertsOnApply() const { return !FAnnotIsExternal && !FIsSetMeasurementUnit; }

    // Called when a referred annotation is found gone; kinds drop what
    // they made over it.
    virtual void Detached() {}
    // For a referring wrapper whose annotation was just found listed (under
    // the lock Access holds): the component and the page it lies on.
    TqzCustomPDFDocument* SourceDocument() const;
    TqzPDPage* AttachedPage() const { return FAttached ? FPage : nullptr; }

    TqzMeasurementUnit FMeasurementUnit = muPoints;
    TqzPDAnnot* FAnnot = nullptr;
    bool FAnnotIsExternal = false;
    bool FIsSetMeasurementUnit = false;

private:
    friend class TqzExPDFDocument;
    // Edges 0..3: Left, Top, Right, Bottom.
    double RectEdge(int AEdge);
    void SetRectEdge(int AEdge, double AValue);
    // Ties a referring wrapper to the component and the page it came from.
    void Attach(std::weak_ptr<TqzAnnotSource> ASource, uint64_t ALoadSerial, TqzPDPage* APage, int32_t APageNo,
                size_t AIndex);
    void Detach();
    // Is FAnnot still listed on its page? Finds the page again when pages
    // moved; compares pointers only, so nothing freed is read. An entry
    // found at the old address must also be the old object (its object
    // number): an annotation inserted after ours was removed may have
    // taken its address.
    bool StillListed(TqzCustomPDFDocument& ADoc);

    std::unique_ptr<TqzPDAnnot> FOwned;
    std::weak_ptr<TqzAnnotSource> FSource;
    bool FAttached = false;
    uint64_t FLoadSerial = 0;
    uint32_t FObjNum = 0;        // of the annotation's dictionary; 0 for a direct one
    TqzPDPage* FPage = nullptr;  // compared only, never followed unchecked
    int32_t FPageNo = 0;
    size_t FIndexHint = 0;
};

// Colours between the component and the engine: each RGB component times
// 255 (grey and CMYK turned into RGB first), and back as RGB.
QColor AnnotColorToQColor(const TqzPDColorValue& AColor);
TqzPDColorValue QColorToAnnotColor(const QColor& AColor);

// The wrappers of a page's annotations, owned, in the page's order.
class TqzAnnotationList {
public:
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    // An index outside raises std::out_of_range.
    TqzPDFAnnotation* GetAnnotation(int32_t I) const;
    void Add(std::unique_ptr<TqzPDFAnnotation> AItem) { FItems.push_back(std::move(AItem)); }
    // Frees the wrapper; an index outside raises std::out_of_range.
    void Delete(int32_t I);

private:
    std::vector<std::unique_ptr<TqzPDFAnnotation>> FItems;
};
