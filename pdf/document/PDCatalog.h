#pragma once
// The element over the document's root dictionary: the page tree, the page
// layout and page mode, the XMP metadata stream, the interactive form's
// dictionary and its XFA packets, and a new outline root. Each is made on
// first use and kept; Update writes the page tree back before saving.

#include "PDBaseObject.h"
#include "PDElement.h"
#include "PDTypes.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class TqzPDAction;
class TqzPDArray;
class TqzPDDestination;
struct TqzPDOutlineFlag;
class TqzPDBaseObject;
class TqzPDBookmark;
class TqzPDDictionary;
class TqzPDDocument;
class TqzPDFormField;
class TqzPDNamedDestinations;
class TqzPDPage;
class TqzPDPageTree;
class TqzPDViewerPref;

class TqzPDCatalog : public TqzPDElement {
public:
    TqzPDCatalog(TqzPDDocument* AParentDoc, TqzPDElement* AParentElement, TqzPDBaseObject* ABaseObject);
    ~TqzPDCatalog() override;

    TqzPDPageTree* GetPageTree();
    TqzPDPage* GetPage(int32_t PageNumber);

    // The kept value, else the name read from the root (lmNone / pmNone
    // for a missing or unknown name, read again next time).
    TqzPDLayoutMode GetPageLayout();
    void SetPageLayout(TqzPDLayoutMode Value);
    TqzPDPageMode GetPageMode();
    void SetPageMode(TqzPDPageMode Value);

    // The /Metadata stream's bytes, read once; nullptr without one.
    const std::string* GetMetadata();
    // A new metadata stream holding the text, referenced from the root.
    void SetXMPMetadata(std::string_view Metadata);

    // The root's /AcroForm value (nullptr when missing), looked up once.
    TqzPDBaseObject* GetAcroFormField();
    // The packets of an /XFA array as name and bytes, each on its own;
    // empty for a single-stream /XFA or none.
    std::vector<std::pair<std::string, std::string>> GetXFAPackets();
    void RemoveXFA();

    // A first outline item with the title (bold and italic as /F flags)
    // under a new outline root, unless the root already has /Outlines;
    // returns the first item of the outlines either way (nullptr without a
    // root dictionary).
    TqzPDDictionary* CreateOutlineRoot(std::string_view Title, bool Bold, bool Italic);

    // A first outline item under a new outline root, going to ADestination
    // (measured from the top of its page) when its fit type is set, else
    // running Action; bold and italic become /F. A document that has
    // /Outlines gets nothing new: its outline root is returned. The item
    // returned is the first child of the outline root, owned by the catalog;
    // nullptr without a root dictionary.
    TqzPDBookmark* CreateNewBookmark(std::string_view Title, TqzPDDestination& ADestination,
                                     const TqzPDOutlineFlag& AOutlineFlag);
    TqzPDBookmark* CreateNewBookmark(std::string_view Title, TqzPDAction* Action,
                                     const TqzPDOutlineFlag& AOutlineFlag);
    // The explicit destination array of ADestination: a reference to its
    // page (null for a page the document lacks), the fit name and the
    // fit's numbers, as reals, taken as they are.
    std::unique_ptr<TqzPDArray> MakeDestArray(TqzPDDestination& ADestination);

    // The outline root over /Outlines, made once; a missing /Outlines is
    // made as a new empty outline dictionary first.
    TqzPDBookmark* GetBookmarkRoot();
    // Over /ViewerPreferences, made once (an empty dictionary is added when
    // there is none).
    TqzPDViewerPref* GetViewerPref();
    // A new direct action dictionary for AAction, destinations converted
    // with the height of their own page.
    std::unique_ptr<TqzPDDictionary> MakeActionDict(TqzPDAction& AAction);
    // /OpenAction (atBeforeDocOpen, any kind) or the document's /AA entry
    // of the trigger (JavaScript only; other kinds raise ExBadAction).
    void AddAction(TqzPDAction& AAction, TqzDocActionTrigger ATriggerType);
    void RemoveAction(TqzDocActionTrigger ATriggerType);

    void Update() override;

    // Form fields
    // The fields of /AcroForm /Fields in walk order (a node with a field
    // type of its own, or a terminal node inheriting one), made on first
    // use; each named by its fully qualified name and given the font of its
    // /DA. The walk ends at cycles and below kMaxFieldDepth levels.
    const std::vector<TqzPDFormField*>& GetFormFields();
    // The field of a field dictionary, or of its /Parent; nullptr for none.
    TqzPDFormField* GetAcroFormField(TqzPDBaseObject* AFormFieldObj);
    // Whether the field list was made (a page registers its new fields in
    // it only then).
    bool HasFormFieldList() const { return FFormFields != nullptr; }
    // Lists a field a page wrote; the catalog owns it from then on.
    void AddFormObject(std::unique_ptr<TqzPDFormField> AField);
    // Takes the fields over the dictionary numbered AObjNumber off the list
    // (a page removed that field); they stay owned here, so a pointer
    // handed out earlier stays good.
    void RemoveFormObject(uint32_t AObjNumber);
    // Every field owned here (listed or taken off the list) lets go of
    // APage, a page going away: the page found for it, and the page as its
    // parent element (a page that listed its widget), which the catalog
    // takes over.
    void ForgetPage(const class TqzPDPage* APage);
    static constexpr int kMaxFieldDepth = 32;
    // The names of the /Names /Dests tree, read on the first look-up.
    TqzPDNamedDestinations& NamedDestinations();

private:
    struct TFormFields;
    struct TFormFieldsDeleter {
        void operator()(TFormFields* AFields) const;
    };
    std::unique_ptr<TFormFields, TFormFieldsDeleter> FFormFields;

    TqzPDDictionary* Root() const;
    // The outline root with one item (title, /F flags, ATargetKey
    // holding ATarget when given), unless the root has /Outlines; returns
    // the first item.
    TqzPDDictionary* NewOutlineRoot(TqzPDObjectPtr ATitle, int32_t AFlags, std::string_view ATargetKey,
                                    TqzPDObjectPtr ATarget);
    TqzPDBookmark* NewBookmark(std::string_view Title, TqzPDDestination* ADestination, TqzPDAction* Action,
                               const TqzPDOutlineFlag& AOutlineFlag);

    TqzPDDocument* FDoc;
    std::unique_ptr<TqzPDPageTree> FPageTree;
    std::unique_ptr<TqzPDBookmark> FBookmarkRoot;
    std::unique_ptr<TqzPDViewerPref> FViewerPref;
    std::unique_ptr<TqzPDNamedDestinations> FNamedDestinations;
    TqzPDLayoutMode FPageLayout = TqzPDLayoutMode::lmNone;
    TqzPDPageMode FPageMode = TqzPDPageMode::pmNone;
    std::unique_ptr<std::string> FMetadata;
    bool FMetadataRead = false;
    TqzPDBaseObject* FAcroFormFields = nullptr;
    bool FAcroFormRead = false;

    // FDF and XFA
public:
    // The XML form over the template and datasets packets of the /XFA
    // array, made on first use: each packet is read behind the XML
    // declaration of the preamble (its encoding). nullptr without
    // /AcroForm, for a single-stream /XFA, or when either packet is
    // missing. A packet that is not well-formed XML raises ExXMLError, at
    // every call.
    class TqzPDXFADocument* GetPDXFADoc();

private:
    // Writes a changed XML form back into /XFA (run by Update).
    void UpdatePDXFADoc();
    struct TXFADeleter {
        void operator()(TqzPDXFADocument* AXFA) const;
    };
    std::unique_ptr<TqzPDXFADocument, TXFADeleter> FPDXFADoc;
    bool FPDXFARead = false;
};
