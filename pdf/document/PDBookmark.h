#pragma once
// The document outline: TqzPDBookmark wraps one outline dictionary (the
// catalog's /Outlines for the root, an item below it) and loads the tree
// lazily: a child or sibling is made the first time it is asked for and
// kept, in order, in its parent's child list (item i has index i and the
// level of its parent plus one).
//
// Files may link items into loops or let two items share a dictionary, so
// a dictionary is loaded at most once per tree and nesting stops at
// kMaxOutlineDepth: every walk ends.
//
// Editing writes the links (/First, /Last, /Prev, /Next, /Parent) straight
// into the dictionaries and keeps /Count right: an open item counts its
// visible descendants, a closed one the negative of those it would show,
// and the root the visible items of the whole outline.

#include "PDBaseObject.h"
#include "PDColorValue.h"
#include "PDElement.h"
#include "PDOwnedList.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

class TqzPDAction;
class TqzPDDestination;
class TqzPDDictionary;
class TqzPDDocument;
class TqzPDBookmark;

struct TqzPDOutlineFlag {
    bool Italic = false;
    bool Bold = false;
    bool Underline = false;
    bool StrikeOut = false;
};

enum class TqzOutlineTaversalType : uint8_t { ottDepthFirst, ottBreadthFirst };
enum class TqzOutlineTraversalDepth : uint8_t { otdSiblingsOnly, otdChildrenOnly, otdFullSubtree };

// An outline title: ASCII as it is, anything else as UTF-16.
TqzPDObjectPtr OutlineTitleString(std::u16string_view ATitle);

// The loaded children of an item, in order; it owns them.
class TqzBookmarkList : public TqzOwnedList<TqzPDBookmark> {};

class TqzPDBookmark : public TqzPDElement {
public:
    static constexpr int32_t kMaxOutlineDepth = 500;

    // An item with no dictionary, no links and no title.
    TqzPDBookmark();
    // Over an outline dictionary: level = the parent item's level + 1 (0
    // when the parent element is not an item), index 0.
    TqzPDBookmark(TqzPDDocument* AParentDoc, TqzPDBaseObject* ABaseObject, TqzPDElement* AParentElement);
    ~TqzPDBookmark() override;

    TqzPDBookmark* GetParent();
    TqzPDBookmark* GetFirstChild();
    TqzPDBookmark* GetLastChild();
    TqzPDBookmark* GetNext();
    TqzPDBookmark* GetPrev();
    bool HasChildren() { return GetFirstChild() != nullptr; }
    // Loads siblings up to AIndex; nullptr when the chain ends first.
    TqzPDBookmark* GetChild(int32_t AIndex);
    int32_t GetLevel() const { return FLevel; }
    int32_t GetIndent() const { return FLevel; }
    int32_t GetBookmarkIndex() const { return FIndex; }
    // /Count when present, else the kept value.
    int32_t GetCount();
    // Whether the item shows its children: /Count is not negative. Opening
    // or closing keeps the counts above right.
    bool GetIsOpen();
    void SetIsOpen(bool Value);

    // Read once: a string starting FE FF is UTF-16BE, any other is taken
    // a byte per character.
    const std::u16string& GetTitle();
    // ASCII titles are written as they are; any other as UTF-16 text.
    void SetTitle(std::u16string_view Value);
    TqzPDOutlineFlag GetFlags();
    void SetFlags(const TqzPDOutlineFlag& Value);
    // True with /C an array (its numbers become a DeviceRGB value); the
    // kept colour comes back either way.
    bool GetColor(TqzPDColorValue& Color);
    void SetColor(const TqzPDColorValue& Color);
    // Made on first use from /A; nullptr for kinds without a class.
    TqzPDAction* GetAction();
    // Made on first use from /Dest: an array, or a name or string looked up
    // among the named destinations (a name that names none is taken as a
    // fit type, without a page).
    TqzPDDestination* GetDestination();
    // Both take ownership and replace /A and /Dest: the action as a new
    // indirect action dictionary, the destination as an array of its
    // numbers as they stand.
    void SetAction(std::unique_ptr<TqzPDAction> AAction);
    void SetDestination(std::unique_ptr<TqzPDDestination> ADestination);
    // The same for an action or destination the caller keeps: /A or /Dest
    // is written from it and the next read takes the new entry.
    void SetAction(TqzPDAction& AAction);
    void SetDestination(TqzPDDestination& ADestination);
    // Removes /A (ExBadAction when it was not a dictionary).
    void RemoveAction();
    bool IsSame(TqzPDBookmark* ABookmark) const;
    TqzPDDocument* GetDocument() const;
    TqzPDDictionary* GetDict() const;

    // /Next and /Prev set to null where present (the neighbours keep theirs).
    void UnLink();
    // New items: a last child, a next or a previous sibling (the latter two
    // nullptr for the root). Title is UTF-8. A destination whose fit type is
    // set wins over an action; the destination is measured from the top of
    // its page and converted in a copy.
    TqzPDBookmark* AddNewChild(std::string_view Title, TqzPDDestination* ADestination,
                               const TqzPDOutlineFlag& AOutlineFlag);
    TqzPDBookmark* AddNewChild(std::string_view Title, TqzPDAction* Action, const TqzPDOutlineFlag& AOutlineFlag);
    TqzPDBookmark* AddNewNext(std::string_view Title, TqzPDDestination* ADestination,
                              const TqzPDOutlineFlag& AOutlineFlag);
    TqzPDBookmark* AddNewNext(std::string_view Title, TqzPDAction* Action, const TqzPDOutlineFlag& AOutlineFlag);
    TqzPDBookmark* AddNewPrev(std::string_view Title, TqzPDDestination* ADestination,
                              const TqzPDOutlineFlag& AOutlineFlag);
    TqzPDBookmark* AddNewPrev(std::string_view Title, TqzPDAction* Action, const TqzPDOutlineFlag& AOutlineFlag);
    TqzPDBookmark* AddNewSibling(std::string_view) { return nullptr; }
    void AddSubTree(TqzPDBookmark*, std::string_view) {}
    // Link an item that is in no outline now (taken out with a Delete, or
    // new) into this one by its dictionary; the child lists load it later.
    void AddChild(TqzPDBookmark* NewChild);
    void AddNext(TqzPDBookmark* NewNext);
    void AddPrev(TqzPDBookmark* NewPrev);
    // Unlink an item; its dictionary stays in the document. False when
    // there is no such item.
    bool DeleteChild(int32_t AIndex);
    bool DeleteNext();
    bool DeletePrev();

    // This item, else (by AMaxDepth) its children and following siblings,
    // whose title equals Name ignoring case; nullptr when none.
    TqzPDBookmark* GetByTitle(std::string_view Name, TqzOutlineTaversalType TraversalType,
                              TqzOutlineTraversalDepth MaxDepth);
    bool GetTitleFound() const { return FTitleFound; }

private:
    using TLoaded = std::unordered_set<const TqzPDBaseObject*>;

    TqzBookmarkList& Children();
    // A new item over the dictionary at AKey of this item's dictionary, or
    // nullptr when there is none, it is loaded already or too deep.
    std::unique_ptr<TqzPDBookmark> LoadLinked(std::string_view AKey, TqzPDBookmark* AParent, int32_t ALevel);
    void Forget();
    void Reindex(int32_t AFrom);
    TqzPDBookmark* AddNew(int AWhere, std::string_view Title, TqzPDDestination* ADestination, TqzPDAction* Action,
                          const TqzPDOutlineFlag& AOutlineFlag);
    void WriteAction(TqzPDAction* AAction);
    void WriteDestination(TqzPDDestination* ADestination);
    // Adds ADelta to the visible descendants under this item and passes it
    // up while the items are open.
    void AdjustCount(int32_t ADelta);
    // The items an item stands for in its parent's count: itself and, open,
    // its visible descendants.
    int32_t Weight();

    TqzPDBookmark* FParent = nullptr;
    std::unique_ptr<TqzPDAction> FAction;
    bool FActionRead = false;
    int32_t FCount = 0;
    TqzPDOutlineFlag FOutlineFlags;
    TqzPDColorValue FColor;
    std::u16string FTitle;
    std::unique_ptr<TqzPDDestination> FDestination;
    bool FDestinationRead = false;
    int32_t FLevel = 0;
    int32_t FIndex = 0;
    std::unique_ptr<TqzBookmarkList> FBookmarkList;
    bool FTitleFound = false;
    // The dictionaries loaded anywhere in this tree, shared by its items.
    std::shared_ptr<TLoaded> FLoaded;
};
