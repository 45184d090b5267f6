#pragma once
// One page: a view over a page dictionary that answers its boxes, rotation,
// size, resources and contents, draws the page onto an output device
// (with the annotation pass for form-field widgets), and writes itself back
// before saving. Cached objects are made on first use and dropped by
// FreeResources, so the page is rebuilt from its dictionary afterwards.

#include "PDDocumentServices.h"
#include "PDElement.h"
#include "PDRect.h"
#include "PDResourceNames.h"
#include "PDTypes.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class TqzPDAction;
class TqzPDAnnot;
class TqzPDContents;
class TqzPDDictResources;
class TqzPDDictionary;
class TqzPDDocument;
class TqzPDExportDevice;
class TqzPDFileAttachmentAnnot;
class TqzPDInheritedProperty;
struct TqzButtonCharacteristics;
class TqzPDInteger;
struct TqzDisplayInfo;

class TqzPDPage : public TqzPDElement, public TqzPDPageServices {
public:
    // ABaseObject: the page dictionary (owned by the base document).
    TqzPDPage(TqzPDDocument* AParentDoc, TqzPDElement* AParentElement, TqzPDDictionary* ABaseObject);
    ~TqzPDPage() override;

    TqzPDDictionary* GetDict() const;
    TqzPDDocument* GetDocument() const;

    // The page's own box, else the inherited one (flag set); nullptr when
    // none. A present entry that is not an array raises ExBadPage.
    TqzPDRect* GetMediabox();
    TqzPDRect* GetCropbox();
    // The own box, else a rectangle of -1 four times; no inheritance.
    TqzPDRect* GetBleedbox();
    TqzPDRect* GetTrimBox();
    void SetMediaBox(double ALeft, double ATop, double ARight, double ABottom);
    void SetCropBox(double ALeft, double ATop, double ARight, double ABottom);
    bool IsInheritedMediaBox() const { return FIsInheritedMediaBox; }
    bool IsInheritedCropBox() const { return FIsInheritedCropBox; }

    // /Rotate as written (an integer), else inherited, else 0.
    int32_t GetRotate();
    // The value modulo 360 into /Rotate.
    void SetRotate(int32_t Value);
    // From the crop box, else the media box; rotation not applied.
    TqzPageSize GetPageSize();
    double GetPageWidth() { return GetPageSize().Width; }
    double GetPageHeight() { return GetPageSize().Height; }
    int32_t GetDuration();
    void SetDuration(int32_t Value);

    // The own resources, else the inherited ones; nullptr when none.
    TqzPDResourceServices* GetResource() override;
    TqzPDDictionary* GetResourceDict();
    std::vector<TqzPDBaseObject*> GetContents() override;
    // The contents object over /Contents, kept; nullptr without /Contents.
    TqzPDContents* GetPDContents();

    void Display(TqzPDExportDevice& OutDev, double hDPI, double vDPI, int32_t Rotate, bool UseMediaBox, bool Crop,
                 bool Printing, bool RenderAnnots);
    void DisplaySlice(TqzPDExportDevice& OutDev, double hDPI, double vDPI, int32_t Rotate, bool UseMediaBox,
                      bool Crop, int32_t SliceX, int32_t SliceY, int32_t SliceW, int32_t SliceH, bool Printing,
                      bool RenderAnnots);
    // The rectangle of the page (PDF units) that the device shows.
    void MakeBox(double hDPI, double vDPI, int32_t Rotate, bool UseMediaBox, bool UpsideDown, int32_t SliceX,
                 int32_t SliceY, int32_t SliceW, int32_t SliceH, TqzPDRect& Box, bool& Crop);
    // The annotation pass: each annotation drawn from its normal
    // appearance stream, unless its flags hide it from this display (on
    // screen, Hidden and NoView; when printing, all without Print);
    // form-field widgets only with AWidgets. Pop-ups are never drawn.
    void RenderAnnots(TqzPDExportDevice& OutDev, double hDPI, double vDPI, bool AWidgets) override;

    // Marks the dictionary for writing and points /Parent at the root node.
    void Update() override;
    void FreeResources();
    // Writes the inherited media box, crop box, rotation and resources into
    // the page's own dictionary where it has none of its own.
    void PushInheritedAttributes();

    // Content editing used by the page tree: a new content stream holding
    // AData, first or last; existing stream objects appended.
    void AddContentStream(std::string_view AData, bool AtFirst);
    void AppendContentStreams(const std::vector<TqzPDBaseObject*>& AStreams);
    // A resource name of that kind not yet used by the page's resources.
    std::string GetResourceName(TqzResourceKind AKind);
    // Adds the entry under /Resources /AKind /AName unless one is there.
    void AddResource(std::string_view AKind, std::string_view AName, TqzPDObjectPtr AValue);
    // Copies another document's page into this document: the page
    // dictionary and every object it reaches (its /Parent aside) get new
    // numbers here; a copy without a media box gets the source's. Stream
    // data is shared with the source document, which must stay open.
    void Assign(TqzPDPage& ASource);

    // A new direct action dictionary for AAction; destinations are taken
    // from the top of this page.
    std::unique_ptr<TqzPDDictionary> MakeActionDict(TqzPDAction& AAction);

    int32_t GetPageNum() const { return FPageNum; }
    void SetPageNum(int32_t Value) { FPageNum = Value; }
    const std::shared_ptr<TqzPDInheritedProperty>& GetInheritedProp() const { return FInheritedProp; }
    void SetInheritedProp(std::shared_ptr<TqzPDInheritedProperty> Value);

    // The appearance state of the annotation with that object number from
    // the page's /Annots: its /V (or its parent's); empty without a form.
    std::string GetAnnotStateValue(uint32_t AObjNumber);

    // Annotations
    // The page's annotation objects in /Annots order, built on first call:
    // one per annotation dictionary (a dictionary listed twice counts once),
    // kinds without a class and entries that are not dictionaries left out.
    // nullptr when the page has no /Annots. The objects belong to the page.
    const std::vector<TqzPDAnnot*>* GetAnnots();
    // The file-attachment annotations among them, by zero-based index;
    // nullptr outside.
    int32_t GetAttachmentCount();
    TqzPDFileAttachmentAnnot* GetAttachment(int32_t Index);
    // Takes the annotation out of /Annots (its widget kids too, and it out
    // of a /Kids array listing it) and out of the list, with its pop-up;
    // /IRT and /Popup entries of the others that lead to it are dropped.
    // The object stays alive with the page. An index outside the list
    // raises std::out_of_range; an object the page does not list changes
    // nothing.
    void RemoveAnnot(int32_t AnnotIndex);
    void RemoveAnnot(TqzPDAnnot* AnnotObject);
    void AddAnnot(bool, TqzPDAnnot*) {}
    TqzPDAnnot* AddNewAnnot(bool, int, const TqzPDRect&) { return nullptr; }
    TqzPDAnnot* CreateAnnot(int, const TqzPDRect&) { return nullptr; }
    // Writes a new annotation (made with its kind's parameterless
    // constructor, coordinates from the top of the page) as a new
    // dictionary linked into /Annots, and lists a loaded object over it.
    // Kinds without a writer (sound, movie, screen, pop-up, widgets) are
    // ignored. The object passed stays the caller's. A file attachment
    // whose file cannot be read raises ExFileOpenError; vertex or quad text
    // that is not numbers raises EConvertError; neither leaves anything
    // in the document.
    void InsertAnnotation(TqzPDAnnot& Annot);
    // The /MK entries of a new push button or check box.
    static void AddButtonCharacteristics(const TqzButtonCharacteristics& Field, TqzPDDictionary& MK);

private:
    struct TAnnotList;
    struct TAnnotListDeleter {
        void operator()(TAnnotList* AList) const;
    };
    TAnnotList* AnnotList();
    std::unique_ptr<TAnnotList, TAnnotListDeleter> FAnnots;

private:
    TqzPDRect* OwnBox(std::unique_ptr<TqzPDRect>& AKept, const char* AKey, bool AMissingGivesEmpty);
    void SetBox(std::unique_ptr<TqzPDRect>& AKept, const char* AKey, double L, double T, double R, double B);
    void RenderAnnot(TqzPDExportDevice& OutDev, TqzDisplayInfo& ADisplay, TqzPDDictionary& AAnnot,
                     const std::string& AState, int ADepth);
    void DrawAppearance(TqzPDExportDevice& OutDev, const TqzDisplayInfo& ADisplay, TqzPDDictionary& AAnnot,
                        TqzPDBaseObject& AForm);
    // /Contents made an indirect array (so streams can be added).
    class TqzPDArray* ContentsArray();

    std::unique_ptr<TqzPDRect> FMediaBox, FCropBox;
    // Bleed and trim boxes, asked for rarely: kept together, made on demand.
    struct TRareBoxes {
        std::unique_ptr<TqzPDRect> Bleed, Trim;
    };
    std::unique_ptr<TRareBoxes> FRareBoxes;
    std::unique_ptr<TqzPDContents> FContents;
    std::unique_ptr<TqzPDDictResources> FResource;
    std::shared_ptr<TqzPDInheritedProperty> FInheritedProp;
    // What the display in progress draws with, for the annotation pass;
    // nullptr outside a display.
    TqzDisplayInfo* FDisplay = nullptr;
    int32_t FPageNum = 0;
    bool FIsInheritedCropBox = false;
    bool FIsInheritedMediaBox = false;

public:
    // Last, next to the flags above (a file has one page object per page).
    bool DoNotFreeContents = false;
};
