/*
 * Carries property reads and writes from the component's annotation wrappers to engine
 * annotations. Getters go through Access and setters through WriteAccess; for an attached wrapper
 * both take the document lock and have StillListed confirm the annotation before its pointer is
 * handed out. A failed check runs Detach, after which getters give their defaults and setters do
 * nothing. Lengths pass through In and Out, so the engine side stays in points once a unit is
 * applied. Attach must have run before the locking, the checks and the change notice take effect.
 */
#include "qzPDFAnnotation.h"

#include "PDDictionary.h"
#include "PDDocument.h"
#include "PDPage.h"
#include "qzCommon.h"
#include "qzCstPDFDoc.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// Rounds to the nearest byte and then clamps, so 0.5 gives 127.5 and so 128, while 1.2 gives 306
// and is held to 255.
int ColorByte(double AComponent) {
    return std::clamp(static_cast<int>(std::lround(AComponent * 255)), 0, 255);
}

// A direct dictionary, a missing one and a null annotation all give 0, so StillListed can tell
// such annotations apart by address and page only.
uint32_t ObjNumberOf(TqzPDAnnot* AAnnot) {
    const TqzPDDictionary* d = AAnnot ? AAnnot->GetDict() : nullptr;
    return d && !d->IsDirect() ? d->GetObjNumber() : 0;
}

// The annotation's rectangle; nullptr when one read from a page has none
// (the engine then still answers with an unset one).
const TqzPDRect* RectOf(TqzPDAnnot& AAnnot) {
    // Only an annotation with a dictionary is tested for a stored rectangle. A new one has no
    // dictionary yet, so its rectangle is returned as it stands.
    const TqzPDRect* r = AAnnot.GetRect();
    return AAnnot.GetDict() && !AAnnot.GetPDFRect() ? nullptr : r;
}

}  // namespace

QColor AnnotColorToQColor(const TqzPDColorValue& AColor) {
    const auto& v = AColor.Value;
    switch (AColor.ColorSpace) {
    case TqzPDColorSpaceType::csDeviceGray: return QColor(ColorByte(v[0]), ColorByte(v[0]), ColorByte(v[0]));
    // Each ink is scaled by what black leaves over: cyan 0.2 with black 0.5 gives red 0.8 * 0.5 =
    // 0.4, which is byte 102.
    case TqzPDColorSpaceType::csDeviceCMYK:
        return QColor(ColorByte((1 - v[0]) * (1 - v[3])), ColorByte((1 - v[1]) * (1 - v[3])),
                      ColorByte((1 - v[2]) * (1 - v[3])));
    // Also takes csNone, which GetBackgroundColor lets through for a new annotation; its first
    // three values are then read as RGB.
    default: return QColor(ColorByte(v[0]), ColorByte(v[1]), ColorByte(v[2]));
    }
}

// Alpha is dropped. The division by 255 undoes ColorByte: red 51 is stored as 0.2 and reads back
// as 51.
TqzPDColorValue QColorToAnnotColor(const QColor& AColor) {
    // No colour stands for white, as the bytes of "none" read.
    const QColor c = AColor.isValid() ? AColor : QColor(255, 255, 255);
    TqzPDColorValue v;
    v.ColorSpace = TqzPDColorSpaceType::csDeviceRGB;
    v.Value = {c.red() / 255.0, c.green() / 255.0, c.blue() / 255.0, 0};
    return v;
}

// ---- life ------------------------------------------------------------------------

TqzPDFAnnotation::TqzPDFAnnotation() = default;

// Marked external, so applying a unit never converts its stored lengths. Until Attach is called,
// Access hands the pointer out without a lock or a check.
TqzPDFAnnotation::TqzPDFAnnotation(TqzPDAnnot* AObject) : FAnnot(AObject), FAnnotIsExternal(true) {}

// Relies on FAnnot being declared before FOwned: members are initialised in that order, so get()
// runs before the move empties ANew.
TqzPDFAnnotation::TqzPDFAnnotation(std::unique_ptr<TqzPDAnnot> ANew) : FAnnot(ANew.get()), FOwned(std::move(ANew)) {}

TqzPDFAnnotation::~TqzPDFAnnotation() = default;

// Must be called while the annotation is alive, because its object number is read here. APageNo
// counts from 1, AIndex from 0.
void TqzPDFAnnotation::Attach(std::weak_ptr<TqzAnnotSource> ASource, uint64_t ALoadSerial, TqzPDPage* APage,
                              int32_t APageNo, size_t AIndex) {
    FSource = std::move(ASource);
    FAttached = true;
    FLoadSerial = ALoadSerial;
    FObjNum = ObjNumberOf(FAnnot);
    FPage = APage;
    FPageNo = APageNo;
    FIndexHint = AIndex;
}

TqzCustomPDFDocument* TqzPDFAnnotation::SourceDocument() const {
    const std::shared_ptr<TqzAnnotSource> source = FAttached ? FSource.lock() : nullptr;
    return source ? source->Doc : nullptr;
}

// FAttached stays set, but the null FAnnot makes every later Access return at its first test, so a
// wrapper never comes back to life. Detached runs last, when the pointers are already cleared.
void TqzPDFAnnotation::Detach() {
    FAnnot = nullptr;
    FPage = nullptr;
    FSource.reset();
    Detached();
}

// The caller holds the document lock. The page is settled first, then the place in its list, and
// only a listed annotation is dereferenced.
bool TqzPDFAnnotation::StillListed(TqzCustomPDFDocument& ADoc) {
    TqzPDDocument* engine = ADoc.GetPDDoc();
    if (!engine || !FPage) return false;
    const int32_t count = engine->PageCount();
    TqzPDPage* page = FPageNo >= 1 && FPageNo <= count ? engine->GetPage(FPageNo) : nullptr;
    if (page != FPage) {
        // Pages were inserted, moved or deleted: find ours by address.
        page = nullptr;
        // Compares addresses over all pages and remembers the new number: with a page inserted
        // before page 3, ours is found at 4 and the next call hits at once.
        for (int32_t n = 1; n <= count && !page; ++n)
            if (engine->GetPage(n) == FPage) page = FPage, FPageNo = n;
        if (!page) return false;
    }
    const auto* list = page->GetAnnots();
    if (!list) return false;
    // Usually where it was, or one place up after a removal before it.
    size_t found = list->size();
    // With a hint of 5 and an earlier entry removed, the match is at 4. A hint of 0 makes the
    // second value wrap to the largest size_t, which the bounds test rejects.
    for (const size_t at : {FIndexHint, FIndexHint - 1})
        if (at < list->size() && (*list)[at] == FAnnot) {
            found = at;
            break;
        }
    // Full scan, entered only when neither guess matched.
    for (size_t i = 0; found == list->size() && i < list->size(); ++i)
        if ((*list)[i] == FAnnot) found = i;
    // Listed, so alive: its number may be read.
    if (found == list->size() || ObjNumberOf(FAnnot) != FObjNum) return false;
    FIndexHint = found;
    return true;
}

// An empty result means there is nothing to use, and callers must test it. The load serial is
// compared before StillListed, so a page pointer from an earlier load is not matched against the
// new document.
TqzPDFAnnotation::TAccess TqzPDFAnnotation::Access() {
    if (!FAnnot) return {};
    if (!FAttached) return {FAnnot, {}};
    const std::shared_ptr<TqzAnnotSource> source = FSource.lock();
    if (!source || !source->Doc) {
        Detach();
        return {};
    }
    std::unique_lock lock(source->Doc->DocumentLock());
    if (source->Doc->GetLoadSerial() != FLoadSerial || !StillListed(*source->Doc)) {
        Detach();
        return {};
    }
    // The lock moves into the result, so the annotation stays valid exactly as long as the caller
    // keeps the TAccess.
    return {FAnnot, std::move(lock)};
}

// The notice follows from the access, not from an actual change. Setters therefore refuse bad
// numbers before asking for it.
TqzPDFAnnotation::TAccess TqzPDFAnnotation::WriteAccess() {
    TAccess a = Access();
    if (a && FAttached) a.FWritten = FSource.lock();
    return a;
}

// A moved-from access holds neither lock nor FWritten, so passing one on does not notify twice.
TqzPDFAnnotation::TAccess::~TAccess() {
    // No viewer is told under the document lock: it would run the viewer's
    // relayout, and the host's events, with the lock held.
    if (FLock.owns_lock()) FLock.unlock();
    if (!FWritten || !FWritten->Doc) return;
    try {
        // Marks the document changed and drops the pictures made before.
        FWritten->Doc->NotifyLinkedControls(TqzLinkedNotice::PageContentChanged);
    } catch (const std::exception&) {
        // A viewer failing to lay out again leaves the edit made.
    }
}

// ---- units -----------------------------------------------------------------------

double TqzPDFAnnotation::Out(double APoints) const {
    return FIsSetMeasurementUnit ? PointsToMeasurementUnit(FMeasurementUnit, APoints) : APoints;
}

// The limit applies after conversion, so it is in points whatever the unit: 5,000,000 points
// become 1,000,000.
double TqzPDFAnnotation::In(double AValue) const {
    const double points = FIsSetMeasurementUnit ? MeasurementUnitToPoints(FMeasurementUnit, AValue) : AValue;
    // Held to what a page can sensibly hold (1e308 would be written out as
    // 300 digits); not a finite number gives NaN, for the setters to refuse.
    return std::isfinite(points) ? std::clamp(points, -kMaxLength, kMaxLength) : NAN;
}

// The stored values are converted directly, not through In and Out, and the flag is set last
// because ConvertsOnApply reads it. A second unit thus changes only how lengths are reported and
// taken.
void TqzPDFAnnotation::SetMeasurementUnit(TqzMeasurementUnit Value) {
    if (ConvertsOnApply())
        if (auto a = WriteAccess()) {
            // What was given so far was meant in this unit.
            a->SetBorderWidth(MeasurementUnitToPoints(Value, a->GetBorderWidth()));
            if (const TqzPDRect* r = RectOf(*a.Get())) {
                TqzPDRect points;
                points.SetValues(MeasurementUnitToPoints(Value, r->GetLeft()),
                                 MeasurementUnitToPoints(Value, r->GetTop()),
                                 MeasurementUnitToPoints(Value, r->GetRight()),
                                 MeasurementUnitToPoints(Value, r->GetBottom()));
                a->SetRect(points);
            }
        }
    FMeasurementUnit = Value;
    FIsSetMeasurementUnit = true;
}

// ---- properties ------------------------------------------------------------------

TqzPDAnnotType TqzPDFAnnotation::GetAnnotType() {
    return ReadAs<TqzPDAnnot>(TqzPDAnnotType::annotText, [](TqzPDAnnot& A) { return A.GetAnnotType(); });
}

// The text is converted inside the access, so the returned string is a separate copy made before
// the lock is released.
std::u16string TqzPDFAnnotation::GetContents() {
    return ReadAs<TqzPDAnnot>(std::u16string(), [](TqzPDAnnot& A) { return UTF8ToWideStr(A.GetContents()); });
}

void TqzPDFAnnotation::SetContents(std::u16string_view Value) {
    WriteAs<TqzPDAnnot>([&](TqzPDAnnot& A) { A.SetContents(WideStrToUTF8(Value)); });
}

std::u16string TqzPDFAnnotation::GetAnnotTitle() {
    return ReadAs<TqzPDAnnot>(std::u16string(), [](TqzPDAnnot& A) { return UTF8ToWideStr(A.GetTitle()); });
}

void TqzPDFAnnotation::SetAnnotTitle(std::u16string_view Value) {
    WriteAs<TqzPDAnnot>([&](TqzPDAnnot& A) { A.SetTitle(WideStrToUTF8(Value)); });
}

std::u16string TqzPDFAnnotation::GetName() {
    return ReadAs<TqzPDAnnot>(std::u16string(), [](TqzPDAnnot& A) { return UTF8ToWideStr(A.GetName()); });
}

void TqzPDFAnnotation::SetName(std::u16string_view Value) {
    WriteAs<TqzPDAnnot>([&](TqzPDAnnot& A) { A.SetName(WideStrToUTF8(Value)); });
}

QColor TqzPDFAnnotation::GetBackgroundColor() {
    auto a = Access();
    if (!a) return {};
    const TqzPDColorValue c = a->GetColor();
    // A loaded annotation without /C has no colour; a new one is written
    // with what it holds.
    if (c.ColorSpace == TqzPDColorSpaceType::csNone && a->GetDict()) return {};
    return AnnotColorToQColor(c);
}

void TqzPDFAnnotation::SetBackgroundColor(const QColor& Value) {
    if (auto a = WriteAccess()) a->SetColor(QColorToAnnotColor(Value));
}

TqzAnnotBorderStyle TqzPDFAnnotation::GetBorderStyle() {
    return ReadAs<TqzPDAnnot>(TqzAnnotBorderStyle::absSolid, [](TqzPDAnnot& A) { return A.GetBorderStyle(); });
}

void TqzPDFAnnotation::SetBorderStyle(TqzAnnotBorderStyle Value) {
    WriteAs<TqzPDAnnot>([&](TqzPDAnnot& A) { A.SetBorderStyle(Value); });
}

double TqzPDFAnnotation::GetBorderWidth() {
    return ReadAs<TqzPDAnnot>(0.0, [this](TqzPDAnnot& A) { return Out(A.GetBorderWidth()); });
}

// Negative widths are ignored rather than held to 0.
void TqzPDFAnnotation::SetBorderWidth(double Value) {
    const double width = In(Value);
    if (!std::isfinite(width) || width < 0) return;
    WriteAs<TqzPDAnnot>([&](TqzPDAnnot& A) { A.SetBorderWidth(width); });
}

double TqzPDFAnnotation::RectEdge(int AEdge) {
    auto a = Access();
    const TqzPDRect* r = a ? RectOf(*a.Get()) : nullptr;
    if (!r) return 0;
    const double edges[4] = {r->GetLeft(), r->GetTop(), r->GetRight(), r->GetBottom()};
    return Out(edges[AEdge]);
}

// The other three edges are written back in points as read; only the changed one goes through In,
// which avoids converting them twice.
void TqzPDFAnnotation::SetRectEdge(int AEdge, double AValue) {
    if (!std::isfinite(In(AValue))) return;
    auto a = WriteAccess();
    const TqzPDRect* r = a ? RectOf(*a.Get()) : nullptr;
    if (!r) return;
    double edges[4] = {r->GetLeft(), r->GetTop(), r->GetRight(), r->GetBottom()};
    edges[AEdge] = In(AValue);
    TqzPDRect changed;
    changed.SetValues(edges[0], edges[1], edges[2], edges[3]);
    a->SetRect(changed);
}

// All four values are checked before anything is written, so one bad number leaves the old
// rectangle whole.
void TqzPDFAnnotation::SetBounds(double Left, double Top, double Right, double Bottom) {
    for (const double v : {Left, Top, Right, Bottom})
        if (!std::isfinite(In(v))) return;
    auto a = WriteAccess();
    if (!a) return;
    TqzPDRect r;
    r.SetValues(In(Left), In(Top), In(Right), In(Bottom));
    a->SetRect(r);
}

double TqzPDFAnnotation::GetOpacity() {
    return ReadAs<TqzPDAnnot>(0.0, [](TqzPDAnnot& A) { return A.GetOpacity(); });
}

void TqzPDFAnnotation::SetOpacity(double Value) {
    // Needed before the clamp, which would let NaN through; infinities are refused too, while 1.5
    // is written as 1.
    if (!std::isfinite(Value)) return;
    WriteAs<TqzPDAnnot>([&](TqzPDAnnot& A) { A.SetOpacity(std::clamp(Value, 0.0, 1.0)); });
}

// ---- the list ----------------------------------------------------------------------

TqzPDFAnnotation* TqzAnnotationList::GetAnnotation(int32_t I) const {
    // The negative test must precede the cast, which would turn -1 into a huge index.
    if (I < 0 || I >= Count()) throw std::out_of_range("annotation index out of range");
    return FItems[static_cast<size_t>(I)].get();
}

void TqzAnnotationList::Delete(int32_t I) {
    if (I < 0 || I >= Count()) throw std::out_of_range("annotation index out of range");
    // Later wrappers move down one index, and pointers to the deleted one dangle. A referring
    // wrapper owns nothing, so the page keeps its annotation.
    FItems.erase(FItems.begin() + I);
}
