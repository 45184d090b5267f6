// The content interpreter over content streams held in memory, watched
// through the recording device: operator look-up and operand checks,
// painting and clipping, colour and state operators, operands carried from
// one stream to the next, and a broken stream that does not stop the page.

#include "ObjectText.h"
#include "PDColorSpace.h"
#include "PDContentStream.h"
#include "PDDocumentServices.h"
#include "PDGState.h"
#include "RecordingDevice.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

using orivant::test::pdfObject;
using orivant::test::pdfStream;

namespace {

// Resources built from a dictionary written as PDF text.
class FakeResources : public TqzPDResourceServices {
public:
    explicit FakeResources(std::string_view dict) : FDict(pdfObject(dict)) {}
    TqzPDColorSpace* LookUpColorSpace(std::string_view Name) override {
        auto* spaces = static_cast<TqzPDDictionary*>(FDict.get())->LookUp("ColorSpace");
        if (!spaces || !spaces->IsDict()) return nullptr;
        auto& slot = FSpaces[std::string(Name)];
        if (!slot) slot = TqzPDColorSpace::MakeColorSpace(static_cast<TqzPDDictionary*>(spaces)->LookUp(Name), Name);
        return slot.get();
    }
    TqzPDGState* LookUpGState(std::string_view Name) override {
        auto* states = static_cast<TqzPDDictionary*>(FDict.get())->LookUp("ExtGState");
        if (!states || !states->IsDict()) return nullptr;
        auto* d = static_cast<TqzPDDictionary*>(states)->LookUp(Name);
        if (!d) return nullptr;
        auto& slot = FStates[std::string(Name)];
        if (!slot) slot = std::make_unique<TqzPDGState>(d, Name);
        return slot.get();
    }

private:
    TqzPDObjectPtr FDict;
    std::map<std::string, std::unique_ptr<TqzPDColorSpace>> FSpaces;
    std::map<std::string, std::unique_ptr<TqzPDGState>> FStates;
};

class FakePage : public TqzPDPageServices {
public:
    explicit FakePage(std::string_view resources) : FRes(resources) {}
    TqzPDResourceServices* GetResource() override { return &FRes; }
    std::vector<TqzPDBaseObject*> GetContents() override { return {}; }
    void RenderAnnots(TqzPDExportDevice&, double, double, bool) override {}

private:
    FakeResources FRes;
};

class FakeDoc : public TqzPDDocumentServices {
public:
    explicit FakeDoc(std::string_view resources = "<< >>") : FPage(resources) {}
    TqzPDBaseDoc* GetBaseDoc() override { return nullptr; }
    TqzPDPageServices* GetPage(int32_t Index) override { return Index == 1 ? &FPage : nullptr; }
    int32_t GetLastObjectNumber() override { return 0; }
    void SetLastObjectNumber(int32_t) override {}
    std::u16string GetCMapPath() override { return u""; }

private:
    FakePage FPage;
};

const std::vector<double> kBox{0, 0, 612, 792};

// Runs one content stream on page 1 and gives the device's calls after the
// opening SetDefaultCTM and UpdateAll.
struct Interp {
    TqzRecordingDevice dev;
    FakeDoc doc;
    std::unique_ptr<TqzPDStream> stream;
    std::unique_ptr<TqzPDContentStream> cs;

    explicit Interp(std::string_view content, std::string_view resources = "<< >>") : doc(resources) {
        stream = pdfStream("<< >>", content);
        cs = std::make_unique<TqzPDContentStream>(&doc, stream.get());
        cs->Display(dev, 72, 72, 1, 0, kBox);
    }
    int count(std::string_view name) const { return dev.Count(name); }
    TqzPDState& state() const { return *cs->GetCurrentState(); }
};

}  // namespace

TEST(PDContentStream, OperatorTableLookUp) {
    for (const char* op : {"'", "\"", "b", "B", "b*", "B*", "BDC", "BI", "BMC", "BT", "BX", "c", "cm", "cs", "CS", "d",
                           "d0", "d1", "Do", "DP", "EI", "EMC", "ET", "EX", "f", "F", "f*", "g", "G", "gs", "h", "i",
                           "ID", "j", "J", "k", "K", "l", "m", "M", "MP", "n", "q", "Q", "re", "rg", "RG", "ri", "s",
                           "S", "sc", "SC", "scn", "SCN", "sh", "T*", "Tc", "Td", "TD", "Tf", "Tj", "TJ", "TL", "Tm",
                           "Tr", "Ts", "Tw", "Tz", "v", "w", "W", "W*", "y"}) {
        const auto* row = TqzPDContentStream::FindOperator(op);
        ASSERT_TRUE(row) << op;
        EXPECT_EQ(row->Op, op);
    }
    for (const char* op : {"xyz", "", "BIx", "rG", "Bt", "f**"}) EXPECT_EQ(TqzPDContentStream::FindOperator(op), nullptr);
}

TEST(PDContentStream, OperandCountsAndKinds) {
    struct Case {
        const char* content;
        int32_t strokeR;  // red component of the stroke colour afterwards
    };
    const Case cases[] = {
        {"1 0 0 RG", 65536},
        {"1 0 RG", 0},                    // too few: nothing
        {"1 0 0 0 RG", 65536},            // too many: the first three
        {"1 /Zero 0 RG", 0},              // wrong kind: nothing
        {"1 0 0 xyz RG", 0},              // the unknown operator takes the operands with it
        {"0.5 0 0 RG", 32768},
        {"2 0 0 RG", 65536},              // the conversion clamps
    };
    for (const auto& c : cases) {
        Interp r(c.content);
        TqzRGB rgb;
        r.state().GetStrokeRGB(rgb);
        EXPECT_EQ(rgb.R, c.strokeR) << c.content;
    }
    Interp gray("0.5 g");
    TqzColor fill;
    gray.state().GetFillColor(fill);
    EXPECT_EQ(fill.Comps[0], 32768);

    // 40 numbers before re: the first four of the 32 kept.
    std::string many;
    for (int i = 1; i <= 40; ++i) many += std::to_string(i) + " ";
    Interp rect(many + "re f");
    const auto& calls = rect.dev.GetCalls();
    ASSERT_EQ(rect.count("Fill"), 1);
    (void)calls;
}

TEST(PDContentStream, PaintingAndClipping) {
    struct Case {
        const char* content;
        int fill, eofill, stroke, clip, eoclip;
    };
    const Case cases[] = {
        {"0 0 m 10 10 l S", 0, 0, 1, 0, 0},
        {"0 0 m 10 10 l S S", 0, 0, 1, 0, 0},           // the path is gone after the first
        {"0 0 10 10 re W n", 0, 0, 0, 1, 0},
        {"0 0 10 10 re W* n", 0, 0, 0, 0, 1},
        {"0 0 10 10 re W f", 1, 0, 0, 1, 0},
        {"0 0 10 10 re B", 1, 0, 1, 0, 0},
        {"0 0 10 10 re b*", 0, 1, 1, 0, 0},
        {"0 0 10 10 re B*", 0, 1, 1, 0, 0},
        {"0 0 10 10 re f*", 0, 1, 0, 0, 0},
        {"0 0 m 5 5 l 0 5 l b", 1, 0, 1, 0, 0},
        {"S f B n", 0, 0, 0, 0, 0},                      // nothing to paint
        {"W S 0 0 10 10 re n", 0, 0, 0, 1, 0},           // a clip waits through a painting without a point
        {"5 5 m S", 0, 0, 0, 0, 0},                      // a bare move is no subpath: nothing painted
        {"5 5 l 6 6 l S", 0, 0, 0, 0, 0},                // lines without a current point do nothing
        {"0 0 10 10 re q W n Q 0 0 5 5 re f", 1, 0, 0, 1, 0},
    };
    for (const auto& c : cases) {
        Interp r(c.content);
        EXPECT_EQ(r.count("Fill"), c.fill) << c.content;
        EXPECT_EQ(r.count("EvenOddFill"), c.eofill) << c.content;
        EXPECT_EQ(r.count("Stroke"), c.stroke) << c.content;
        EXPECT_EQ(r.count("Clip"), c.clip) << c.content;
        EXPECT_EQ(r.count("EvenOddClip"), c.eoclip) << c.content;
    }
}

TEST(PDContentStream, PathShapes) {
    // A rectangle of width 0 is 0.2 wide.
    Interp r("0 0 0 10 re");
    const auto* sp = r.state().GetPath().GetSubPath(0);
    ASSERT_TRUE(sp);
    EXPECT_DOUBLE_EQ(sp->X(1), 0.2);
    EXPECT_TRUE(sp->IsClosed());

    // A stroked circle built from four curves and closed: no closing stub.
    Interp circle("10 0 m 10 5.5 5.5 10 0 10 c -5.5 10 -10 5.5 -10 0 c -10 -5.5 -5.5 -10 0 -10 c "
               "5.5 -10 10 -5.5 10 0 c h");
    const auto* c = circle.state().GetPath().GetSubPath(0);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->GetNumPoints(), 4);  // four curves, no zero-length line
    EXPECT_TRUE(c->IsClosed());
    EXPECT_EQ(circle.state().GetCurX(), 10);
    EXPECT_EQ(circle.state().GetCurY(), 0);

    // v takes the current point as its first control point; after h that is the start.
    Interp v("0 0 m 10 0 l 10 10 l h 20 20 30 30 v");
    const auto* p = v.state().GetPath().GetSubPath(0);
    ASSERT_TRUE(p);
    const int n = p->GetPointCount();
    EXPECT_EQ(p->X(n - 3), 0);  // first control point: the subpath's start
    EXPECT_EQ(p->X(n - 1), 30);

    // y ends on its second control point.
    Interp y("0 0 m 1 1 2 2 y");
    const auto* q = y.state().GetPath().GetSubPath(0);
    EXPECT_EQ(q->X(2), 2);
    EXPECT_EQ(q->X(3), 2);
}

TEST(PDContentStream, StateOperators) {
    Interp r("2 0 0 2 10 20 cm 3 w 1 J 2 j 4 M 0.5 i [3 2] 1 d");
    const auto& s = r.state();
    EXPECT_EQ(s.GetCTM().GetM11(), 2);
    EXPECT_EQ(s.GetCTM().GetDx(), 10);
    EXPECT_EQ(s.GetLineWidth(), 3);
    EXPECT_EQ(s.GetLineCap(), 1);
    EXPECT_EQ(s.GetLineJoin(), 2);
    EXPECT_EQ(s.GetMiterLimit(), 4);
    EXPECT_EQ(s.GetFlatness(), 0.5);
    TqzDashArray dash;
    int32_t len = 0;
    double phase = 0;
    s.GetLineDash(dash, len, phase);
    EXPECT_EQ(len, 2);
    EXPECT_EQ(dash[0], 3.0f);
    EXPECT_EQ(dash[1], 2.0f);
    EXPECT_EQ(phase, 1);
    EXPECT_EQ(r.count("UpdateCTM"), 1);
    EXPECT_EQ(r.count("UpdateLineDash"), 2);  // once from UpdateAll, once from d

    // The j and J operands must be integers.
    Interp real("1.5 J");
    EXPECT_EQ(real.state().GetLineCap(), 0);

    // q/Q: the device hears both; a Q without q changes nothing, and the
    // device does not hear of it (its saves may belong to a run around).
    Interp q("q 1 0 0 rg Q Q");
    EXPECT_EQ(q.count("SaveState"), 1);
    EXPECT_EQ(q.count("RestoreState"), 1);
    TqzRGB rgb;
    q.state().GetFillRGB(rgb);
    EXPECT_EQ(rgb.R, 0);

    // Text positioning works on the line start.
    Interp t("BT 14 TL 10 20 Td 5 5 Td T* ET");
    EXPECT_EQ(t.state().GetLineX(), 15);
    EXPECT_EQ(t.state().GetLineY(), 11);
    Interp td("BT 0 -12 TD T* ET");
    EXPECT_EQ(td.state().GetLeading(), 12);
    EXPECT_EQ(td.state().GetLineY(), -24);
}

TEST(PDContentStream, ColourSpacesFromResources) {
    const char* res = "<< /ColorSpace << /CS0 [/Separation /Spot /DeviceRGB << /FunctionType 2 /Domain [0 1] /N 1 "
                      "/C0 [1 1 1] /C1 [0 0 1] >>] /CS1 [/Indexed /DeviceRGB 1 <FF000000FF00>] >> "
                      "/ExtGState << /GS0 << /CA 0.25 /ca 0.5 >> >> >>";
    Interp r("/CS0 cs 1 sc /CS1 CS 1 SC /GS0 gs", res);
    TqzRGB fill, stroke;
    r.state().GetFillRGB(fill);
    r.state().GetStrokeRGB(stroke);
    EXPECT_EQ(fill.R, 0);
    EXPECT_EQ(fill.B, 65536);
    EXPECT_EQ(stroke.G, 65536);
    EXPECT_EQ(r.state().GetStrokeOpacity(), 0.25);
    EXPECT_EQ(r.state().GetFillOpacity(), 0.5);
    EXPECT_FALSE(r.state().GetFillCSOwned());  // the resources keep it

    // cs sets the initial colour; SC with the wrong count does nothing.
    Interp init("/DeviceCMYK CS 1 0 SC", res);
    TqzColor c;
    init.state().GetStrokeColor(c);
    EXPECT_EQ(c.Comps[3], 65536);
    EXPECT_EQ(c.Comps[0], 0);

    // /Pattern cs sets no fill colour and sends no colour update; CS does.
    Interp pat("0.5 g /Pattern cs", res);
    pat.state().GetFillColor(c);
    EXPECT_EQ(c.Comps[0], 32768);
    EXPECT_EQ(pat.count("UpdateFillColor"), 2);  // UpdateAll and g
    Interp spat("/Pattern CS", res);
    EXPECT_EQ(spat.count("UpdateStrokeColor"), 2);
    // An unknown name changes nothing.
    Interp unknown("/Nope cs", res);
    EXPECT_EQ(unknown.count("UpdateFillColorSpace"), 1);
}

TEST(PDContentStream, InlineImagesAreSkipped) {
    // Image bytes that spell operators and "EI" inside a word do not draw.
    std::string content = "0 0 10 10 re f BI /W 4 /H 1 /BPC 8 /CS /G ID ";
    content += std::string("f S EIx\x00\xff", 8);
    content += "\nEI 0 0 5 5 re S";
    Interp r(content);
    EXPECT_EQ(r.count("Fill"), 1);
    EXPECT_EQ(r.count("Stroke"), 1);
    // An image without ID, or whose data never end, swallows the rest quietly.
    Interp noId("0 0 1 1 re f BI /W 1 /H 1");
    EXPECT_EQ(noId.count("Fill"), 1);
    Interp noEnd("BI /W 1 ID \x01\x02 0 0 1 1 re f");
    EXPECT_EQ(noEnd.count("Fill"), 0);
}

TEST(PDContentStream, WhiteSpaceAfterInlineImageEndOfAnyLength) {
    // However much white space follows EI, what comes after it is content;
    // pdftoppm draws the stroke for every run below.
    struct Case {
        const char* name;
        std::string white;
    };
    const std::vector<Case> cases{
        {"one space", " "},
        {"63 spaces", std::string(63, ' ')},
        {"64 spaces", std::string(64, ' ')},
        {"100 spaces", std::string(100, ' ')},
        {"mixed lines", std::string(3000, '\n') + std::string(3000, '\t') + "\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Interp r("BI /W 2 /H 1 /BPC 8 /CS /G /F /AHx ID 0000> EI" + c.white + "0 0 5 5 re S");
        EXPECT_EQ(r.count("Stroke"), 1);
    }
}

namespace {

// A device that fails on its first fill.
class FailingDevice : public TqzRecordingDevice {
public:
    void Fill(TqzPDState& State) override {
        TqzRecordingDevice::Fill(State);
        if (!failed_) {
            failed_ = true;
            throw std::runtime_error("device failure");
        }
    }

private:
    bool failed_ = false;
};

}  // namespace

TEST(PDContentStream, StreamsOfAPage) {
    FakeDoc doc;
    // Operands left at the end of one stream are used by the next.
    auto first = pdfStream("<< >>", "0 0 m 10 10");
    auto second = pdfStream("<< >>", "l S");
    TqzRecordingDevice dev;
    TqzPDContentStream a(&doc, first.get());
    a.Display(dev, 72, 72, 1, 0, kBox);
    EXPECT_EQ(a.GetNumArgs(), 2);
    TqzPDContentStream b(&doc, second.get());
    a.HandOverTo(b);
    b.SetState(a.TakeState());
    b.Display(dev, 72, 72, 1, 0, kBox);
    EXPECT_EQ(dev.Count("Stroke"), 1);

    // An exception in the first stream ends it; the second still draws.
    FailingDevice failing;
    auto broken = pdfStream("<< >>", "0 0 1 1 re f 0 0 2 2 re f");
    auto next = pdfStream("<< >>", "0 0 3 3 re f");
    TqzPDContentStream c(&doc, broken.get());
    c.Display(failing, 72, 72, 1, 0, kBox);
    EXPECT_EQ(failing.Count("Fill"), 1);
    TqzPDContentStream d(&doc, next.get());
    d.SetState(c.TakeState());
    d.Display(failing, 72, 72, 1, 0, kBox);
    EXPECT_EQ(failing.Count("Fill"), 2);

    // A page's streams run joined: a failure abandons the rest of the
    // stream it struck in, also when it is that stream's last operator and
    // the parser has read on into the next, whose operators all run.
    struct Joined {
        std::vector<std::string> parts;
        int fills;
    };
    for (const Joined& j : {Joined{{"0 0 1 1 re f 0 0 2 2 re f", "0 0 3 3 re f"}, 2},
                            Joined{{"0 0 1 1 re f", "0 0 3 3 re f", "0 0 4 4 re f"}, 3},
                            Joined{{"0 0 1 1 re", "f 0 0 2 2 re f", "0 0 3 3", "re f"}, 2}}) {
        std::vector<std::unique_ptr<TqzPDStream>> objects;
        std::vector<TqzPDBaseObject*> parts;
        for (const std::string& p : j.parts) {
            objects.push_back(pdfStream("<< >>", p));
            parts.push_back(objects.back().get());
        }
        FailingDevice joinedFailing;
        TqzPDContentStream run(&doc, parts);
        run.Display(joinedFailing, 72, 72, 1, 0, kBox);
        EXPECT_EQ(joinedFailing.Count("Fill"), j.fills) << j.parts.size() << " streams";
    }

    // Each run opens with the default matrix and the seventeen updates.
    ASSERT_GE(dev.GetCalls().size(), 19u);
    EXPECT_EQ(dev.GetCalls()[0].Name, "SetDefaultCTM");
    EXPECT_EQ(dev.GetCalls()[1].Name, "UpdateAll");
    EXPECT_EQ(dev.GetCalls()[2].Name, "UpdateLineDash");
    EXPECT_EQ(dev.GetCalls()[18].Name, "UpdateTransfer");

    // A content object that is not a stream draws nothing.
    auto dict = pdfObject("<< /Length 5 >>");
    TqzRecordingDevice quiet;
    TqzPDContentStream e(&doc, dict.get());
    e.Display(quiet, 72, 72, 1, 0, kBox);
    EXPECT_EQ(quiet.Count("Fill"), 0);
    EXPECT_EQ(quiet.Count("SetDefaultCTM"), 1);
}

TEST(PDContentStream, HostileNestingIsBounded) {
    std::string deep(100000, 'q');
    std::string spaced;
    for (char ch : deep) {
        spaced += ch;
        spaced += ' ';
    }
    Interp r(spaced + "0 0 1 1 re f" + std::string(200000, '[') + " f");
    EXPECT_EQ(r.count("Fill"), 1);
    EXPECT_LE(r.state().GetSaveDepth(), TqzPDState::kMaxSaveDepth);
}

// A q past the depth limit is refused: the device hears only the saves the
// state made, and the Q that matches a refused q leaves the outer levels
// alone (it must not undo a cm made at the deepest level that was saved).
TEST(PDContentStream, SavesPastTheDepthLimitStayPaired) {
    const int limit = TqzPDState::kMaxSaveDepth;
    auto repeat = [](const char* op, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += op;
        return s;
    };
    const Interp plain("");
    const double scale = plain.state().GetCTM().GetM11();

    Interp open(repeat("q ", limit + 100) + "2 0 0 2 0 0 cm " + repeat("Q ", 100));
    EXPECT_EQ(open.count("SaveState"), limit);
    EXPECT_EQ(open.count("RestoreState"), 0);
    EXPECT_EQ(open.state().GetSaveDepth(), limit);
    EXPECT_DOUBLE_EQ(open.state().GetCTM().GetM11(), 2 * scale);

    Interp closed(repeat("q ", limit + 100) + "2 0 0 2 0 0 cm " + repeat("Q ", limit + 100) + "0 0 1 1 re f");
    EXPECT_EQ(closed.count("SaveState"), limit);
    EXPECT_EQ(closed.count("RestoreState"), limit);
    EXPECT_EQ(closed.state().GetSaveDepth(), 0);
    EXPECT_DOUBLE_EQ(closed.state().GetCTM().GetM11(), scale);
    EXPECT_EQ(closed.count("Fill"), 1);
}
