// The content writer on its own: what each operator line looks like, how
// page boxes and rotations move points, the order it refuses, numbers it
// cannot write, opacity states, dash texts and the text-line splitter. The
// grammar check itself is tested here too, on content with known faults.

#include "ContentGrammar.h"
#include "MemoryStream.h"
#include "PDContentStream.h"
#include "PDContentTarget.h"
#include "PDDictionary.h"
#include "PDReal.h"
#include "PDStream.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <map>

using namespace orivant::test;

namespace {

// A page as the writer sees it: a box, a rotation and a resource table.
class FakePage : public TqzPDContentTarget {
public:
    // Holds two corners, left, bottom, right and top, not an origin with a size. With {10, 20,
    // 600, 800} the page is 590 wide and 780 high.
    std::array<double, 4> Box{0, 0, 612, 792};
    int32_t Rotation = 0;
    // Owns each object the writer hands over. ExtGStates keeps plain pointers into it, which stay
    // good when the vector grows, since only the smart pointers move and not the objects.
    std::vector<TqzPDObjectPtr> Objects;
    std::map<std::string, TqzPDBaseObject*> ExtGStates;
    // Raised before use, so the first name is GS1. The opacity test relies on this numbering.
    int NameCounter = 0;

    std::array<double, 4> GetWriteBox() override { return Box; }
    int32_t GetWriteRotation() override { return Rotation; }
    std::string NewResourceName(TqzPDResourceType) override { return "GS" + std::to_string(++NameCounter); }
    TqzPDBaseObject* AddNewObject(TqzPDObjectPtr AObject) override {
        // The number is set while AObject still holds the object, because the move on the next
        // line empties it. Numbers run from 10: the first object gets 10, the second 11.
        AObject->SetObjNumber(static_cast<uint32_t>(Objects.size() + 10));
        Objects.push_back(std::move(AObject));
        return Objects.back().get();
    }
    void AddResourceRef(TqzPDResourceType AType, std::string_view AName, const TqzPDBaseObject& AObject) override {
        EXPECT_EQ(AType, TqzPDResourceType::resExtGState);
        // The const is cast away so that a test can later pass the entry to Alpha, which takes a
        // non-const pointer.
        ExtGStates[std::string(AName)] = const_cast<TqzPDBaseObject*>(&AObject);
    }
};

// A writer with its page and target stream. W is given the addresses of Page and Stream, so it has
// to stay declared after them: members are built in this order and destroyed in reverse.
struct Writer {
    FakePage Page;
    TqzPDStream Stream{MakeMemoryStream(), std::make_shared<TqzPDDictionary>()};
    TqzPDContentStream W{nullptr, &Page, &Stream};

    std::string Data() {
        std::string out;
        TqzStream* s = Stream.GetStream();
        // Reads from the start through to the end, which leaves the position behind the last byte.
        // Tests can therefore call this between two writes and go on writing.
        s->SetPosition(0, TSeekOrigin::soBeginning);
        // An int and not a char, so that a byte of 0xFF stays distinct from the negative value
        // that marks the end.
        int c;
        while ((c = s->GetChar()) >= 0) out += static_cast<char>(c);
        return out;
    }
};

// Reads one opacity from a graphics state. ADict must be a dictionary, as the cast is unchecked. A
// missing key or a value that is not a real gives -1, which no valid opacity from 0 to 1 can
// equal.
double Alpha(TqzPDBaseObject* ADict, std::string_view AKey) {
    auto* v = static_cast<TqzPDDictionary*>(ADict)->LookUp(AKey);
    return v && v->IsReal() ? static_cast<TqzPDReal*>(v)->GetValue() : -1;
}

}  // namespace

TEST(PDContentWrite, OperatorLinesEndInCrLfWithFixedNumbers) {
    Writer w;
    // Small enough that common number formatting would switch to an exponent, which PDF syntax
    // does not have.
    w.W.SetPenWidth(0.0000001);
    // Colour parts are divided by 255 and written with four decimals: 128 / 255 = 0.50196 becomes
    // 0.5020. Widths and coordinates instead drop their trailing zeros.
    w.W.SetPenColor(255, 0, 128);
    w.W.SetBrushColor(0, 51, 255);
    w.W.MoveTo(123456789.25, -0.5);
    w.W.CurveTo(1, 2, 3, 4, 5, 6);
    w.W.ClosePath();
    w.W.FillPath();
    w.W.SetTextRenderMode(TTextRenderMode::trmFillStroke);
    EXPECT_EQ(w.Data(),
              "0.0000001 w\r\n"
              "1.0000 0.0000 0.5020 RG\r\n"
              "0.0000 0.2000 1.0000 rg\r\n"
              "123456789.25 -0.5 m\r\n"
              "1 2 3 4 5 6 c\r\n"
              "h\r\n"
              "f\r\n"
              "2 Tr\r\n");
    EXPECT_TRUE(CheckContentGrammar(w.Data()).empty());
}

// The C locale of the process does not reach the numbers written.
TEST(PDContentWrite, NumbersIgnoreTheProcessLocale) {
    for (const char* name : {"de_DE.UTF-8", "fa_IR.UTF-8"}) {
        // Copied into a string, because the buffer setlocale returns may be overwritten by the
        // next call.
        const std::string before = std::setlocale(LC_ALL, nullptr);
        // A locale the machine does not have is passed over, so on such a machine that name checks
        // nothing.
        if (!std::setlocale(LC_ALL, name)) continue;
        Writer w;
        w.W.SetPenWidth(1234567.125);
        w.W.MoveTo(1.5, -2.25);
        w.W.EndPath();
        // Put back before the check, so that the comparison and later tests run under the earlier
        // locale.
        std::setlocale(LC_ALL, before.c_str());
        EXPECT_EQ(w.Data(), "1234567.125 w\r\n1.5 -2.25 m\r\nn\r\n") << name;
    }
}

TEST(PDContentWrite, PaintOperatorsFollowTheFillRule) {
    Writer w;
    // Each painting method with its operator under the nonzero rule, then under even-odd. Stroking
    // and ending a path fill nothing, so their two texts are equal.
    const std::pair<void (TqzPDContentStream::*)(), std::pair<const char*, const char*>> cases[] = {
        {&TqzPDContentStream::FillPath, {"f", "f*"}},
        {&TqzPDContentStream::FillAndStrokePath, {"B", "B*"}},
        {&TqzPDContentStream::CloseFillAndStrokePath, {"b", "b*"}},
        {&TqzPDContentStream::StrokePath, {"S", "S"}},
        {&TqzPDContentStream::CloseAndStrokePath, {"s", "s"}},
        {&TqzPDContentStream::EndPath, {"n", "n"}},
    };
    for (bool evenOdd : {false, true}) {
        w.W.SetEvenOddFillMode(evenOdd);
        for (const auto& [paint, ops] : cases) {
            // Painting ends the path, so each round needs a new one. All twelve rounds write to
            // the same stream, and the last operator in it is the one just painted.
            w.W.MoveTo(0, 0);
            (w.W.*paint)();
            EXPECT_EQ(ContentOperators(w.Data()).back(), evenOdd ? ops.second : ops.first);
        }
    }
    EXPECT_TRUE(CheckContentGrammar(w.Data()).empty());
}

// Points are given from the lower-left corner of the page as shown; the
// box origin and the rotation bring them to user space.
TEST(PDContentWrite, BoxOriginAndRotationMovePoints) {
    // Rectangle takes left, top, right, bottom. At 90 degrees a point (x, y) goes to (600 - y, 20
    // + x): (5, 7) gives 593 25 and the opposite corner (25, 17) gives 583 45. The rectangle is
    // written from its lowest corner, 583 25, and its 20 by 10 size becomes 10 by 20.
    struct Case {
        int32_t Rotation;
        const char* MoveTo;  // MoveTo(5, 7) on the box [10 20 600 800]
        const char* Rect;    // Rectangle(5, 17, 25, 7)
    } cases[] = {
        {0, "15 27 m", "15 27 20 10 re"},
        {90, "593 25 m", "583 25 10 20 re"},
        {180, "595 793 m", "575 783 20 10 re"},
        {270, "17 795 m", "17 775 10 20 re"},
    };
    for (const Case& c : cases) {
        Writer w;
        w.Page.Box = {10, 20, 600, 800};
        w.Page.Rotation = c.Rotation;
        w.W.MoveTo(5, 7);
        w.W.EndPath();
        w.W.Rectangle(5, 17, 25, 7);
        w.W.EndPath();
        EXPECT_EQ(w.Data(), std::string(c.MoveTo) + "\r\nn\r\n" + c.Rect + "\r\nn\r\n") << c.Rotation;
    }
}

TEST(PDContentWrite, NumbersThatCannotBeWrittenRaiseAndWriteNothing) {
    const double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(), 1e12, -2e9};
    for (double v : bad) {
        Writer w;
        EXPECT_THROW(w.W.MoveTo(v, 0), EPDContentValue) << v;
        EXPECT_THROW(w.W.SetPenWidth(v), EPDContentValue) << v;
        EXPECT_THROW(w.W.Rectangle(0, v, 1, 1), EPDContentValue) << v;
        // The angle has to be checked before the q is written; otherwise a save without its
        // restore would stay in the stream.
        EXPECT_THROW(w.W.SaveRotated(v, 0, 0), EPDContentValue) << v;
        EXPECT_EQ(w.Data(), "") << v;
        // A refused call leaves the writer's own state alone too: no path is open and no save is
        // counted.
        EXPECT_FALSE(w.W.InPath());
        EXPECT_EQ(w.W.GetSaveDepth(), 0);
    }
    // The largest magnitude still written, in full.
    Writer w;
    w.W.MoveTo(-1e9, 1e9);
    EXPECT_EQ(w.Data(), "-1000000000 1000000000 m\r\n");
}

TEST(PDContentWrite, StateOperatorsInsideAPathAreRefused) {
    Writer w;
    w.W.MoveTo(0, 0);
    w.W.LineTo(10, 10);
    const std::string before = w.Data();
    EXPECT_THROW(w.W.SetPenWidth(2), EPDContentOrder);
    EXPECT_THROW(w.W.SetPenColor(1, 2, 3), EPDContentOrder);
    EXPECT_THROW(w.W.SetBrushColor(1, 2, 3), EPDContentOrder);
    EXPECT_THROW(w.W.SetOpacity(50, 50), EPDContentOrder);
    EXPECT_THROW(w.W.Save(), EPDContentOrder);
    // Only remembers the style, so it is allowed inside a path. The operator is written by
    // SetDashPattern, which is refused.
    w.W.SetPenStyle(TqzPenStyle::psDash);
    EXPECT_THROW(w.W.SetDashPattern(), EPDContentOrder);
    EXPECT_EQ(w.Data(), before);
    // The refused SetOpacity must not leave an unused graphics state object on the page.
    EXPECT_TRUE(w.Page.Objects.empty());
    // Ends the path, so that the refusal of Restore below comes from the missing save and not from
    // an open path.
    w.W.StrokePath();
    // A Q needs its q.
    EXPECT_THROW(w.W.Restore(), EPDContentOrder);
    w.W.Save();
    w.W.Restore();
    EXPECT_TRUE(CheckContentGrammar(w.Data()).empty());
}

// The None values for join and cap write no operator, and neither psClear nor psInsideFrame writes
// a dash. A solid pen does write its empty array, which resets an earlier dash.
TEST(PDContentWrite, DashJoinAndCapTexts) {
    struct Case {
        TqzPenStyle Style;
        TqzPenJoinStyle Join;
        TqzPenCapStyle Cap;
        const char* Text;
    } cases[] = {
        {TqzPenStyle::psSolid, TqzPenJoinStyle::pjsNone, TqzPenCapStyle::pcsNone, "[]0 d "},
        {TqzPenStyle::psDash, TqzPenJoinStyle::pjsRound, TqzPenCapStyle::pcsFlat, "[16 8]0 d 1 j 0 J "},
        {TqzPenStyle::psDot, TqzPenJoinStyle::pjsBevel, TqzPenCapStyle::pcsRound, "[3 4]0 d 2 j 1 J "},
        {TqzPenStyle::psDashDot, TqzPenJoinStyle::pjsMiter, TqzPenCapStyle::pcsSquare, "[8 4 2 4]0 d 0 j 2 J "},
        {TqzPenStyle::psDashDotDot, TqzPenJoinStyle::pjsNone, TqzPenCapStyle::pcsNone, "[8 4 2 4 2 8]0 d "},
        {TqzPenStyle::psClear, TqzPenJoinStyle::pjsNone, TqzPenCapStyle::pcsNone, ""},
        {TqzPenStyle::psInsideFrame, TqzPenJoinStyle::pjsRound, TqzPenCapStyle::pcsNone, "1 j "},
    };
    for (const Case& c : cases) {
        Writer w;
        w.W.SetPenStyle(c.Style);
        w.W.SetPenJoinStyle(c.Join);
        w.W.SetPenCapStyle(c.Cap);
        w.W.SetDashPattern();
        // The text ends in a space and not a line break, so the second row followed by MoveTo
        // reads "[16 8]0 d 1 j 0 J 1 1 m".
        EXPECT_EQ(w.Data(), c.Text);
        // The next operator follows on the same line and still parses.
        w.W.MoveTo(1, 1);
        w.W.StrokePath();
        EXPECT_TRUE(CheckContentGrammar(w.Data()).empty()) << c.Text;
    }
}

TEST(PDContentWrite, OpacitySharesAStateUntilTheValuesChange) {
    Writer w;
    // The first percentage is for stroking (CA), the second for filling (ca). The repeated call
    // writes its gs line again but adds no second state to the page.
    w.W.SetOpacity(100, 50);
    w.W.SetOpacity(100, 50);
    ASSERT_EQ(w.Page.ExtGStates.size(), 1u);
    TqzPDBaseObject* first = w.Page.ExtGStates["GS1"];
    EXPECT_EQ(Alpha(first, "ca"), 0.5);
    EXPECT_EQ(Alpha(first, "CA"), 1.0);
    w.W.SetOpacity(50, 100);
    ASSERT_EQ(w.Page.ExtGStates.size(), 2u);
    EXPECT_EQ(Alpha(w.Page.ExtGStates["GS2"], "ca"), 1.0);
    EXPECT_EQ(Alpha(w.Page.ExtGStates["GS2"], "CA"), 0.5);
    // Percentages beyond 0..100 are taken as the nearer end.
    w.W.SetOpacity(250, -30);
    EXPECT_EQ(Alpha(w.Page.ExtGStates["GS3"], "CA"), 1.0);
    EXPECT_EQ(Alpha(w.Page.ExtGStates["GS3"], "ca"), 0.0);
    EXPECT_EQ(w.Data(), "/GS1 gs\r\n/GS1 gs\r\n/GS2 gs\r\n/GS3 gs\r\n");
}

TEST(PDContentWrite, RotatedSaveIsClosedByItsRestore) {
    Writer w;
    w.Page.Box = {10, 20, 600, 800};
    // The centre (100, 50) moves by the box origin to (110, 70). The matrix shifts by 110 + 70 =
    // 180 and 70 - 110 = -40, which maps (110, 70) onto itself.
    w.W.SaveRotated(90, 100, 50);
    // Points inside the rotated save are moved by the box origin only. The turn is left to the cm
    // operator, which takes the line's end (120, 70) to (110, 80).
    w.W.MoveTo(100, 50);
    w.W.LineTo(110, 50);
    w.W.StrokePath();
    w.W.Restore();
    // A quarter turn about (110, 70) in user space: exact numbers.
    EXPECT_EQ(w.Data(), "q\r\n0 1 -1 0 180 -40 cm\r\n110 70 m\r\n120 70 l\r\nS\r\nQ\r\n");
    EXPECT_TRUE(CheckContentGrammar(w.Data()).empty());
}

// CR, LF and CR LF each end one line, and a break at the end leaves an empty last line, while
// empty text gives no line at all. Parentheses and backslashes get a backslash, a tab becomes
// eight spaces, and backspace and form feed are dropped.
TEST(PDContentWrite, SplitTextLinesEscapesAndSplits) {
    struct Case {
        std::u16string Text;
        std::vector<std::u16string> Lines;
    } cases[] = {
        {u"a(b)\r\nc", {u"a\\(b\\)", u"c"}},
        {u"x\n", {u"x", u""}},
        {u"\t", {u"        "}},
        {u"a\\b", {u"a\\\\b"}},
        {u"a\rb\r", {u"a", u"b", u""}},
        {u"\b\fz", {u"z"}},
        {u"", {}},
        {u"\u0645\u0631\u062D\u0628\u0627", {u"\u0645\u0631\u062D\u0628\u0627"}},
    };
    for (const Case& c : cases) {
        // Starts at a value no case expects, so a count left unset shows up.
        int32_t count = -1;
        std::u16string escaped;
        std::vector<std::u16string> lines;
        TqzPDContentStream::SplitTextLines(c.Text, count, escaped, lines);
        EXPECT_EQ(lines, c.Lines);
        EXPECT_EQ(count, static_cast<int32_t>(c.Lines.size()));
        std::u16string joined;
        for (const auto& l : c.Lines) joined += l;
        // The escaped text is all lines joined without their breaks: the first case gives a\(b\)c.
        EXPECT_EQ(escaped, joined);
    }
}

TEST(PDContentWrite, TextDecorationIsOneStrokedLine) {
    Writer w;
    w.Page.Box = {10, 20, 600, 800};
    // The colour has red in its low byte, so 0x0000FF is written as 1 0 0. The line starts at 100
    // + 10 = 110 and runs 50 to the right, to 160.
    w.W.DrawTextDecoration(0x0000FF, 50, 2, -3, 100, 200);
    EXPECT_EQ(w.Data(), "1.0000 0.0000 0.0000 RG\r\n1 w\r\n110 219 m\r\n160 219 l\r\nS\r\n");
}

TEST(ContentGrammar, FindsTheFaultsPeersAccept) {
    struct Case {
        // A C string, so a zero byte would cut the content short. The inline image therefore uses
        // the bytes 1 and 2, exactly the two that a 2 by 1 gray image of 8 bits needs.
        const char* Content;
        bool Good;
    } cases[] = {
        {"q 1 0 0 1 5 5 cm 0 0 m 10 10 l S Q", true},
        {"[]0 d 1 j 0 J 2 w 0 0 10 10 re B*", true},
        {"0 0 m 10 10 l 0 0 1 RG S", false},            // colour inside the path
        {"0 0 m 2 w 10 10 l S", false},                 // width inside the path
        {"0 0 m 10 10 l /GS1 gs f", false},             // opacity inside the path
        {"0 0 10 10 re W n 0 0 m 1 1 l S", true},
        {"0 0 10 10 re W 0 0 m n", false},              // path after the clip
        {"10 10 l S", false},                           // no current point
        {"S", false},                                   // painting without a path
        {"0 0 m 10 10 l", false},                       // left open
        {"q q Q", false},                               // unbalanced
        {"Q", false},
        {"BT /F1 12 Tf 10 10 Td (a\\)b) Tj ET", true},
        {"BT [(a) -20 (b)] TJ ET", true},
        {"(a) Tj", false},                              // text outside BT
        {"BT q ET Q", false},                           // q inside a text object
        {"BT 0 0 m ET", false},                         // path inside a text object
        {"1 2 m", false},                                // open path
        {"1 m", false},                                 // arity
        {"1 2 3 rg 4", false},                          // operand left
        {"(x) 2 m n", false},                           // kind
        {"/Cs1 cs 0.5 0.2 sc /P1 scn", true},
        {"BI /W 2 /H 1 /BPC 8 /CS /G ID \x01\x02 EI", true},
        {"foo", false},                                 // unknown operator
        {"1 2 m n %comment\r\n", true},
    };
    for (const Case& c : cases) {
        const auto faults = CheckContentGrammar(c.Content);
        // Only whether there is a fault is compared, not which one. The first fault's text goes
        // into the failure message.
        EXPECT_EQ(faults.empty(), c.Good) << c.Content << (faults.empty() ? "" : " -> " + faults.front());
    }
    EXPECT_EQ(ContentOperators("q 1 w 0 0 m 1 1 l S Q"), (std::vector<std::string>{"q", "w", "m", "l", "S", "Q"}));
}
