#pragma once
// Small values the extended document component takes from its user: a
// custom XMP property, document- and page-level actions, and the choices
// of a signature field's text. Plain holders; the component does the work.

#include <cstdint>
#include <initializer_list>
#include <string>

class TqzPDFAction;

// Which XMP schema a custom property belongs to.
enum class TqzCustomInfoSchema : uint8_t {
    scAdobePDF, scBasic, scDublinCore, scJobTicket, scRightsManagement, scPagedText
};

// Same order and values as the engine's document triggers.
enum class TqzDocActionTriggers : uint8_t {
    aatBeforeDocClose, aatBeforeDocSave, aatAfterDocSave, aatBeforeDocPrint, aatAfterDocPrint, aatBeforeDocOpen
};
enum class TqzPageActionTriggers : uint8_t { aatBeforePageOpen, aatAfterPageClose };

enum class TqzDisplayTextOption : uint8_t { dtoReason, dtoName, dtoDate, dtoLabels, dtoLocation };
class TqzDisplayTextOptions {
public:
    TqzDisplayTextOptions() = default;
    TqzDisplayTextOptions(std::initializer_list<TqzDisplayTextOption> AItems) {
        for (auto o : AItems) FBits |= Bit(o);
    }
    bool Contains(TqzDisplayTextOption O) const { return FBits & Bit(O); }

private:
    static unsigned Bit(TqzDisplayTextOption O) { return 1u << static_cast<unsigned>(O); }
    unsigned FBits = 0;
};

class TqzCustomPDFInfo {
public:
    TqzCustomPDFInfo() = default;
    explicit TqzCustomPDFInfo(TqzCustomInfoSchema ASchema) : Schema(ASchema) {}

    TqzCustomInfoSchema Schema = TqzCustomInfoSchema::scAdobePDF;
    // Not used: each schema has its standard namespace.
    std::u16string URI;
    // An XML name (letters, digits, "_", "-", "."; no colon).
    std::u16string Name;
    std::u16string Value;
};

// The actions are the caller's: these only point at them.
class TqzPDFPageLevelAction {
public:
    virtual ~TqzPDFPageLevelAction() = default;
    TqzPDFAction* AdditionalAction = nullptr;
    TqzPageActionTriggers TriggerType = TqzPageActionTriggers::aatBeforePageOpen;
};

class TqzPDFDocumentLevelAction : public TqzPDFPageLevelAction {
public:
    // Becomes the document's open action.
    TqzPDFAction* OpenAction = nullptr;
    // The trigger of AdditionalAction (this one, not the page trigger).
    TqzDocActionTriggers TriggerType = TqzDocActionTriggers::aatBeforeDocClose;
};
