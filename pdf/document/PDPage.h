#pragma once
// One page: a view over a page dictionary that answers its boxes, rotation,
// size, resources and contents, draws the page onto an output device
// (with the annotation pass for form-field widgets), and writes itself back
// before saving. Cached objects are made on first use and dropped by
// FreeResources, so the page is rebuilt from its dictionary afterwards.

#include "PDContentStream.h"
#include "PDContentTarget.h"
#include "PDDocumentServices.h"
#include "PDElement.h"
#include "PDPageDrawTypes.h"
#include "PDRect.h"
#include "PDResourceNames.h"
#include "PDTypes.h"

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class TqzFont;
class TqzPDAction;
class TqzPDAnnot;
class TqzPDContentStream;
class TqzPDContents;
class TqzPDDictResources;
class TqzPDDictionary;
class TqzPDDocument;
class TqzPDExportDevice;
class TqzPDFileAttachmentAnnot;
class TqzPDFormField;
class TqzPDInheritedProperty;
struct TqzButtonCharacteristics;
class TqzPDInteger;
struct TqzDisplayInfo;

class TqzPDPage : public TqzPDElement, public TqzPDPageServices, public TqzPDContentTarget {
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
    // A multiple of 90, taken modulo 360 (-90 is 270), into /Rotate; any
    // other turn raises ExBadNumber and writes nothing.
    void SetRotate(int32_t Value);
    // The part of the page readers show, as four numbers in the order of a
    // box's array: the crop box taken within the media box (no box reaches
    // past the media box; a crop box lying wholly within it is given as it
    // is written, one reaching out as the normalised overlap, one missing
    // it as the media box), else the media box, else the crop box alone;
    // nothing without either.
    std::optional<std::array<double, 4>> GetShownBox();
    // Any box of the page as readers take it: within the media box (the
    // box as written where it lies within, the normalised overlap where it
    // reaches out, the media box where the two do not meet).
    std::array<double, 4> WithinMediaBox(const TqzPDRect& ABox);
    // The size of the shown box (GetShownBox); rotation not applied.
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

    // Without RenderAnnots no widget is drawn (the caller shows fields its
    // own way) unless SignatureWidgets asks for those of signature fields,
    // which no live widget stands for.
    void Display(TqzPDExportDevice& OutDev, double hDPI, double vDPI, int32_t Rotate, bool UseMediaBox, bool Crop,
                 bool Printing, bool RenderAnnots, bool SignatureWidgets = false);
    void DisplaySlice(TqzPDExportDevice& OutDev, double hDPI, double vDPI, int32_t Rotate, bool UseMediaBox,
                      bool Crop, int32_t SliceX, int32_t SliceY, int32_t SliceW, int32_t SliceH, bool Printing,
                      bool RenderAnnots, bool SignatureWidgets = false);
    // The rectangle of the page (PDF units) that the device shows.
    void MakeBox(double hDPI, double vDPI, int32_t Rotate, bool UseMediaBox, bool UpsideDown, int32_t SliceX,
                 int32_t SliceY, int32_t SliceW, int32_t SliceH, TqzPDRect& Box, bool& Crop);
    // The annotation pass: each annotation drawn from its normal
    // appearance stream, unless its flags hide it from this display (on
    // screen, Hidden and NoView; when printing, all without Print);
    // form-field widgets only with AWidgets. Pop-ups are never drawn.
    void RenderAnnots(TqzPDExportDevice& OutDev, double hDPI, double vDPI, bool AWidgets) override;
    TqzPDDictionary* GetPageDict() override { return GetDict(); }

    // Marks the dictionary for writing and points /Parent at the root node.
    void Update() override;
    void FreeResources();
    // Whether the page holds its resources or contents built (by a render
    // or an edit) since they were last let go.
    bool HoldsBuiltParts() const { return FResource || FContents; }
    // Operations without behaviour.
    void GetDefaultCTM() {}
    void ProcessLinks() {}
    void ReplaceContents() {}
    void EnumColorSpaceResources() {}
    void EnumFontResources() {}
    void EnumProcSetResources() {}
    void EnumXObjectResources() {}
    // Writes the inherited media box, crop box, rotation and resources into
    // the page's own dictionary where it has none of its own.
    void PushInheritedAttributes();

    // Content editing used by the page tree: a new content stream holding
    // AData, first or last, or at position AtIndex of /Contents when that is
    // 0 or more (AtFirst then does not matter; past the end is last);
    // existing stream objects appended.
    void AddContentStream(std::string_view AData, bool AtFirst, int32_t AtIndex = -1);
    void AppendContentStreams(const std::vector<TqzPDBaseObject*>& AStreams);
    // The content stream AOld of the page (an object of /Contents) becomes
    // a new stream object holding AData, in the page's own new /Contents
    // array: other pages that share the old stream or array keep theirs.
    // False, and nothing changed, when AOld is not one of the page's.
    bool ReplaceContentStream(const TqzPDBaseObject& AOld, std::string_view AData);
    // A resource name of that kind not yet used by the page's resources.
    std::string GetResourceName(TqzResourceKind AKind);
    // Adds the entry under /Resources /AKind /AName unless one is there.
    void AddResource(std::string_view AKind, std::string_view AName, TqzPDObjectPtr AValue);
    // Copies another document's page into this document: the page
    // dictionary and every object it reaches (its /Parent aside) get new
    // numbers here; a copy without a media box gets the source's. The
    // source document may be freed afterwards: the copy's streams keep
    // the undecoded data they share with it.
    void Assign(TqzPDPage& ASource);

    // ---- Page editing -------------------------------------------------------
    // Enters a reference to the numbered object AResObject as a named
    // resource of that kind; a page without resources gets its own.
    void AddResource(TqzPDResourceType ResType, std::string_view ResName, const TqzPDBaseObject& AResObject);
    // Opens a new content layer under or over everything the page shows and
    // makes it the current one, where the drawing operations write. Both
    // the old content and the layer are wrapped in q/Q, so neither's state
    // reaches the other.
    void SetRenderMode(TRenderMode RenderMode);
    // A writer over a new numbered content stream holding AText and CR LF.
    std::unique_ptr<TqzPDContentStream> NewContentStream(std::string_view AText);
    // The writer of the current layer; nullptr until SetRenderMode.
    TqzPDContentStream* GetCurrentCS() const { return FCurrentCS.get(); }
    // /AA /O (before open) or /C (after close).
    void AddAction(TqzPDAction& AAction, TqzPageActionTrigger ATriggerType);
    void RemoveAction(TqzPageActionTrigger ATriggerType);
    // The page's open (/AA /O) and close (/AA /C) actions as action
    // objects, in that order, made once; a trigger without an action (or
    // with one of a kind not made) is left out.
    struct TqzPageAction {
        TqzPageActionTrigger Trigger;
        std::unique_ptr<TqzPDAction> Action;
    };
    const std::vector<TqzPageAction>& GetActions();
    // The action of one trigger; nullptr when the page has none.
    TqzPDAction* GetAction(TqzPageActionTrigger ATriggerType);
    // 8-bit RGB samples, stored as they are, as the page's /Thumb image.
    void AddThumbnail(std::span<const uint8_t> AImage, int32_t AImageWidth, int32_t AImageHeight);
    void SetPageTransitionEffect(TqzPDTransitionEffect TransitionEffect, float Duration);
    static std::unique_ptr<TqzPDDictionary> MakeTransitionDict(TqzPDTransitionEffect TransitionEffect, float Duration);

    // What the content writer asks of its page.
    std::array<double, 4> GetWriteBox() override;
    int32_t GetWriteRotation() override;
    std::string NewResourceName(TqzPDResourceType AType) override;
    TqzPDBaseObject* AddNewObject(TqzPDObjectPtr AObject) override;
    void AddResourceRef(TqzPDResourceType AType, std::string_view AName, const TqzPDBaseObject& AObject) override;

    // ---- Drawing API ----------------------------------------------------------
    // Coordinates are points from the top-left corner of the page as shown.
    // The path and state operations forward to the current writer, which
    // must exist (SetRenderMode); the shape operations open an overlay
    // when there is none. Every operation leaves /Length of the current
    // stream equal to its data size.
    double ConvertYToPDF(double y);
    // A top-down rectangle (Top the upper edge's distance from the top) as
    // a PDF rectangle: a new value, the caller's rectangle is left alone.
    TqzPDRect ConvertRectToPDF(const TqzPDRect& ARect);
    void UpdateContentLength();
    void MoveTo(double AX, double AY, bool isNative = false);
    void LineTo(double AX, double AY, bool isNative = false);
    void CurveTo(double X1, double Y1, double X2, double Y2, double X3, double Y3, bool isNative = false);
    void Rectangle(double X1, double Y1, double X2, double Y2);
    void ClosePath();
    void StrokePath();
    void CloseAndStrokePath();
    void FillPath();
    void FillAndStrokePath();
    void CloseFillAndStrokePath();
    void EndPath();
    void SetPenColor(uint8_t AR, uint8_t AG, uint8_t AB);
    void SetBrushColor(uint8_t AR, uint8_t AG, uint8_t AB);
    void SetPenWidth(double AValue);
    void SetOpacity(int32_t AStrokeValue, int32_t AFillValue);
    void SetTextRenderMode(TTextRenderMode AValue);
    void SetEvenOddFillMode(bool AValue);
    void SetDashPattern(TqzPenStyle aPenStyle, TqzPenJoinStyle aPenJoinStyle, TqzPenCapStyle aPenCapStyle);
    void SetBrushStyle(const TqzBrush& aBrush);
    // Text at (AX, AY), the top-left of its first line: the fill colour
    // becomes the font's colour, and an overlay opens when the page has no
    // current stream. TextOut writes a simple font, UniCodeTextOut shapes
    // any Unicode text into composite fonts.
    void TextOut(std::u16string_view Text, const TqzFont& AFont, double AX, double AY, TqzWritingMode AWritingMode,
                 int32_t AAngle);
    // The same clipped to aClipRect (top-down; the caller's rectangle is
    // left alone). The fill colour is not set.
    void TextOut(std::u16string_view Text, const TqzFont& AFont, double AX, double AY, const TqzPDRect& aClipRect,
                 TqzWritingMode AWritingMode, int32_t AAngle);
    void UniCodeTextOut(std::u16string_view Text, const TqzFont& AFont, double AX, double AY,
                        TqzWritingMode AWritingMode, int32_t AAngle);
    // Sets the fill colour from the font's colour; writes no text.
    void TextOutU(std::u16string_view Text, const TqzFont& AFont, double AX, double AY, TqzWritingMode AWritingMode,
                  int32_t AAngle);
    // Text laid into a box: makes sure there is a current stream and keeps
    // its /Length; writes no text.
    void TextOut(std::u16string_view Text, const TqzPDRect& aClipRect, double AX, double AY, const TqzFont& AFont,
                 bool aJustify, bool aJustifyLastLine, double aPointOfRotationX, double aPointOfRotationY,
                 TqzWritingMode AWritingMode, TqzHAlignment aHAlign, TqzVAlignment aVAlign, int32_t AAngle);
    // A picture with its top-left corner at (AX, AY), AWidth x AHeight
    // points; needs a current stream (SetRenderMode).
    void InsertImage(double AX, double AY, std::span<const uint8_t> AStream, TqzOutFormat AImageFormat, bool AInLine,
                     double AWidth, double AHeight, int32_t AAngle, TqzImageOutFormat AOutFormat);

    void DrawLine(double aX1, double aY1, double aX2, double aY2, const TqzPen* APen, int32_t aOpacityStroke = 100,
                  int32_t aOpacityFill = 100);
    void DrawLine(double aX1, double aY1, double aX2, double aY2, double aPenWidth, uint32_t aPenColor,
                  int32_t aOpacityStroke = 100, int32_t aOpacityFill = 100);
    void DrawRectangle(double aX1, double aY1, double aX2, double aY2, const TqzPen* APen, const TqzBrush* aBrush,
                       int32_t aOpacityStroke = 100, int32_t aOpacityFill = 100);
    void DrawRectangle(double aX1, double aY1, double aX2, double aY2, double aPenWidth, uint32_t aPenColor,
                       uint32_t aBrushColor, int32_t aOpacityStroke = 100, int32_t aOpacityFill = 100);
    // X3, Y3: width and height of the corner ellipse.
    void DrawRoundRect(double X1, double Y1, double X2, double Y2, double X3, double Y3, const TqzPen* APen,
                       const TqzBrush* aBrush, int32_t aOpacityStroke = 100, int32_t aOpacityFill = 100);
    void DrawEllipse(double aCenterX, double aCenterY, double aMajorRadius, double aMinorRadius, double aPenWidth,
                     uint32_t aPenColor, uint32_t aBrushColor, int32_t aOpacityStroke = 100,
                     int32_t aOpacityFill = 100);
    void DrawEllipse(double aCenterX, double aCenterY, double aMajorRadius, double aMinorRadius, const TqzPen* APen,
                     const TqzBrush* aBrush, int32_t aOpacityStroke = 100, int32_t aOpacityFill = 100);
    // (X1, Y1)-(X2, Y2) bounds the ellipse; the arc runs counter-clockwise
    // from the direction of (X3, Y3) to that of (X4, Y4).
    void DrawArc(double X1, double Y1, double X2, double Y2, double X3, double Y3, double X4, double Y4,
                 const TqzPen* APen);
    void DrawChord(double X1, double Y1, double X2, double Y2, double X3, double Y3, double X4, double Y4,
                   const TqzPen* APen, const TqzBrush* aBrush, int32_t aOpacityStroke = 100,
                   int32_t aOpacityFill = 100);
    void DrawPie(double X1, double Y1, double X2, double Y2, double X3, double Y3, double X4, double Y4,
                 const TqzPen* APen, const TqzBrush* aBrush, int32_t aOpacityStroke = 100,
                 int32_t aOpacityFill = 100);
    // A regular polygon with its first vertex straight above the centre.
    void DrawPolygon(double aCenterX, double aCenterY, double aSideLength, int32_t aNumOfSides, double aPenWidth,
                     uint32_t aPenColor, uint32_t aFillColor, int32_t aOpacityStroke = 100,
                     int32_t aOpacityFill = 100);
    void DrawPolygon(std::span<const TPDPoint> aCoordinates, int32_t aNumOfSides, double aPenWidth,
                     uint32_t aPenColor, uint32_t aFillColor, int32_t aOpacityStroke = 100,
                     int32_t aOpacityFill = 100);
    void DrawPolygon(std::span<const TPDPoint> aCoordinates, int32_t aNumOfSides, const TqzPen* APen,
                     const TqzBrush* aBrush, int32_t aOpacityStroke = 100, int32_t aOpacityFill = 100);
    void DrawPolyline(const TqzPen* APen, const TqzBrush* aBrush, std::span<const TPDPoint> aPoints,
                      int32_t aOpacityStroke = 100, int32_t aOpacityFill = 100);
    void DrawPolyBezier(std::span<const TPDPoint> aPoints, const TqzPen* APen);
    void PolyDraw(const TqzPolyDrawItem& AObject);
    void DrawPolyPolygon(const TqzPolyPolygonItem& AObject);
    void DrawPolyPolyline(const TqzPolyShapeItem& AObject, bool IsClosed);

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
    // The page's /Annots made its own before anything is added to it or
    // taken from it: an array named by reference may be other pages' too,
    // so the page gets a direct copy of it first (something else standing
    // there is kept as the first element). Entries written directly in the
    // array are numbered first (see AnnotList), so both pages keep the
    // same annotations. nullptr without a page dictionary.
    class TqzPDArray* OwnAnnots();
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

    // Form fields
    // Writes a new field (made with its kind's parameterless constructor,
    // rectangle from the top of the page) into the document: the field and
    // widget dictionaries with their appearances, /Fields of the form (made
    // when missing) and the page's /Annots; then lists a loaded field over
    // it. The object passed stays the caller's.
    void AddFormField(TqzPDFormField& AFormField);
    // Fields among the page's annotations (a field with several widgets
    // counts once).
    int32_t GetFormFieldCount();
    // 1-based; nullptr outside.
    TqzPDFormField* GetFormField(int32_t Index);
    // The first field whose partial name (/T) is AFieldName.
    TqzPDFormField* GetFormField(std::string_view AFieldName);
    // Takes the field out of /Fields (at any depth), its widgets out of
    // /Annots and the list; nothing for an unknown field.
    void RemoveFormField(int32_t Index);
    void RemoveFormField(std::string_view AFieldName);
    // Takes this page's widgets of AField out of this page's own /Annots
    // (copied first when shared) and the list, and out of the field's /Kids
    // unless another page still lists them, when another page lists one of
    // its widgets (the field's own, when it is its own widget); true then.
    // False, and nothing done, when no other page lists any: the field goes
    // whole with RemoveFormField.
    bool RemoveFormFieldWidgets(TqzPDFormField* AField);

private:
    void RemoveFormField(TqzPDFormField* AField);
    // Drops the list's objects over the dictionary with that number.
    void ForgetAnnots(uint32_t AObjNumber);
    // Lists an object over the new annotation with that number, when the
    // list is loaded.
    void ListNewAnnot(uint32_t AObjNumber);
    // The last additional actions written held a calculation.
    bool FCOEntryRequired = false;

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
                        class TqzPDAppearanceStream& AAppearance);
    // /Contents made an indirect array of the page's own (so streams can be
    // added without changing pages that shared the old one).
    class TqzPDArray* ContentsArray();
    // The elements of /Contents (or its one stream) as new references.
    std::vector<TqzPDObjectPtr> ContentParts();
    // A new indirect array of AParts becomes the page's /Contents.
    class TqzPDArray* NewContentsArray(std::vector<TqzPDObjectPtr> AParts);
    // Number of the /Contents array this page made; 0 before it made one.
    uint32_t FOwnContents = 0;
    // A new numbered stream object of the document holding AData.
    TqzPDBaseObject* NewStreamObject(std::string_view AData);

    std::unique_ptr<TqzPDRect> FMediaBox, FCropBox;
    // Bleed and trim boxes, asked for rarely: kept together, made on demand.
    struct TRareBoxes {
        std::unique_ptr<TqzPDRect> Bleed, Trim;
    };
    std::unique_ptr<TRareBoxes> FRareBoxes;
    std::unique_ptr<TqzPDContents> FContents;
    std::unique_ptr<TqzPDContentStream> FCurrentCS;
    std::optional<std::vector<TqzPageAction>> FActions;  // made on first use
    // Drawing helpers (PDPageDraw.cpp).
    TqzPDContentStream& Writer();
    TqzPDContentStream& ShapeWriter();
    void PenSettings(const TqzPen* APen);
    void PolyPath(std::span<const TPDPoint> APoints, bool AClose);
    // Pen settings, fill colour, opacity and even-odd filling, in this order.
    void PenBrushState(const TqzPen* APen, const TqzBrush* aBrush, int32_t aOpacityStroke, int32_t aOpacityFill);
    void ArcShape(double X1, double Y1, double X2, double Y2, double X3, double Y3, double X4, double Y4,
                  const TqzPen* APen, const TqzBrush* aBrush, int32_t aOpacityStroke, int32_t aOpacityFill, bool APie);
    void ArcPath(double X1, double Y1, double X2, double Y2, double X3, double Y3, double X4, double Y4, bool APie);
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

    // What a TqzPDPageHandle watches: it goes with the page.
    std::shared_ptr<TqzPDPage* const> GetLife() const { return FLife; }

private:
    const std::shared_ptr<TqzPDPage* const> FLife = std::make_shared<TqzPDPage* const>(this);
};
