#pragma once
// The component's outline: a tree of wrappers over the engine's outline
// items, built as it is walked (first child, then next siblings), that
// speaks in page numbers, font styles and colours. A wrapper's place in its
// parent's list is the engine item's index among its siblings.

#include "PDOwnedList.h"
#include "qzPDFAction.h"
#include "qzPDFDestination.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TqzCustomPDFDocument;
class TqzPDBookmark;
class TqzPDFOutline;

enum class TqzBookmarkTraversalType : uint8_t { bttDepthFirst };
enum class TqzBookmarkTraversalDepth : uint8_t { btdSiblingsOnly, btdChildrenOnly, btdFullSubTree };

// The child wrappers of an item, in order; it owns them.
class TqzOutlineList : public TqzOwnedList<TqzPDFOutline> {};

class TqzPDFOutline {
public:
    TqzPDFOutline(TqzCustomPDFDocument* AParentDoc, TqzPDBookmark* ABookmark, TqzPDFOutline* AParent);
    ~TqzPDFOutline();
    TqzPDFOutline(const TqzPDFOutline&) = delete;
    TqzPDFOutline& operator=(const TqzPDFOutline&) = delete;

    TqzPDFOutline* GetParent() const { return FParent; }
    TqzPDFOutline* GetChild();
    TqzPDFOutline* GetFirstChild() { return GetChild(); }
    TqzPDFOutline* GetLastChild();
    TqzPDFOutline* GetNext();
    TqzPDFOutline* GetNextNode() { return GetNext(); }
    TqzPDFOutline* GetPrev();
    TqzPDFOutline* GetPrevNode() { return GetPrev(); }
    std::u16string GetTitle() const;
    int32_t GetBookmarkIndex() const;
    int32_t GetLevel() const;
    // Whether the item shows its children (the outline's open state).
    bool GetIsOpen() const;
    // The item's destination in page numbers: its own, else its go-to
    // action's; nullptr when it has neither. Made once.
    TqzPDFDestination* GetDestination();
    // A wrapper of the item's action for the five kinds the component
    // knows; nullptr for others. Made once; it does not own the action.
    TqzPDFAction* GetAction();
    TqzPDBookmark* GetEngineBookmark() const { return FPDBookmark; }
    // Pages were added, removed or moved: the destinations already made
    // here and below take their page's number anew (0 when the page went),
    // the objects staying the ones handed out.
    void PagesChanged();

    // New items, each with the attribute's styles and colour; the wrapper
    // is returned (nullptr without an engine item or document).
    TqzPDFOutline* AddChild(std::u16string_view Title, TqzPDFDestination* ADestination,
                            const TqzBookmarkAttribute& OutLineAttribute);
    TqzPDFOutline* AddChild(std::u16string_view Title, TqzPDFAction* Action,
                            const TqzBookmarkAttribute& OutLineAttribute);
    TqzPDFOutline* AppendChild(std::u16string_view Title, TqzPDFDestination* ADestination,
                               const TqzBookmarkAttribute& OutLineAttribute) {
        return AddChild(Title, ADestination, OutLineAttribute);
    }
    TqzPDFOutline* AppendChild(std::u16string_view Title, TqzPDFAction* Action,
                               const TqzBookmarkAttribute& OutLineAttribute) {
        return AddChild(Title, Action, OutLineAttribute);
    }
    TqzPDFOutline* AddNext(std::u16string_view Title, TqzPDFDestination* ADestination,
                           const TqzBookmarkAttribute& OutLineAttribute);
    TqzPDFOutline* AddNext(std::u16string_view Title, TqzPDFAction* Action,
                           const TqzBookmarkAttribute& OutLineAttribute);
    TqzPDFOutline* AddPrev(std::u16string_view Title, TqzPDFDestination* ADestination,
                           const TqzBookmarkAttribute& OutLineAttribute);
    TqzPDFOutline* AddPrev(std::u16string_view Title, TqzPDFAction* Action,
                           const TqzBookmarkAttribute& OutLineAttribute);
    // New title, look and destination or action of this item (or of the next
    // or previous one, when there is one).
    void Modify(std::u16string_view Title, TqzPDFDestination* ADestination,
                const TqzBookmarkAttribute& OutLineAttribute);
    void Modify(std::u16string_view Title, TqzPDFAction* Action, const TqzBookmarkAttribute& OutLineAttribute);
    void ModifyNext(std::u16string_view Title, TqzPDFDestination* ADestination,
                    const TqzBookmarkAttribute& OutLineAttribute);
    void ModifyNext(std::u16string_view Title, TqzPDFAction* Action, const TqzBookmarkAttribute& OutLineAttribute);
    void ModifyPrev(std::u16string_view Title, TqzPDFDestination* ADestination,
                    const TqzBookmarkAttribute& OutLineAttribute);
    void ModifyPrev(std::u16string_view Title, TqzPDFAction* Action, const TqzBookmarkAttribute& OutLineAttribute);
    // The first child, the next or the previous sibling.
    void DeleteChild();
    void DeleteNext();
    void DeletePrev();
    // This item, else (by AMaxDepth) its children and following siblings,
    // whose title equals ATitle (UTF-8) ignoring case.
    TqzPDFOutline* GetByTitle(std::string_view ATitle, TqzBookmarkTraversalType ATraversalType,
                              TqzBookmarkTraversalDepth AMaxDepth);
    bool GetTitleFound() const { return FTitleFound; }

private:
    enum TWhere { wChild, wNext, wPrev };
    TqzOutlineList& Children();
    TqzPDFOutline* Add(TWhere AWhere, std::u16string_view Title, TqzPDFDestination* ADestination,
                       TqzPDFAction* Action, const TqzBookmarkAttribute& OutLineAttribute);
    void Apply(TqzPDBookmark& AItem, std::u16string_view Title, TqzPDFDestination* ADestination,
               TqzPDFAction* Action, const TqzBookmarkAttribute& OutLineAttribute);
    // The engine page of ADestination's page number (nullptr outside the document).
    bool PlaceDestination(TqzPDFDestination& ADestination);
    // The number of the page the item leads to now, 0 for none.
    int32_t DestinationPage() const;

    TqzPDBookmark* FPDBookmark;  // not owned
    std::unique_ptr<TqzOutlineList> FBookmarkList;
    TqzPDFOutline* FParent;
    TqzCustomPDFDocument* FParentDoc;
    std::unique_ptr<TqzPDFDestination> FDestination;
    bool FDestinationMade = false;
    std::unique_ptr<TqzPDFAction> FOutlineAction;
    bool FActionMade = false;
    bool FTitleFound = false;
};
