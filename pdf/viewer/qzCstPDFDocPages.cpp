// Page operations of the document component: range texts, copying pages
// between documents, deleting, moving and rotating them, page boxes,
// transitions, thumbnails, and merging whole documents with their
// outlines. The copying itself is the engine document's; this unit decides
// which documents stay alive for the copies and what the host is told.

#include "qzCstPDFDoc.h"

#include "PDBaseExceptions.h"
#include "PDDocument.h"
#include "PDPage.h"
#include "PDRect.h"
#include "PlatformStream.h"
#include "qzCommon.h"
#include "qzPDFAction.h"
#include "qzPDFDestination.h"
#include "qzPDFOutline.h"
#include "qzPageManager.h"

#include <QImage>
#include <QString>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <map>

namespace {

// The one-page document an extraction, and an append into nothing, start
// from; its only page is deleted at once.
std::string BlankText() {
    // The xref offsets are byte positions in this very text, each line ending in two bytes. Object
    // 1 starts at 10, object 2 at 10+9+32+8 = 59, object 3 at 59+9+62+8 = 138, and the xref table
    // at 138+9+30+8 = 185. Changing a character or the line ending means recomputing them.
    const char* lines[] = {"%PDF-1.4",
                           "1 0 obj",
                           "<</Type /Catalog/Pages 2 0 R>>",
                           "endobj",
                           "2 0 obj",
                           nullptr,
                           "endobj",
                           "3 0 obj",
                           "<</Type /Page/Parent 2 0 R>>",
                           "endobj",
                           "xref",
                           "0 4",
                           "0000000000 65535 f",
                           "0000000010 00000 n",
                           "0000000059 00000 n",
                           "0000000138 00000 n",
                           "trailer",
                           "<</Size 4/Root 1 0 R>>",
                           "startxref",
                           "185"};
    std::string out;
    // The null entry stands for the Pages line. Its 23 blanks bring it to 60 characters, the
    // length the offsets after it count on. The two-byte line end also makes each xref entry the
    // 20 bytes the format asks for.
    for (const char* l : lines)
        out += (l ? std::string(l) : "<</Type /Pages/Kids [3 0 R]" + std::string(23, ' ') + "/Count 1>>") + "\r\n";
    return out + "%%EOF";
}

std::string Narrow(std::u16string_view S) { return QString::fromStdU16String(std::u16string(S)).toStdString(); }

// Succeeds only when the whole text is a number that fits: "12a", "+" and an overflowing value all
// fail. The plus is skipped by hand because from_chars does not accept one. V may have been
// written even when the result is false.
bool ToInt(std::string_view S, int32_t& V) {
    if (S.empty()) return false;
    const char* b = S.data();
    if (*b == '+') ++b;
    auto [p, ec] = std::from_chars(b, S.data() + S.size(), V);
    return ec == std::errc() && p == S.data() + S.size();
}

std::string Trim(std::string_view S) {
    size_t a = 0, b = S.size();
    while (a < b && (S[a] == ' ' || S[a] == '\t')) ++a;
    while (b > a && (S[b - 1] == ' ' || S[b - 1] == '\t')) --b;
    return std::string(S.substr(a, b - a));
}

// Comma text: commas and blanks separate, double quotes group (a doubled
// quote inside quotes is one quote).
std::vector<std::string> CommaItems(std::string_view T) {
    std::vector<std::string> items;
    size_t i = 0;
    // The test for c > 0 keeps the bytes of non-ASCII UTF-8 characters, negative where char is
    // signed, from counting as blanks.
    auto sep = [](char c) { return c == ',' || (c > 0 && c <= ' '); };
    while (i < T.size()) {
        while (i < T.size() && T[i] > 0 && T[i] <= ' ') ++i;
        if (i >= T.size()) break;
        std::string item;
        // Quotes are what let one item hold blanks: "1 - 3" in quotes is a single range, while
        // without them the blanks would split it. A missing closing quote takes the rest of the
        // text, and characters straight after a closing quote still join the item.
        if (T[i] == '"') {
            ++i;
            while (i < T.size()) {
                if (T[i] == '"') {
                    if (i + 1 < T.size() && T[i + 1] == '"') {
                        item += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += T[i++];
            }
            while (i < T.size() && !sep(T[i])) item += T[i++];
        } else {
            while (i < T.size() && !sep(T[i])) item += T[i++];
        }
        items.push_back(std::move(item));
        while (i < T.size() && T[i] > 0 && T[i] <= ' ') ++i;
        if (i < T.size() && T[i] == ',') {
            ++i;
            // "a,,b" and a trailing comma give empty items.
            while (i < T.size() && T[i] > 0 && T[i] <= ' ') ++i;
            if (i >= T.size() || T[i] == ',') items.emplace_back();
        }
    }
    return items;
}

std::u16string FileNameOnly(const std::filesystem::path& P) { return P.filename().u16string(); }

}  // namespace

// Pages come out in the order written and with repeats, so "3,1-2,3" gives 3, 1, 2, 3; callers
// that need them sorted or unique must see to it themselves. Either end of a range may be left
// out: of five pages, "3-" gives 3, 4, 5 and "-2" gives 1, 2. An empty item, as in "1,", is
// refused. On a throw Pages may hold the items read so far.
void TqzCustomPDFDocument::ParsePageRange(std::u16string_view Text, int32_t APageCount, TqzPageNumbers& Pages) {
    Pages.clear();
    std::string text = Narrow(Text);
    // No text means every page. With no pages this becomes "1-0", which the check for b < a
    // refuses.
    if (text.empty()) text = "1-" + std::to_string(APageCount);
    for (const std::string& item : CommaItems(text)) {
        const size_t dash = item.find('-');
        if (dash != std::string::npos) {
            const std::string from = Trim(std::string_view(item).substr(0, dash));
            const std::string to = Trim(std::string_view(item).substr(dash + 1));
            // The defaults serve a range whose start or end is left out; ToInt overwrites only the
            // side that was written.
            int32_t a = 1, b = APageCount;
            if ((!from.empty() && !ToInt(from, a)) || (!to.empty() && !ToInt(to, b)) || a < 1 || b < a)
                throw EInvalidPageError("Invalid page range (" + item + ")");
            // Tested before the reserve, so a huge end such as "1-2000000000" is refused without
            // asking for memory.
            if (b > APageCount) throw EInvalidPageError("Invalid page range (" + item + ")");
            Pages.reserve(Pages.size() + static_cast<size_t>(b - a + 1));
            for (int32_t p = a; p <= b; ++p) Pages.push_back(p);
            continue;
        }
        int32_t n = 0;
        if (!ToInt(Trim(item), n)) throw EInvalidPageError("Invalid page range (" + item + ")");
        if (n < 1 || n > APageCount) throw EInvalidPageError(n);
        Pages.push_back(n);
    }
}

// Replaces whatever is loaded and leaves a document of no pages, so that pages copied after page 0
// or after the page count are the only ones in it. Callers have to add pages themselves.
void TqzCustomPDFDocument::LoadEmptyDocument() {
    TqzPlatformMemoryStream blank(BlankText());
    LoadFromStream(blank);
    FPDDoc->DeletePage(1);
}

// Opens the file as a bare engine document, without a component and its events around it. The
// caller owns the result and decides how long it lives.
std::unique_ptr<TqzPDDocument> TqzCustomPDFDocument::OpenSource(const std::filesystem::path& FileName) {
    auto source = std::make_unique<TqzPDDocument>();
    source->LoadDocument(FileName);
    return source;
}

// Goes page by page so the list may be in any order and repeat pages, and so progress can be told
// after each. AReport is the component whose handler hears of it, which for an extraction is the
// source and not this one. It takes no lock and checks no numbers: callers hold the locks and pass
// a parsed range.
void TqzCustomPDFDocument::CopyPages(TqzCustomPDFDocument* AReport, TqzPDDocument& ASource,
                                     const TqzPageNumbers& APages, int32_t AfterPage, TqzOperation AOperation) {
    const auto total = static_cast<int32_t>(APages.size());
    for (int32_t i = 0; i < total; ++i) {
        // Each copy goes behind the ones before it: with AfterPage 2 and pages 5, 3, source page 5
        // becomes page 3 and source page 3 becomes page 4.
        FPDDoc->InsertPages(AfterPage + i, ASource, APages[static_cast<size_t>(i)], 1, TqzPageInsertFlages::InsertAll);
        if (AReport && AReport->OnOperationProgress) AReport->OnOperationProgress(*AReport, AOperation, i + 1, total);
    }
}

namespace {
void Status(TqzCustomPDFDocument& D, const std::u16string& AText) {
    if (D.OnStatusMessage) D.OnStatusMessage(D, AText);
}
std::u16string Counted(int AValue, std::u16string_view ARest) {
    return QString::number(AValue).toStdU16String() + std::u16string(ARest);
}
// Pages go after page AAfter, 0 putting them first and the page count
// last; the engine would quietly drop (or misplace) copies after any other.
void CheckInsertPlace(int32_t AAfter, int32_t APageCount) {
    if (AAfter < 0 || AAfter > APageCount) throw EInvalidPageError(AAfter);
}
void RefuseSelf(const TqzCustomPDFDocument* A, const TqzCustomPDFDocument* B) {
    // The engine would copy from the page list it is changing.
    if (A == B) throw EPDFException("A document cannot take pages from itself");
}
// The rectangle's edges (left, top, right, bottom) in points.
std::array<double, 4> RectInPoints(TqzMeasurementUnit U, const TqzRect& R) {
    return {BoxCoordinateInPoints(U, R.Left), BoxCoordinateInPoints(U, R.Top), BoxCoordinateInPoints(U, R.Right),
            BoxCoordinateInPoints(U, R.Bottom)};
}

// Gives the shortest text that reads back as the same number, for use in error messages; a NaN or
// an infinity comes out as a word.
std::string NumberText(double V) {
    char buf[32];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, V);
    return ec == std::errc() ? std::string(buf, end) : std::string("?");
}
}  // namespace

// Zero, negative and non-finite sides are refused, but a positive one out of range is pulled to
// the nearest limit: 1 point becomes 3, and 20000 become 14400.
double PageSideInPoints(TqzMeasurementUnit AUnit, double AValue) {
    // A refused input becomes NaN here, so one test below catches it together with a conversion
    // that overflows.
    const double points = std::isfinite(AValue) && AValue > 0 ? MeasurementUnitToPoints(AUnit, AValue) : NAN;
    if (!std::isfinite(points) || points <= 0) throw EInvalidPageSize("Invalid page size (" + NumberText(AValue) + ")");
    return std::clamp(points, 3.0, 14400.0);
}

// Unlike a page side, an edge may be zero or negative, since a box can lie anywhere around the
// origin. Nothing is clamped: beyond a million points either way it throws.
double BoxCoordinateInPoints(TqzMeasurementUnit AUnit, double AValue) {
    const double points = MeasurementUnitToPoints(AUnit, AValue);
    if (!std::isfinite(points) || std::abs(points) > 1.0e6)
        throw EInvalidPageSize("Invalid page box (" + NumberText(AValue) + ")");
    return points;
}

void TqzCustomPDFDocument::AppendPagesFrom(TqzCustomPDFDocument& Document, std::u16string_view PageRange) {
    RefuseSelf(this, &Document);
    // The copies take the source's fields as its viewer's editors hold them.
    const TqzReadGate sourceGate(Document);
    // Declared before the locks and therefore destroyed after them. Armed is set only once the
    // copying is done, so an early return or a throw leaves it unarmed; the other operations here
    // follow the same pattern.
    TqzChangeNotice notice{*this};
    // Loads tell the controls themselves, so they run before the lock.
    if (!GetIsLoaded()) LoadEmptyDocument();
    const TqzDocumentLock lock(FDocumentLock);
    const TqzDocumentLock sourceLock(Document.FDocumentLock);
    if (!Document.FPDDoc) return;
    Status(*this, u"Appending Pages...");
    TqzPageNumbers pages;
    ParsePageRange(PageRange, Document.PageCount(), pages);
    // Inserting after the last page is what makes this an append; on a document just created empty
    // that is page 0.
    CopyPages(this, *Document.FPDDoc, pages, FPDDoc->PageCount(), TqzOperation::opAppend);
    notice.Armed = true;
}

// The file is opened and the range checked before an empty document is loaded, so an unreadable
// file or a bad range does not replace anything.
void TqzCustomPDFDocument::AppendPagesFrom(const std::filesystem::path& FileName, std::u16string_view PageRange) {
    TqzChangeNotice notice{*this};
    Status(*this, u"Appending Pages...");
    std::unique_ptr<TqzPDDocument> source = OpenSource(FileName);
    TqzPageNumbers pages;
    ParsePageRange(PageRange, source->PageCount(), pages);
    if (!GetIsLoaded()) LoadEmptyDocument();
    const TqzDocumentLock lock(FDocumentLock);
    // The source goes into the list before the copying, as it must outlive this call for the sake
    // of its copies. The reference is to the document itself and not to the list's slot, so it
    // holds when the list grows.
    TqzPDDocument& kept = *FAppendPagesObjList.emplace_back(std::move(source));
    CopyPages(this, kept, pages, FPDDoc->PageCount(), TqzOperation::opAppend);
    notice.Armed = true;
}

// Unlike an append, this does nothing when either side has no document, since there is no page to
// insert after. The place is checked before the range, and both before the first copy.
void TqzCustomPDFDocument::InsertPagesFrom(TqzCustomPDFDocument& Document, std::u16string_view Pages,
                                           int32_t InsertAfterPage) {
    RefuseSelf(this, &Document);
    const TqzReadGate sourceGate(Document);
    TqzChangeNotice notice{*this};
    const TqzDocumentLock lock(FDocumentLock);
    const TqzDocumentLock sourceLock(Document.FDocumentLock);
    if (!FPDDoc || !Document.FPDDoc) return;
    CheckInsertPlace(InsertAfterPage, PageCount());
    Status(*this, u"Inserting Pages...");
    TqzPageNumbers pages;
    ParsePageRange(Pages, Document.PageCount(), pages);
    CopyPages(this, *Document.FPDDoc, pages, InsertAfterPage, TqzOperation::opInsert);
    notice.Armed = true;
}

void TqzCustomPDFDocument::InsertPagesFrom(const std::filesystem::path& FileName, std::u16string_view Pages,
                                           int32_t InsertAfterPage) {
    TqzChangeNotice notice{*this};
    const TqzDocumentLock lock(FDocumentLock);
    if (!FPDDoc) return;
    CheckInsertPlace(InsertAfterPage, PageCount());
    Status(*this, u"Inserting Pages...");
    // Kept in a list of its own until DropPageSources, for the same reason as an appended file.
    TqzPDDocument& source = *FInsertDocObjList.emplace_back(OpenSource(FileName));
    TqzPageNumbers pages;
    ParsePageRange(Pages, source.PageCount(), pages);
    CopyPages(this, source, pages, InsertAfterPage, TqzOperation::opInsert);
    notice.Armed = true;
}

// The pages go into Document, so the change notice is Document's, while status and progress are
// reported by this component, the one being read.
void TqzCustomPDFDocument::ExtractPagesTo(TqzCustomPDFDocument& Document, std::u16string_view PageRange) {
    RefuseSelf(this, &Document);
    const TqzReadGate gate(*this);
    TqzChangeNotice notice{Document};
    if (!GetIsLoaded()) return;
    Status(*this, u"Extracting Pages...");
    // The range is checked before the target is replaced.
    TqzPageNumbers pages;
    ParsePageRange(PageRange, PageCount(), pages);
    // Run before the locks, as a load tells the controls itself. What the target held before is
    // gone from here on.
    Document.LoadEmptyDocument();
    const TqzDocumentLock lock(FDocumentLock);
    const TqzDocumentLock targetLock(Document.FDocumentLock);
    // Called on the target with this component as the reporter; the target has no pages yet, so
    // the copies start after page 0.
    Document.CopyPages(this, *FPDDoc, pages, 0, TqzOperation::opExtract);
    notice.Armed = true;
}

// Works through a temporary component and the other overload, which takes the gate and the lock a
// second time on the same thread. With no document loaded, no file is written.
void TqzCustomPDFDocument::ExtractPagesTo(const std::filesystem::path& FileName, std::u16string_view PageRange) {
    const TqzReadGate gate(*this);
    const TqzDocumentLock lock(FDocumentLock);
    if (!GetIsLoaded()) return;
    TqzCustomPDFDocument target;
    ExtractPagesTo(target, PageRange);
    // Saved while this document is still locked, so the source of the copied pages cannot change
    // under the write.
    target.SaveToFile(FileName, false, false);
}

void TqzCustomPDFDocument::DeletePages(std::u16string_view PageRange) {
    TqzChangeNotice notice{*this};
    const TqzDocumentLock lock(FDocumentLock);
    if (!FPDDoc) return;
    TqzPageNumbers pages;
    ParsePageRange(PageRange, PageCount(), pages);
    // Each page named once, from the back, so no deletion moves a page
    // still to be deleted ("5,1" or "3,1" would otherwise miss a page or
    // take the wrong one).
    std::sort(pages.begin(), pages.end());
    // Repeats have to go before the count is compared: "1,1" in a document of two pages deletes
    // one page and is allowed.
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    // A file without pages is no document to its readers (poppler and
    // mutool refuse it): the last page stays.
    if (static_cast<int32_t>(pages.size()) >= PageCount())
        throw EInvalidPageError("Deleting every page" + (PageRange.empty() ? "" : " (" + Narrow(PageRange) + ")") +
                                " would leave no document");
    for (auto it = pages.rbegin(); it != pages.rend(); ++it) FPDDoc->DeletePage(*it);
    Status(*this, Counted(static_cast<int>(pages.size()), u" pages deleted"));
    notice.Armed = true;
}

// Both numbers are checked before anything moves, and each must name an existing page.
void TqzCustomPDFDocument::MovePage(int32_t PageToMove, int32_t MoveToPageNumber) {
    TqzChangeNotice notice{*this};
    const TqzDocumentLock lock(FDocumentLock);
    if (!FPDDoc) return;
    const int32_t count = PageCount();
    for (int32_t p : {PageToMove, MoveToPageNumber})
        if (p < 1 || p > count) throw EInvalidPageError(p);
    // The engine takes the place first, as the number before the target, and the page second:
    // MovePage(2, 5) here passes 4 and 2.
    FPDDoc->MovePage(MoveToPageNumber - 1, PageToMove);
    notice.Armed = true;
}

void TqzCustomPDFDocument::RotatePages(std::u16string_view PageRange, TqzRotationAngle Angle) {
    // The /Rotate each angle sets, in the order of TqzRotationAngle:
    // anticlockwise turns are the clockwise ones that end the same way.
    constexpr int32_t kDegrees[] = {0, 90, 180, 270, 270, 180, 90};
    // The enumerator's value is the index, so adding or reordering angles in TqzRotationAngle
    // means changing the table with them.
    RotatePages(PageRange, kDegrees[static_cast<size_t>(Angle)]);
}

// The angle replaces the page's rotation and is not added to it, so calling twice with 90 leaves
// 90. An angle that is no multiple of 90 throws even when no document is loaded.
void TqzCustomPDFDocument::RotatePages(std::u16string_view PageRange, int32_t Degrees) {
    if (Degrees % 90 != 0)
        throw EInvalidRotation("Invalid rotation (" + std::to_string(Degrees) + "): pages turn by multiples of 90");
    TqzChangeNotice notice{*this};
    const TqzDocumentLock lock(FDocumentLock);
    if (!FPDDoc) return;
    TqzPageNumbers pages;
    ParsePageRange(PageRange, PageCount(), pages);
    // C++ keeps the sign in a remainder, hence the second step: -90 gives -90 + 360 = 270, and 450
    // gives 90 + 360, which comes down to 90.
    const int32_t value = ((Degrees % 360) + 360) % 360;
    for (int32_t p : pages)
        if (TqzPDPage* page = FPDDoc->GetPage(p)) page->SetRotate(value);
    notice.Armed = true;
}

void TqzCustomPDFDocument::SetPageCropBox(std::u16string_view PageRange, const TqzRect& CropRect) {
    TqzChangeNotice notice{*this};
    const TqzDocumentLock lock(FDocumentLock);
    if (!FPDDoc) return;
    // Read in the component's measurement unit and converted once, ahead of the loop, as the pages
    // take points.
    const auto [l, t, r, b] = RectInPoints(GetMeasurementUnit(), CropRect);
    TqzPageNumbers pages;
    ParsePageRange(PageRange, PageCount(), pages);
    for (int32_t p : pages)
        if (TqzPDPage* page = FPDDoc->GetPage(p)) page->SetCropBox(l, t, r, b);
    notice.Armed = true;
}

void TqzCustomPDFDocument::SetPageMediaBox(std::u16string_view PageRange, const TqzRect& PageRect) {
    TqzChangeNotice notice{*this};
    const TqzDocumentLock lock(FDocumentLock);
    if (!FPDDoc) return;
    const auto [l, t, r, b] = RectInPoints(GetMeasurementUnit(), PageRect);
    TqzPageNumbers pages;
    ParsePageRange(PageRange, PageCount(), pages);
    for (int32_t p : pages) {
        TqzPDPage* page = FPDDoc->GetPage(p);
        // Only a page with a media box of its own is changed. One that inherits its box, or has
        // none, is passed over without an error.
        if (page && page->GetMediabox() && !page->IsInheritedMediaBox()) page->SetMediaBox(l, t, r, b);
    }
    notice.Armed = true;
}

// The effect is cast by value, so TqzTransitionEffect and TqzPDTransitionEffect must number their
// members alike.
void TqzCustomPDFDocument::SetPageTransitionEffect(std::u16string_view PageRange, float Duration,
                                                   TqzTransitionEffect TransitionEffect) {
    const TqzDocumentLock lock(FDocumentLock);
    if (!FPDDoc) return;
    TqzPageNumbers pages;
    ParsePageRange(PageRange, PageCount(), pages);
    for (int32_t p : pages)
        if (TqzPDPage* page = FPDDoc->GetPage(p))
            page->SetPageTransitionEffect(static_cast<TqzPDTransitionEffect>(TransitionEffect), Duration);
}

// A null image is passed on as no samples and a size of 0 by 0. Otherwise the engine gets packed
// RGB, three bytes a pixel, top row first.
void TqzCustomPDFDocument::AddThumbnail(int32_t Page, const QImage& Image) {
    const TqzDocumentLock lock(FDocumentLock);
    if (!FPDDoc) return;
    if (Page < 1 || Page > FPDDoc->PageCount()) throw EInvalidPageError(Page);
    std::vector<uint8_t> samples;
    int32_t w = 0, h = 0;
    if (!Image.isNull()) {
        const QImage rgb = Image.convertToFormat(QImage::Format_RGB888);
        w = rgb.width();
        h = rgb.height();
        samples.reserve(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
        for (int y = 0; y < h; ++y) {
            const uchar* row = rgb.constScanLine(y);
            // Qt pads each row to a multiple of four bytes, so rows are copied one at a time
            // without the padding: a row 5 pixels wide takes 16 bytes, of which 15 are samples.
            samples.insert(samples.end(), row, row + static_cast<ptrdiff_t>(w) * 3);
        }
    }
    FPDDoc->GetPage(Page)->AddThumbnail(samples, w, h);
}

// The first image goes to page 1, the next to page 2, and so on. With more images than pages, the
// first one too many throws after the earlier ones have been set.
void TqzCustomPDFDocument::AddThumbnail(std::span<const QImage> Images) {
    for (size_t i = 0; i < Images.size(); ++i) AddThumbnail(static_cast<int32_t>(i + 1), Images[i]);
}

// Frees the documents kept for pages copied from files, so it must not run while those copies are
// still in use. Components handed in by a caller never enter these lists.
void TqzCustomPDFDocument::DropPageSources() {
    FAppendPagesObjList.clear();
    FInsertDocObjList.clear();
    FMergeObjectList.clear();
}

// ---- merging ----------------------------------------------------------------------

namespace {
// Copies ASource's items (depth first) under AParent, or, for the top
// level, before AAnchor when there is one; a page p of the source becomes
// page AOffset + p here.
void CopyOutlineTree(TqzPDFOutline* AFirst, TqzPDFOutline& AParent, TqzPDFOutline* AAnchor, int32_t AOffset,
                     int ADepth) {
    // Outlines nest a few levels; a deeper one is a damaged file's.
    if (ADepth > 64) return;
    // Ends a sibling chain that loops back on itself, which would otherwise never reach null. The
    // count starts anew for each level.
    int guard = 0;
    for (TqzPDFOutline* item = AFirst; item && guard < 1000000; item = item->GetNext(), ++guard) {
        std::unique_ptr<TqzPDFDestination> dest;
        // Only the page is carried over, always as dtFitH; the source's own view of it is not.
        // With AOffset 10, a destination on page 3 becomes 13. An item without a valid page is
        // still copied, just without a destination.
        if (TqzPDFDestination* own = item->GetDestination(); own && own->GetPageNo() > 0)
            dest = std::make_unique<TqzPDFDestination>(AOffset + own->GetPageNo(), TqzPDFDestinationType::dtFitH);
        const TqzBookmarkAttribute attribute;
        TqzPDFOutline* copy = nullptr;
        // Adding each item directly before the same anchor keeps their order: a, then b, gives a,
        // b, anchor. The cast null picks the overload that takes an action.
        if (AAnchor)
            copy = dest ? AAnchor->AddPrev(item->GetTitle(), dest.get(), attribute)
                        : AAnchor->AddPrev(item->GetTitle(), static_cast<TqzPDFAction*>(nullptr), attribute);
        else
            copy = dest ? AParent.AddChild(item->GetTitle(), dest.get(), attribute)
                        : AParent.AddChild(item->GetTitle(), static_cast<TqzPDFAction*>(nullptr), attribute);
        // Children get no anchor, since it marks a place in the top level only; they are added
        // under their own copied parent.
        if (copy && item->GetChild()) CopyOutlineTree(item->GetChild(), *copy, nullptr, AOffset, ADepth + 1);
    }
}
}  // namespace

// The handler may fill in a title. With one, the source's items go under a new item of that title;
// without, they join the top level directly. A source with no items adds nothing, although its
// handler has been called by then.
void TqzCustomPDFDocument::MergeBookmarks(TqzCustomPDFDocument& ASource, const std::u16string& AFileName,
                                          int32_t AOffset, TqzPDFOutline* AAnchor) {
    TqzPDFOutline* root = GetBookmarkRoot();
    TqzPDFOutline* sourceRoot = ASource.GetBookmarkRoot();
    if (!root) return;
    TqzPDFGoToAction action;
    // The starting action for the title item is page 1 of the merged document, whatever AOffset
    // is; the handler receives the action and can set another.
    action.SetPageNo(1);
    TqzBookmarkAttribute attribute;
    std::u16string title;
    if (OnBookmarkMerge) OnBookmarkMerge(*this, AFileName, title, action, attribute);
    TqzPDFOutline* first = sourceRoot ? sourceRoot->GetChild() : nullptr;
    if (!first) return;
    if (title.empty()) {
        CopyOutlineTree(first, *root, AAnchor, AOffset, 0);
        return;
    }
    TqzPDFOutline* top =
        AAnchor ? AAnchor->AddPrev(title, &action, attribute) : root->AddChild(title, &action, attribute);
    if (top) CopyOutlineTree(first, *top, nullptr, AOffset, 0);
}

namespace {
// Loads a merge source; a failure names the file with the engine's reason.
void OpenMergeSource(TqzCustomPDFDocument& ADoc, const std::filesystem::path& AName) {
    bool loaded = false;
    try {
        loaded = ADoc.LoadFromFile(AName);
    } catch (const ExPasswordRequired&) {
    } catch (const std::exception& e) {
        throw EPDFException(AName.filename().string() + ": " + e.what());
    }
    if (!loaded)
        throw ExPasswordRequired("Encrypted PDF: Password required for loading (" + AName.filename().string() + ")");
}
}  // namespace

void TqzCustomPDFDocument::MergeDocs(std::span<const std::filesystem::path> DocList) {
    TqzChangeNotice notice{*this};
    if (DocList.empty()) return;
    EnsureEngineDocument();
    const bool hadDocument = GetIsLoaded();
    // With a document present, all listed files go in front of it. Without one, the last file is
    // loaded as the base: for A, B, C that makes merged 2, with A and B put in front of C. A
    // single file is then simply loaded.
    const size_t merged = hadDocument ? DocList.size() : DocList.size() - 1;
    // Every source opens before anything here changes, so one that cannot
    // be read leaves this document as it was.
    // A file listed more than once is opened once: its copies then share
    // the fonts and pictures they have in common, as one copy's pages do.
    std::vector<std::unique_ptr<TqzCustomPDFDocument>> opened;
    // Holds one pointer for each merged place in the list, repeats included, while opened owns
    // each distinct file once.
    std::vector<TqzCustomPDFDocument*> sources;
    std::map<std::filesystem::path, TqzCustomPDFDocument*> byPath;
    for (size_t i = 0; i < merged; ++i) {
        std::error_code ec;
        // Brings different spellings of a path, such as "a.pdf" and "./a.pdf", to one key. If that
        // fails the path is used as given, and at worst a file is opened twice.
        std::filesystem::path key = std::filesystem::weakly_canonical(DocList[i], ec);
        if (ec) key = DocList[i];
        if (auto it = byPath.find(key); it != byPath.end()) {
            sources.push_back(it->second);
            continue;
        }
        auto source = std::make_unique<TqzCustomPDFDocument>();
        // A source's request for a password goes to this component's handler, with this component
        // as the sender, so the host need not know the temporary ones.
        if (OnPassword)
            source->OnPassword = [this](TqzCustomPDFDocument&, std::u16string& P, bool& C, int32_t T) {
                OnPassword(*this, P, C, T);
            };
        OpenMergeSource(*source, DocList[i]);
        byPath.emplace(key, source.get());
        sources.push_back(source.get());
        opened.push_back(std::move(source));
    }
    // The base loads (and tells the controls) before the lock is taken.
    if (!hadDocument) OpenMergeSource(*this, DocList.back());
    const TqzDocumentLock lock(FDocumentLock);
    Status(*this, u"Merging File: " + FileNameOnly(DocList.front()));
    const auto total = static_cast<int32_t>(DocList.size());
    if (OnOperationProgress) OnOperationProgress(*this, TqzOperation::opMerge, 1, total);
    // The first of the present outline's items: carried items go in front
    // of it, as their pages go in front of its pages.
    TqzPDFOutline* root = MergeOptions.Contains(TqzMergeOption::moIncludeOutlines) ? GetBookmarkRoot() : nullptr;
    // Taken before any insertion and used for every source. It is null when the outline has no
    // items, and the carried ones are then added as children of the root.
    TqzPDFOutline* anchor = root ? root->GetChild() : nullptr;
    std::vector<int32_t> counts(merged);
    // Runs from the last file to the first because each goes in at the very front: B, then A
    // before it, gives A, B and the base. Testing k before lowering it lets the unsigned index
    // stop at 0 without wrapping.
    for (size_t k = merged; k-- > 0;) {
        TqzCustomPDFDocument& source = *sources[k];
        Status(*this, u"Merging File: " + FileNameOnly(DocList[k]));
        counts[k] = source.PageCount();
        FPDDoc->InsertPages(0, *source.FPDDoc, 1, counts[k], TqzPageInsertFlages::InsertAll);
        if (OnOperationProgress) OnOperationProgress(*this, TqzOperation::opMerge, static_cast<int32_t>(k + 1), total);
    }
    // Outlines go after every insertion, so each copied item points at its
    // own copied page: the sources stand in list order at the front.
    if (root) {
        // Counts the pages in front of each source. With 3 pages in A and 5 in B, A's offset is 0
        // and B's is 3, so an item for page 2 of B points at page 5. A file listed twice gets an
        // offset for each place.
        int32_t offset = 0;
        for (size_t k = 0; k < merged; ++k) {
            MergeBookmarks(*sources[k], sources[k]->GetFileName().u16string(), offset, anchor);
            offset += counts[k];
        }
    }
    // Moving the owners leaves the documents where they are, and they stay alive with this
    // component for the pages copied from them.
    for (auto& s : opened) FMergeObjectList.push_back(std::move(s));
    Status(*this, Counted(total, u" documents merged successfully"));
    notice.Armed = true;
}

// Copies pages only, without outlines, and does not keep the sources. Null entries and components
// without a loaded document are skipped, yet still count in the total reported.
void TqzCustomPDFDocument::MergeDocs(std::span<TqzCustomPDFDocument* const> DocList) {
    for (TqzCustomPDFDocument* d : DocList) RefuseSelf(this, d);
    // Every source's fields as its viewer's editors hold them.
    std::vector<std::unique_ptr<TqzReadGate>> gates;
    for (TqzCustomPDFDocument* d : DocList)
        if (d) gates.push_back(std::make_unique<TqzReadGate>(*d));
    // Every gate is made before the first is checked, and both happen before this document is
    // touched.
    for (const auto& g : gates) g->Check();
    TqzChangeNotice notice{*this};
    if (DocList.empty()) return;
    // Without a document of its own the merge starts from an empty one
    // rather than sharing a source's: the sources stay the caller's.
    if (!GetIsLoaded()) LoadEmptyDocument();
    const TqzDocumentLock lock(FDocumentLock);
    Status(*this, u"Merging File: ");
    const auto total = static_cast<int32_t>(DocList.size());
    if (OnOperationProgress) OnOperationProgress(*this, TqzOperation::opMerge, 1, total);
    // Back to front, as in the merge from files, so the pages end up in list order before those
    // already here.
    for (size_t k = DocList.size(); k-- > 0;) {
        TqzCustomPDFDocument* source = DocList[k];
        if (!source || !source->FPDDoc || !source->GetIsLoaded()) continue;
        // Held for this one source and released before the next, while this document's own lock
        // spans the whole merge.
        const TqzDocumentLock sourceLock(source->FDocumentLock);
        Status(*this, u"Merging File: ");
        FPDDoc->InsertPages(0, *source->FPDDoc, 1, source->PageCount(), TqzPageInsertFlages::InsertAll);
        if (OnOperationProgress) OnOperationProgress(*this, TqzOperation::opMerge, static_cast<int32_t>(k + 1), total);
    }
    Status(*this, Counted(total, u" documents merged successfully"));
    notice.Armed = true;
}
