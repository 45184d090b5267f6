// A page's own answers: boxes (own, inherited, written, bad), size,
// rotation summed with the display's, the slice boxes the devices get, and
// what reaches the device for pages with and without contents.

#include "../render/MiniPdf.h"
#include "PDAppearanceStream.h"
#include "PDArray.h"
#include "PDBaseExceptions.h"
#include "PDDeviceRGBColorSpace.h"
#include "PDDictResources.h"
#include "PDDictionary.h"
#include "PDDocument.h"
#include "PDForm.h"
#include "PDInteger.h"
#include "PDPage.h"
#include "PDRect.h"
#include "PDReal.h"
#include "PDState.h"
#include "PDXObject.h"
#include "PlatformStream.h"
#include "RecordingDevice.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace orivant::test;

namespace {

// One page per entry of APages under a node with /MediaBox [0 0 612 792]
// and /Rotate 180; every page draws a rectangle.
std::unique_ptr<TqzPDDocument> Doc(const std::vector<std::string>& APages) {
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (size_t i = 0; i < APages.size(); ++i) kids += std::to_string(4 + i) + " 0 R ";
    pdf.add("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(APages.size()) +
            " /MediaBox [0 0 612 792] /Rotate 180 >>");
    pdf.addStream("<<", "0 0 10 10 re f");
    for (const auto& p : APages) pdf.add("<< /Type /Page /Parent 2 0 R /Contents 3 0 R " + p + " >>");
    auto doc = std::make_unique<TqzPDDocument>();
    doc->LoadDocument(std::make_shared<TqzPlatformMemoryStream>(pdf.bytes()));
    return doc;
}

// A device that refuses every page.
class TRefusingDevice : public TqzRecordingDevice {
public:
    bool CheckPageSlice(TqzObject*, double, double, int32_t, bool, bool, double, double, double, double) override {
        return false;
    }
};

// The device's state at the start of the page: its page box and rotation.
class TStartDevice : public TqzRecordingDevice {
public:
    void StartPage(int32_t nPage, TqzPDState& State) override {
        TqzRecordingDevice::StartPage(nPage, State);
        Width = State.GetPageWidth();
        Height = State.GetPageHeight();
    }
    double Width = 0, Height = 0;
};

}  // namespace

TEST(PDPage, Boxes) {
    auto doc = Doc({"", "/MediaBox [0 792 612 0] /CropBox [10 10 300 400]", "/CropBox /Name", "/BleedBox [1 2 3 4]",
                    "/MediaBox 7"});
    TqzPDPage* inherited = doc->GetPage(1);
    ASSERT_NE(inherited->GetMediabox(), nullptr);
    EXPECT_TRUE(inherited->IsInheritedMediaBox());
    EXPECT_EQ(inherited->GetCropbox(), nullptr);
    EXPECT_EQ(inherited->GetPageSize().Width, 612);
    // Bleed and trim boxes are never inherited: -1 four times when missing.
    for (TqzPDRect* r : {inherited->GetBleedbox(), inherited->GetTrimBox()}) {
        EXPECT_EQ(r->GetLeft(), -1);
        EXPECT_EQ(r->GetTop(), -1);
        EXPECT_EQ(r->GetRight(), -1);
        EXPECT_EQ(r->GetBottom(), -1);
    }
    // Writing the media box gives the page its own, leaving the node alone.
    inherited->SetMediaBox(0, 0, 300, 400);
    EXPECT_FALSE(inherited->IsInheritedMediaBox());
    auto* array = static_cast<TqzPDArray*>(inherited->GetDict()->LookUp("MediaBox"));
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(static_cast<TqzPDReal*>(array->Get(3))->GetValue(), 400);
    EXPECT_EQ(doc->GetPage(4)->GetMediabox()->GetRight(), 612);
    // Setting it again writes through the same array.
    inherited->SetMediaBox(0, 0, 320, 400);
    EXPECT_EQ(static_cast<TqzPDReal*>(array->Get(2))->GetValue(), 320);

    TqzPDPage* upside = doc->GetPage(2);
    EXPECT_EQ(upside->GetPageSize().Width, 290);  // from the crop box
    EXPECT_EQ(upside->GetPageSize().Height, 390);
    upside->GetDict()->Remove("CropBox");
    upside->FreeResources();
    EXPECT_EQ(upside->GetPageSize().Width, 612);
    EXPECT_EQ(upside->GetPageSize().Height, 792);

    TqzPDPage* bad = doc->GetPage(3);
    EXPECT_THROW(bad->GetCropbox(), ExBadPage);
    TqzRecordingDevice device;
    EXPECT_THROW(doc->DisplayPage(device, 3, 72, 72, 0, true, true, false, false), ExBadPage);
    EXPECT_EQ(doc->GetPage(4)->GetBleedbox()->GetRight(), 3);
    EXPECT_THROW(doc->GetPage(5)->GetMediabox(), ExBadPage);
}

TEST(PDPage, RotationSums) {
    auto doc = Doc({"/Rotate 90", "/Rotate 450", "", "/Rotate -90", "/Rotate 45", "/Rotate 90.0"});
    const struct {
        int page;
        int displayRotate;
        int getRotate;
        bool turned;  // the frame is turned a quarter
    } cases[] = {
        {1, 270, 90, false},  // 90 + 270 wraps to 0
        {1, 0, 90, true},     {2, 0, 450, true},  // 450 is 90
        {3, 0, 180, false},   // inherited
        {4, 0, -90, true},    {5, 0, 45, false},  // not a quarter turn: upright
        {6, 0, 0, false},     // not an integer
    };
    for (const auto& c : cases) {
        TqzPDPage* page = doc->GetPage(c.page);
        EXPECT_EQ(page->GetRotate(), c.getRotate) << c.page;
        TStartDevice device;
        page->Display(device, 72, 72, c.displayRotate, true, true, false, false);
        ASSERT_EQ(device.Count("StartPage"), 1);
        EXPECT_EQ(std::lround(std::abs(device.Width)), c.turned ? 792 : 612) << c.page << " " << c.displayRotate;
    }
    TqzPDPage* page = doc->GetPage(3);
    // Written as the quarter turn it is, in 0..270.
    page->SetRotate(-450);
    EXPECT_EQ(page->GetRotate(), 270);
    page->SetRotate(720);
    EXPECT_EQ(page->GetRotate(), 0);
}

// The slice boxes of each rotation, upside down or not, for a page box of
// 0 0 612 792 and the slice of pixels (10, 20, 100, 50) at 144 dpi.
TEST(PDPage, SliceBoxes) {
    auto doc = Doc({""});
    TqzPDPage* page = doc->GetPage(1);
    const double x0 = 5, x1 = 55, y0 = 10, y1 = 35;
    const struct {
        int rotate;
        bool upside;
        std::array<double, 4> box;
    } cases[] = {
        {0, false, {x0, y0, x1, y1}},     {0, true, {x0, 792 - y1, x1, 792 - y0}},
        {90, false, {612 - y1, x0, 612 - y0, x1}}, {90, true, {y0, x0, y1, x1}},
        {180, false, {612 - x1, 792 - y1, 612 - x0, 792 - y0}}, {180, true, {612 - x1, y0, 612 - x0, y1}},
        {270, false, {y0, 792 - x1, y1, 792 - x0}}, {270, true, {612 - y1, 792 - x1, 612 - y0, 792 - x0}},
    };
    for (const auto& c : cases) {
        TqzPDRect box;
        bool crop = false;
        page->MakeBox(144, 144, c.rotate, true, c.upside, 10, 20, 100, 50, box, crop);
        EXPECT_EQ((std::array<double, 4>{box.GetLeft(), box.GetTop(), box.GetRight(), box.GetBottom()}), c.box)
            << c.rotate << (c.upside ? " upside down" : "");
    }
    // The whole page: the media box, or the crop box with Crop set; a page
    // without a crop box is cropped to its media box.
    TqzPDRect whole;
    bool crop = false;
    page->MakeBox(72, 72, 0, true, false, -1, -1, -1, -1, whole, crop);
    EXPECT_EQ(whole.GetRight(), 612);
    EXPECT_FALSE(crop);
    TqzPDRect cropped;
    page->MakeBox(72, 72, 0, false, false, -1, -1, -1, -1, cropped, crop);
    EXPECT_TRUE(crop);
    EXPECT_EQ((std::array<double, 4>{cropped.GetLeft(), cropped.GetTop(), cropped.GetRight(), cropped.GetBottom()}),
              (std::array<double, 4>{0, 0, 612, 792}));
}

// What reaches the device: nothing when it refuses the page or the page
// has no contents; one page start and end otherwise, with the page's number.
TEST(PDPage, DeviceRoad) {
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 100 100] >>");
    pdf.add("<< /Type /Page /Parent 2 0 R >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /Contents [5 0 R 6 0 R] >>");
    pdf.addStream("<<", "0 0 10 10 re");
    pdf.addStream("<<", "f");
    TqzPDDocument doc;
    doc.LoadDocument(std::make_shared<TqzPlatformMemoryStream>(pdf.bytes()));
    TqzRecordingDevice empty;
    doc.DisplayPage(empty, 1, 72, 72, 0, true, true, false, true);
    // Asked, then nothing more.
    EXPECT_EQ(empty.GetNames(), std::vector<std::string>{"CheckPageSlice"});
    TRefusingDevice refusing;
    doc.DisplayPage(refusing, 2, 72, 72, 0, true, true, false, true);
    EXPECT_EQ(refusing.Count("StartPage"), 0);
    TqzRecordingDevice device;
    doc.DisplayPages(device, 1, 2, 72, 72, 0, true, true, false, true);
    EXPECT_EQ(device.Count("StartPage"), 1);
    EXPECT_EQ(device.Count("Fill"), 1);  // the path carried from one stream to the next
    EXPECT_EQ(device.Count("EndPage"), 1);
    TqzRecordingDevice none;
    doc.DisplayPages(none, 2, 1, 72, 72, 0, true, true, false, true);  // last before first
    EXPECT_TRUE(none.GetCalls().empty());
}

// A page's content streams run as one: operands and a save carried from one
// stream into the next, each stream set up with the default matrix, after
// the clip to the crop box that comes first of all.
TEST(PDPage, ContentStreamsRunAsOne) {
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /CropBox [0 0 50 50] /Contents [4 0 R 5 0 R] >>");
    pdf.addStream("<<", "q 0 0 m 10 10");
    pdf.addStream("<<", "l S Q");
    TqzPDDocument doc;
    doc.LoadDocument(std::make_shared<TqzPlatformMemoryStream>(pdf.bytes()));
    TqzRecordingDevice device;
    doc.DisplayPage(device, 1, 72, 72, 0, false, true, false, false);
    const auto names = device.GetNames();
    ASSERT_GE(names.size(), 4u);
    EXPECT_EQ(names[0], "CheckPageSlice");
    EXPECT_EQ(names[1], "StartPage");
    EXPECT_EQ(names[2], "Clip");
    EXPECT_EQ(names.back(), "EndPage");
    EXPECT_EQ(device.Count("SetDefaultCTM"), 1) << "the streams are read as one content stream";
    EXPECT_EQ(device.Count("Stroke"), 1);
    EXPECT_EQ(device.Count("RestoreState"), 1);
}

// The appearance an annotation is drawn with: by the state given, else its
// /AS, else /Off; /N itself when it is one stream; nothing without /AP.
TEST(PDPage, AppearanceStream) {
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Annots [4 0 R 5 0 R 6 0 R] >>");
    pdf.add("<< /Type /Annot /Subtype /Widget /Rect [10 20 30 40] /AS /Yes /AP << /N << /Yes 7 0 R /Off 8 0 R >> >> >>");
    pdf.add("<< /Type /Annot /Subtype /Widget /Rect /Wrong /AP << /N 7 0 R >> >>");
    pdf.add("<< /Type /Annot /Subtype /Widget /Rect [0 0 5 5] >>");
    pdf.addStream("<< /Type /XObject /Subtype /Form /BBox [0 0 20 20]", "0 0 20 20 re f");
    pdf.addStream("<< /Type /XObject /Subtype /Form /BBox [0 0 20 20]", "0 0 20 20 re S");
    TqzPDDocument doc;
    doc.LoadDocument(std::make_shared<TqzPlatformMemoryStream>(pdf.bytes()));
    auto* annots = static_cast<TqzPDArray*>(doc.GetPage(1)->GetDict()->LookUp("Annots"));
    auto annot = [&](int i) { return static_cast<TqzPDDictionary*>(annots->Get(i)); };
    const struct {
        int Annot;
        const char* State;
        int Form;  // object number of the appearance; 0 for none
    } cases[] = {
        {0, "", 7}, {0, "Yes", 7}, {0, "Off", 8}, {0, "Maybe", 8}, {1, "", 7}, {1, "Off", 7}, {2, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Annot) + " " + c.State);
        TqzPDAppearanceStream appearance(&doc, annot(c.Annot), c.State);
        EXPECT_EQ(appearance.GetBaseObject(), annot(c.Annot));
        TqzPDXObject* form = appearance.FormXObject();
        EXPECT_EQ(appearance.FormXObject(), form);  // made once
        if (c.Form == 0) {
            EXPECT_EQ(form, nullptr);
            continue;
        }
        ASSERT_NE(form, nullptr);
        EXPECT_TRUE(form->IsForm());
        EXPECT_EQ(form->GetBaseObject()->GetObjNumber(), static_cast<uint32_t>(c.Form));
    }
    TqzPDAppearanceStream first(&doc, annot(0), "");
    ASSERT_NE(first.DestRect(), nullptr);
    EXPECT_EQ(first.DestRect(), first.DestRect());
    EXPECT_EQ(first.DestRect()->GetRight(), 30);
    EXPECT_EQ(first.DestRect()->GetBottom(), 40);
    TqzPDAppearanceStream second(&doc, annot(1), "");
    EXPECT_EQ(second.DestRect(), nullptr);
}

// An appearance stream that leaves /Subtype out is a form all the same,
// made under its appearance with no tag name: its own resources resolve,
// and a form without resources of its own resolves names in the drawer's
// (the page's). A stream of another /Subtype is no form.
TEST(PDPage, AppearanceWithoutSubtypeIsAForm) {
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Annots [4 0 R 5 0 R 6 0 R] "
            "/Resources << /ColorSpace << /P0 [/Indexed /DeviceRGB 0 <0080FF>] >> >> >>");
    pdf.add("<< /Type /Annot /Subtype /Widget /Rect [10 10 30 30] /AS /On /AP << /N << /On 7 0 R >> >> >>");
    pdf.add("<< /Type /Annot /Subtype /Square /Rect [40 10 60 30] /AP << /N 8 0 R >> >>");
    pdf.add("<< /Type /Annot /Subtype /Square /Rect [70 10 90 30] /AP << /N 9 0 R >> >>");
    pdf.addStream("<< /BBox [0 0 20 20] /Resources << /ColorSpace << /CS0 [/Indexed /DeviceRGB 0 <FF8000>] >> >>",
                  "/CS0 cs 0 sc 0 0 20 20 re f");
    pdf.addStream("<< /BBox [0 0 20 20]", "/P0 cs 0 sc 0 0 20 20 re f");
    pdf.addStream("<< /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "A");
    TqzPDDocument doc;
    doc.LoadDocument(std::make_shared<TqzPlatformMemoryStream>(pdf.bytes()));
    TqzPDPage* page = doc.GetPage(1);
    auto* annots = static_cast<TqzPDArray*>(page->GetDict()->LookUp("Annots"));
    auto annot = [&](int i) { return static_cast<TqzPDDictionary*>(annots->Get(i)); };

    TqzPDAppearanceStream own(&doc, annot(0), "", page->GetResource());
    auto* ownForm = dynamic_cast<TqzPDForm*>(own.FormXObject());
    ASSERT_NE(ownForm, nullptr) << "a state's stream without /Subtype";
    EXPECT_EQ(ownForm->SubType(), xtForm);
    EXPECT_EQ(ownForm->TagName(), "");
    EXPECT_EQ(ownForm->GetBaseObject()->GetObjNumber(), 7u);
    ASSERT_NE(ownForm->GetResources(), nullptr);
    EXPECT_NE(ownForm->GetResources()->LookUpColorSpace("CS0"), nullptr);

    TqzPDAppearanceStream inheriting(&doc, annot(1), "", page->GetResource());
    auto* inheritingForm = dynamic_cast<TqzPDForm*>(inheriting.FormXObject());
    ASSERT_NE(inheritingForm, nullptr) << "/N itself without /Subtype";
    ASSERT_NE(inheritingForm->GetResources(), nullptr);
    EXPECT_EQ(inheritingForm->GetResources()->LookUpColorSpace("P0"), page->GetResource()->LookUpColorSpace("P0"));
    EXPECT_NE(inheritingForm->GetResources()->LookUpColorSpace("P0"), nullptr);
    EXPECT_TRUE(inheritingForm->GetResources()->IsAppearanceStream());
    // Drawn by no one: no names beyond its own.
    TqzPDAppearanceStream alone(&doc, annot(1), "");
    ASSERT_NE(alone.FormXObject(), nullptr);
    EXPECT_EQ(static_cast<TqzPDForm*>(alone.FormXObject())->GetResources()->LookUpColorSpace("P0"), nullptr);

    TqzPDAppearanceStream image(&doc, annot(2), "", page->GetResource());
    ASSERT_NE(image.FormXObject(), nullptr);
    EXPECT_FALSE(image.FormXObject()->IsForm());
    EXPECT_EQ(image.FormXObject()->SubType(), xtImage);
}

// The write-back before a save brings the page's resources up to date:
// what was only added to their lists goes, own resources or inherited.
TEST(PDPage, UpdateRunsTheResourcesUpdate) {
    auto doc = Doc({"/Resources << /Font << >> >>"});
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources << /Font << >> >> >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>");
    TqzPDDocument inheriting;
    inheriting.LoadDocument(std::make_shared<TqzPlatformMemoryStream>(pdf.bytes()));
    for (TqzPDPage* page : {doc->GetPage(1), inheriting.GetPage(1)}) {
        auto* res = dynamic_cast<TqzPDDictResources*>(page->GetResource());
        ASSERT_NE(res, nullptr);
        res->AddColorSpace(std::make_unique<TqzPDDeviceRGBColorSpace>());
        EXPECT_EQ(res->GetColorSpaceCount(), 1);
        page->Update();
        EXPECT_EQ(res->GetColorSpaceCount(), 0);
    }
}
