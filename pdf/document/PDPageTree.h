#pragma once
// The page tree: the file's tree of page-tree nodes read into one flat,
// ordered list of pages as far as the pages asked for, with the attributes each
// page inherits from the nodes above it. Every page-number operation of
// the document ends here: page by number or by reference, the page count,
// and the editing operations (create, delete, move, insert from another
// document, replace, stitch). Before saving, the tree is written back as a
// single node listing every page.

#include "PDElement.h"
#include "PDTypes.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TqzPDBaseObject;
class TqzPDDocument;
class TqzPDPage;
class TqzPDRect;

class TqzPDPageTree : public TqzPDElement {
public:
    // Nodes nested deeper than this are not followed.
    static constexpr int kMaxTreeDepth = 1024;

    // ABaseObject: the catalog's /Pages dictionary.
    TqzPDPageTree(TqzPDDocument* AParentDoc, TqzPDElement* AParentElement, TqzPDBaseObject* ABaseObject);
    ~TqzPDPageTree() override;

    // The number of pages found in the tree (not what /Count claims).
    int32_t Count();
    // What the root's /Count claims while the tree is not read whole (at
    // least the pages found so far; the true count when the claim is not a
    // count at all), else the number of pages found. For a first layout
    // only: Count() is what holds.
    int32_t CountHint();
    static constexpr int32_t kMaxCountHint = 1000000;
    // 1-based; nullptr outside 1 .. Count.
    TqzPDPage* GetPage(int32_t Index);
    TqzPDBaseObject* GetPageBaseObject(int32_t PageNumber);
    // The page whose dictionary has APageRef's object number; nullptr when none.
    TqzPDPage* GetPageByIndRef(const TqzPDBaseObject* APageRef);

    // A new empty page that becomes page AfterPage (Count + 1 appends);
    // nullptr outside 1 .. Count + 1.
    TqzPDPage* CreatePage(int32_t AfterPage, const TqzPDRect& MediaBox);
    void DeletePage(int32_t PageNumber);
    void DeletePages(int32_t FirstPage, int32_t LastPage);
    // Takes page PageToMove out and puts it back at list index
    // MoveToAfterPage of the shortened list (the end when past it).
    void MovePage(int32_t MoveToAfterPage, int32_t PageToMove);
    // A copy of APage (of any document) after list index AfterPage.
    TqzPDPage* InsertPage(int32_t AfterPage, TqzPDPage& APage, TqzPageInsertFlages InserFlags);
    void InsertPages(int32_t AfterPage, TqzPDDocument& SourceDoc, int32_t SourceStartPage, int32_t NumOfPages,
                     TqzPageInsertFlages InsertFlags);
    // Pages StartPage .. StartPage + NumOfPages - 1 become copies of the
    // source's pages from SourceStartPage, taken as they were before the
    // change. Either range outside its document raises std::out_of_range
    // and changes nothing.
    void ReplacePages(int32_t StartPage, TqzPDDocument& SourceDoc, int32_t SourceStartPage, int32_t NumOfPages,
                      bool MergeTextAnnots);
    // Loads the pages; the event is not called.
    void RequestPages(int32_t StartPages, int32_t NumOfPages, const std::function<void()>& RequestPagesEvent);
    // The most a stitched page's content may decode to (its streams one
    // after the other): the stitch copies it into memory.
    static constexpr size_t kMaxStitchedContent = size_t(256) << 20;
    // Overlays the source page's content on the target page. A source whose
    // content decodes to more than kMaxStitchedContent bytes raises
    // ExBadPage and changes nothing (as for the next two).
    void StitchPages(int32_t AStitchToPage, int32_t AStitchFromPage);
    // Puts the source page's content to the right of the target's.
    void StitchPagesSideBySide(int32_t AStitchToPage, int32_t AStitchFromPage);
    // A copy of ASource's drawing as a form XObject with ASource's own
    // resources, added to ATarget's XObjects under a name of its own; the
    // name. The source is drawn in its own fonts, states and pictures even
    // where its names are the target's.
    std::string PageAsForm(TqzPDPage& ASource, TqzPDPage& ATarget);
    // Writes the tree flat: every page gets the attributes it inherited, the
    // root's /Kids lists every page and /Count is their number.
    void Update() override;

    // True once the whole tree was read.
    bool IsLoaded() const { return FLoaded; }

private:
    struct TWalk;
    void LoadPages();
    // Reads on until APages pages are found or the tree ends.
    void LoadPagesUpTo(int32_t APages);
    void Renumber(size_t AFrom);
    void WriteCount();
    void Insert(size_t AIndex, std::unique_ptr<TqzPDPage> APage);
    std::unique_ptr<TqzPDPage> Take(size_t AIndex);
    // A copy of APage (of any document) for this tree, not yet listed.
    std::unique_ptr<TqzPDPage> CopyOf(TqzPDPage& APage);
    // The root is a dictionary the pages can be listed in.
    bool HasRootNode() const;
    // Gives pages held without a root node a new root, named by the catalog.
    void AdoptRoot();
    bool InRange(int32_t APage) const { return APage >= 1 && APage <= static_cast<int32_t>(FPageList.size()); }

    TqzPDDocument* FDoc;
    std::vector<std::unique_ptr<TqzPDPage>> FPageList;
    // Page dictionaries' object numbers with their pages, sorted by number;
    // built on the first lookup by reference (a viewer that never follows
    // a link never pays for it) and again after the list changed.
    std::vector<std::pair<uint32_t, TqzPDPage*>> FByRef;
    bool FByRefValid = false;
    bool FLoaded = false;
    // Where a walk that stopped early goes on (null before the first page
    // access and once the tree is read whole).
    std::unique_ptr<TWalk> FWalk;
};
