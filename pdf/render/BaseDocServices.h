#pragma once
// The document services over a base document alone, until the document
// model takes over: the page tree walked once (resources, boxes and rotation
// inherited from the page-tree nodes), each page's resources and contents,
// the object numbers, the CMap folder setting and the font map. Pages render
// through the interpreter onto any device.

#include "FontMap.h"
#include "PDDictResources.h"
#include "PDDocumentServices.h"

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TqzPDBaseDoc;
class TqzPDDictionary;
class TqzPDExportDevice;

using TqzPageBox = std::array<double, 4>;

class TqzBaseDocPage : public TqzPDPageServices {
public:
    TqzBaseDocPage(TqzPDDocumentServices* ADoc, int32_t ANumber, TqzPDDictionary* ADict, TqzPDDictionary* AResources,
                   std::optional<TqzPageBox> AMediaBox, std::optional<TqzPageBox> ACropBox, int32_t ARotate);

    TqzPDResourceServices* GetResource() override;
    std::vector<TqzPDBaseObject*> GetContents() override;
    // No annotation drawing over the base document alone.
    void RenderAnnots(TqzPDExportDevice&, double, double, bool) override {}

    // Renders the page: asks the device's CheckPageSlice, adds /Rotate to
    // ARotate, then StartPage, the crop-box clip, every content stream with
    // the state and pending operands carried on, the annotations and EndPage.
    // A page without contents gets no StartPage.
    void Render(TqzPDExportDevice& ADevice, double hDPI, double vDPI, int32_t ARotate);

    int32_t GetNumber() const { return FNumber; }
    TqzPDDictionary* GetDict() const { return FDict; }
    // The crop box when the page has one, else the media box, else nothing.
    std::optional<TqzPageBox> GetBox() const { return FCropBox ? FCropBox : FMediaBox; }
    const std::optional<TqzPageBox>& GetMediaBox() const { return FMediaBox; }
    const std::optional<TqzPageBox>& GetCropBox() const { return FCropBox; }
    // /Rotate as given (inherited), not normalised.
    int32_t GetRotate() const { return FRotate; }
    // ARotate plus /Rotate, within 0 .. 359.
    int32_t EffectiveRotation(int32_t ARotate) const;

private:
    TqzPDDocumentServices* FDoc;
    int32_t FNumber;
    TqzPDDictionary* FDict;
    TqzPDDictResources FResources;
    bool FHasResources;
    std::optional<TqzPageBox> FMediaBox;
    std::optional<TqzPageBox> FCropBox;
    int32_t FRotate;
};

class TqzBaseDocServices : public TqzPDDocumentServices {
public:
    // Page trees deeper than this are not followed further.
    static constexpr int kMaxTreeDepth = 256;

    // Over a loaded base document, which the services do not own.
    explicit TqzBaseDocServices(TqzPDBaseDoc& ABaseDoc);
    ~TqzBaseDocServices() override;
    // Loads a file; raises the base document's exceptions.
    static std::unique_ptr<TqzBaseDocServices> Open(const std::filesystem::path& AFileName,
                                                    std::string_view APassword = {});

    TqzPDBaseDoc* GetBaseDoc() override { return FBaseDoc; }
    TqzPDPageServices* GetPage(int32_t Index) override { return GetBaseDocPage(Index); }
    TqzBaseDocPage* GetBaseDocPage(int32_t Index);
    int32_t GetPageCount();
    int32_t GetLastObjectNumber() override;
    void SetLastObjectNumber(int32_t Value) override;
    std::u16string GetCMapPath() override { return FCMapPath; }
    void SetCMapPath(std::u16string Value) { FCMapPath = std::move(Value); }
    // The predefined CMap file for AName through the folder setting and the
    // fallback folders, or nothing.
    std::optional<std::filesystem::path> FindCMap(std::string_view AName);
    // Built once from fontconfig.
    const TqzFontMap& GetFontList();

private:
    void BuildPageList();

    std::unique_ptr<TqzPDBaseDoc> FOwnedDoc;
    TqzPDBaseDoc* FBaseDoc;
    std::vector<std::unique_ptr<TqzBaseDocPage>> FPages;
    bool FPagesBuilt = false;
    std::u16string FCMapPath;
    std::optional<TqzFontMap> FFontList;
};
