// Every setter of an element already in the file (annotations of each kind,
// fields of each kind, actions, outline items, document information, viewer
// preferences, the page): the getter answers the value set, and so does a
// reload of the document saved in full and saved incrementally.

#include "../core/PDFBuilder.h"
#include "AnnotFixtures.h"
#include "DocumentFixtures.h"
#include "FormFixtures.h"
#include "PDBookmark.h"
#include "PDCaretAnnot.h"
#include "PDCheckBoxField.h"
#include "PDCircleAnnot.h"
#include "PDComboBoxField.h"
#include "PDDocInfo.h"
#include "PDFileAttachmentAnnot.h"
#include "PDFileSpec.h"
#include "PDFreeTextAnnot.h"
#include "PDDestination.h"
#include "PDGoToAction.h"
#include "PDGoToEmbeddedAction.h"
#include "PDGoToRemoteAction.h"
#include "PDHighlightAnnot.h"
#include "PDJavaScriptAction.h"
#include "PDLaunchAction.h"
#include "PDLineAnnot.h"
#include "PDLinkAnnot.h"
#include "PDListBoxField.h"
#include "PDPolyLineAnnot.h"
#include "PDPolygonAnnot.h"
#include "PDPopUpAnnot.h"
#include "PDNumberCheck.h"
#include "PDPushButtonField.h"
#include "PDRadioButtonField.h"
#include "PDSignatureField.h"
#include "PDSquareAnnot.h"
#include "PDSquigglyAnnot.h"
#include "PDStrikeOutAnnot.h"
#include "PDSubmitFormAction.h"
#include "PDTextAnnot.h"
#include "PDTextField.h"
#include "PDURIAction.h"
#include "PDUnderlineAnnot.h"
#include "PDValues.h"
#include "PDViewerPref.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace orivant::test;

namespace {

// A page 800 high listing one annotation of each kind, links carrying each
// kind of action, and widgets of each kind of field; an outline item, the
// document information and viewer preferences.
std::string LoadedElementsPdf() {
    // Object numbers and /Annots positions differ, and the cases address annotations by position.
    // Objects 5 to 19 are at 0 to 14, the widgets 20, 21, 22 and 24 to 28 at 15 to 22, and the
    // links 30 to 36 at 23 to 29. Inserting an annotation anywhere but at the end shifts the
    // indexes used in Cases.
    pdf::PdfBuilder b;
    std::string annots;
    for (int n = 5; n <= 19; ++n) annots += std::to_string(n) + " 0 R ";
    // Object 23 is left out because it is the radio field itself, which has no rectangle; its two
    // buttons, 27 and 28, are the widgets on the page.
    for (int n : {20, 21, 22, 24, 25, 26, 27, 28}) annots += std::to_string(n) + " 0 R ";
    for (int n = 30; n <= 36; ++n) annots += std::to_string(n) + " 0 R ";
    // Most entries the setters write are absent here or hold another value. HideToolbar is the
    // only viewer preference present, so the other viewer preference setters have to add their
    // key, while this one has to replace a value.
    b.objects[1] = "<< /Type /Catalog /Pages 2 0 R /Outlines 40 0 R /ViewerPreferences << /HideToolbar false >>"
                   " /AcroForm << /Fields [20 0 R 21 0 R 22 0 R 23 0 R 24 0 R 25 0 R 26 0 R]"
                   " /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 99 0 R >> >> >> >>";
    b.objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    // The height of 800 enters the expected values of the line and vertex cases, where y is turned
    // over: 100 from the top is stored as 700.
    b.objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 800] /Annots [" + annots + "] >>";
    const std::string a = "/Type /Annot /Rect [10 10 60 40] /P 3 0 R ";
    b.objects[5] = "<< " + a + "/Subtype /Text /Contents (note) /Open false /Name /Comment >>";
    // This link, at position 1, serves two kinds of cases: those that change the link itself and
    // the one that changes the destination of its go-to action.
    b.objects[6] = "<< " + a + "/Subtype /Link /H /I /A << /S /GoTo /D [3 0 R /Fit] >> >>";
    b.objects[7] = "<< " + a + "/Subtype /FreeText /DA (/Helv 10 Tf 0 g) /Q 0 /Contents (free) >>";
    b.objects[8] = "<< " + a + "/Subtype /Line /L [10 10 50 40] /LE [/None /None] >>";
    b.objects[9] = "<< " + a + "/Subtype /Square /IC [1 1 1] >>";
    b.objects[10] = "<< " + a + "/Subtype /Circle >>";
    // Three points, six numbers. The vertex cases replace them with four points here and with two
    // on the polyline, so the array has to grow in one case and shrink in the other.
    b.objects[11] = "<< " + a + "/Subtype /Polygon /Vertices [10 10 50 10 30 40] >>";
    b.objects[12] = "<< " + a + "/Subtype /PolyLine /Vertices [10 10 50 10 30 40] >>";
    const std::string quads = "/QuadPoints [10 40 60 40 10 10 60 10] ";
    b.objects[13] = "<< " + a + "/Subtype /Highlight " + quads + ">>";
    b.objects[14] = "<< " + a + "/Subtype /Underline " + quads + ">>";
    b.objects[15] = "<< " + a + "/Subtype /Squiggly " + quads + ">>";
    b.objects[16] = "<< " + a + "/Subtype /StrikeOut " + quads + ">>";
    b.objects[17] = "<< " + a + "/Subtype /Caret /Sy /None >>";
    b.objects[18] = "<< " + a + "/Subtype /Popup /Open false /Parent 5 0 R >>";
    b.objects[19] = "<< " + a + "/Subtype /FileAttachment /Name /PushPin /C [1 0 0] /T (me)"
                    " /FS << /Type /Filespec /F (a.txt) >> >>";
    // The widgets share this start. Those of text, check, push, combo, list and sig are merged
    // with their field in one dictionary, while the radio buttons are separate children of object
    // 23.
    const std::string w = "/Type /Annot /Subtype /Widget /Rect [10 100 90 120] /P 3 0 R /F 4 ";
    b.objects[20] = "<< " + w + "/FT /Tx /T (text) /V (v) /DA (/Helv 10 Tf 0 g) /MK << >> >>";
    // The on-state of a check box is whatever key other than Off its normal appearance has, here
    // Yes, so checking the box has to find that name rather than assume one.
    b.objects[21] = "<< " + w + "/FT /Btn /T (check) /V /Off /AS /Off /MK << /CA (4) >>"
                    " /AP << /N << /Yes 50 0 R /Off 51 0 R >> >> >>";
    b.objects[22] = "<< " + w + "/FT /Btn /Ff 65536 /T (push) /MK << /CA (Go) >> >>";
    // The group's buttons have different on-states, a and b, so the value of the group tells which
    // one is selected. Push button, radio group and check box are all /Btn and are told apart by
    // /Ff.
    b.objects[23] = "<< /FT /Btn /Ff 49152 /T (radio) /V /Off /Kids [27 0 R 28 0 R] >>";
    b.objects[24] = "<< " + w + "/FT /Ch /Ff 131072 /T (combo) /Opt [(a) (b) (c)] /V (a) /DA (/Helv 10 Tf 0 g) >>";
    b.objects[25] = "<< " + w + "/FT /Ch /T (list) /Opt [(a) (b) (c)] /DA (/Helv 10 Tf 0 g) >>";
    b.objects[26] = "<< " + w + "/FT /Sig /T (sig) >>";
    b.objects[27] = "<< " + w + "/Parent 23 0 R /AS /Off /MK << /CA (l) >> /AP << /N << /a 50 0 R /Off 51 0 R >> >> >>";
    b.objects[28] = "<< " + w + "/Parent 23 0 R /AS /Off /MK << /CA (l) >> /AP << /N << /b 50 0 R /Off 51 0 R >> >> >>";
    // Links 30 to 36 carry one kind of action each, written directly in the link. They take
    // positions 23 to 29, in the order of these lines.
    const std::string l = "/Type /Annot /Subtype /Link /Rect [100 10 150 40] /P 3 0 R ";
    b.objects[30] = "<< " + l + "/A << /S /GoToR /F (other.pdf) /D [0 /Fit] >> >>";
    b.objects[31] = "<< " + l + "/A << /S /GoToE /F (other.pdf) /T << /R /C /N (inner.pdf) >> >> >>";
    b.objects[32] = "<< " + l + "/A << /S /Launch /F (app) /Win << /F (app.exe) /P (x) /D (dir) /O (open) >> >> >>";
    b.objects[33] = "<< " + l + "/A << /S /URI /URI (http://a.example/) >> >>";
    b.objects[34] = "<< " + l + "/A << /S /JavaScript /JS (app.alert\\(1\\);) >> >>";
    b.objects[35] = "<< " + l + "/A << /S /SubmitForm /F (http://s.example/) /Flags 0 >> >>";
    b.objects[36] = "<< " + l + "/A << /S /ResetForm >> >>";
    b.objects[40] = "<< /Type /Outlines /First 41 0 R /Last 41 0 R /Count 1 >>";
    b.objects[41] = "<< /Title (One) /Parent 40 0 R /Dest [3 0 R /Fit] >>";
    b.objects[42] = "<< /Title (t) /Author (a) >>";
    // Both appearance streams are empty forms as large as the button widgets, 80 by 20. They only
    // have to exist, so that the on and off states have something to refer to.
    for (int n : {50, 51})
        b.objects[n] = "<< /Type /XObject /Subtype /Form /BBox [0 0 80 20] /Length 0 >>\nstream\n\nendstream";
    b.objects[99] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
    // The document information hangs on the trailer and not on the catalog, so object 42 would be
    // unreachable without this entry.
    b.trailerExtra = "/Info 42 0 R";
    return b.build();
}

// The annotation at /Annots index AIndex of page 1, as its class.
template <class T>
T* Annot(TqzPDDocument& ADoc, size_t AIndex) {
    // An index past the end and an annotation of another class both give nullptr, which SET
    // reports as a failure and GET as "missing". Asking for a base class such as TqzPDAnnot works
    // for the derived kinds, and the cases for shared properties depend on that.
    const auto* list = ADoc.GetPage(1)->GetAnnots();
    if (!list || AIndex >= list->size()) return nullptr;
    return dynamic_cast<T*>((*list)[AIndex]);
}

// Looks the field up anew on each call, so a case finds it in whichever document it is given, and
// a renamed field is found under its new name. A field of another class gives nullptr.
template <class T>
T* Field(TqzPDDocument& ADoc, const std::string& AName) {
    return dynamic_cast<T*>(FieldsByName(ADoc)[AName]);
}

// The action of the link at /Annots index AIndex.
template <class T>
T* LinkAction(TqzPDDocument& ADoc, size_t AIndex) {
    // Goes through the link each time, so it sees the action the link has now. It gives nullptr
    // when there is no link at that index or when the action is of another class.
    auto* link = Annot<TqzPDLinkAnnot>(ADoc, AIndex);
    return link ? dynamic_cast<T*>(link->GetAction()) : nullptr;
}

// %g prints up to six significant digits and drops trailing zeros, so 3.0 becomes 3 and 0.25 stays
// 0.25. Small rounding errors from writing and parsing a number therefore do not upset the
// comparison.
std::string Num(double AValue) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", AValue);
    return buf;
}

// Only the first three of the four components are printed, which is enough because the colours in
// these cases are RGB.
std::string Rgb(const TqzPDColorValue& AColor) {
    return Num(AColor.Value[0]) + " " + Num(AColor.Value[1]) + " " + Num(AColor.Value[2]);
}

// The order is left, top, right, bottom, the same order in which the cases pass the numbers to the
// rectangle.
std::string RectText(const TqzPDRect& ARect) {
    return Num(ARect.GetLeft()) + " " + Num(ARect.GetTop()) + " " + Num(ARect.GetRight()) + " " +
           Num(ARect.GetBottom());
}

TqzPDColorValue Color(double R, double G, double B) {
    TqzPDColorValue c;
    c.ColorSpace = TqzPDColorSpaceType::csDeviceRGB;
    c.Value = {R, G, B, 0};
    return c;
}

// One setter: what it sets, how its getter reads, and what it must read.
// A getter answers "missing" when the element is not found.
struct SetterCase {
    // The name appears in failure messages, and AllSettersTogetherGiveFilesQpdfReads also compares
    // it with two literal names to leave those cases out. Renaming one of them here without
    // changing it there brings the case back into that run.
    std::string name;
    // Receives the document and finds its element in it, holding no pointer of its own, because
    // the same case is applied to several documents loaded one after another.
    std::function<void(TqzPDDocument&)> set;
    // Runs on the changed document and again on the reloaded one, so it too must look its element
    // up from the document it is given.
    std::function<std::string(TqzPDDocument&)> get;
    std::string want;
};

// FIND and EXPR are pasted into the lambda, where they can use d for the document and e for the
// element found. The capture is by value, since loop variables such as i and n are gone by the
// time the case runs.
#define GET(TYPE, FIND, EXPR)                                    \
    [=](TqzPDDocument& d) -> std::string {                       \
        TYPE* e = FIND;                                          \
        if (!e) return "missing";                                \
        return EXPR;                                             \
    }
// A failed ASSERT returns from the enclosing function, which has to return void, so here it leaves
// just this lambda and the test goes on. A comma in STMT has to be inside parentheses, or the
// preprocessor takes it for the start of another argument.
#define SET(TYPE, FIND, STMT)                                    \
    [=](TqzPDDocument& d) {                                      \
        TYPE* e = FIND;                                          \
        ASSERT_NE(e, nullptr);                                   \
        STMT;                                                    \
    }

// Gives booleans as words, so that a case can compare them as text like the other values.
std::string B(bool AValue) { return AValue ? "true" : "false"; }
// Prints the number of an enumerator, so the expected texts in Cases fix those numbers: reordering
// an enumeration makes its case fail even if the setter still works.
template <class E>
std::string I(E AValue) {
    return std::to_string(static_cast<int>(AValue));
}

// The same setter applied to the annotation of each index.
template <class T>
void ForAnnots(std::vector<SetterCase>& AOut, const std::string& AName, std::initializer_list<size_t> AIndexes,
               std::function<void(T&)> ASet, std::function<std::string(T&)> AGet, const std::string& AWant) {
    // Adds one case per index. ASet and AGet are parameters of this function, and the macros copy
    // them into each lambda, so the cases remain usable after it returns.
    for (size_t i : AIndexes)
        AOut.push_back({AName + " on annotation " + std::to_string(i), SET(T, Annot<T>(d, i), ASet(*e)),
                        GET(T, Annot<T>(d, i), AGet(*e)), AWant});
}

// Builds the list anew on each call. The order counts where the whole list is applied to one
// document: a later case then works on what the earlier ones left, and the last value written to
// an entry wins.
std::vector<SetterCase> Cases() {
    std::vector<SetterCase> c;
    // ---- the annotation base, on every kind (the widget of a field too)
    const std::initializer_list<size_t> all = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    using A = TqzPDAnnot;
    ForAnnots<A>(c, "Opacity", all, [](A& a) { a.SetOpacity(0.25); }, [](A& a) { return Num(a.GetOpacity()); },
                 "0.25");
    ForAnnots<A>(c, "Contents", all, [](A& a) { a.SetContents("changed"); }, [](A& a) { return a.GetContents(); },
                 "changed");
    ForAnnots<A>(c, "Name", all, [](A& a) { a.SetName("nm-1"); }, [](A& a) { return a.GetName(); }, "nm-1");
    // Position 15 is missing because in a merged field and widget /T is the name of the field. The
    // attachment at 14 has an author case of its own below.
    ForAnnots<A>(c, "Title", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, [](A& a) { a.SetTitle("who"); },
                 [](A& a) { return a.GetTitle(); }, "who");
    ForAnnots<A>(c, "Color", all, [](A& a) { a.SetColor(Color(0, 0, 1)); }, [](A& a) { return Rgb(a.GetColor()); },
                 "0 0 1");
    // The two flags are separate bits of one number: 4 for print and 128 for locked, together 132.
    // SetFlags replaces the whole number, unlike SetFlag in the next case, which turns on a single
    // flag.
    ForAnnots<A>(c, "Flags", all, [](A& a) { a.SetFlags(PDAnnotFlagBit(afPrint) | PDAnnotFlagBit(afLocked)); },
                 [](A& a) { return std::to_string(a.GetFlags()); }, "132");
    ForAnnots<A>(c, "Flag", all, [](A& a) { a.SetFlag(afHidden, true); },
                 [](A& a) { return B(a.HasFlag(afHidden)); }, "true");
    ForAnnots<A>(c, "BorderStyle", all, [](A& a) { a.SetBorderStyle(TqzAnnotBorderStyle::absDashed); },
                 [](A& a) { return I(a.GetBorderStyle()); }, "1");
    ForAnnots<A>(c, "BorderWidth", all, [](A& a) { a.SetBorderWidth(3); },
                 [](A& a) { return Num(a.GetBorderWidth()); }, "3");
    // The rectangle reads back in the same numbers it was set with, without the turn of y seen in
    // the line cases below.
    ForAnnots<A>(c, "Rect", all, [](A& a) { a.SetRect(TqzPDRect(20, 700, 80, 760)); },
                 [](A& a) { return RectText(*a.GetRect()); }, "20 700 80 760");

    // ---- each kind's own
    c.push_back({"Text Open", SET(TqzPDTextAnnot, Annot<TqzPDTextAnnot>(d, 0), e->SetOpen(true)),
                 GET(TqzPDTextAnnot, Annot<TqzPDTextAnnot>(d, 0), B(e->GetOpen())), "true"});
    // State and state model are set in separate cases on separate documents, so each must survive
    // saving without the other.
    c.push_back({"Text State", SET(TqzPDTextAnnot, Annot<TqzPDTextAnnot>(d, 0), e->SetState("Accepted")),
                 GET(TqzPDTextAnnot, Annot<TqzPDTextAnnot>(d, 0), e->GetState()), "Accepted"});
    c.push_back({"Text StateModel", SET(TqzPDTextAnnot, Annot<TqzPDTextAnnot>(d, 0), e->SetStateModel("Review")),
                 GET(TqzPDTextAnnot, Annot<TqzPDTextAnnot>(d, 0), e->GetStateModel()), "Review"});
    // The link starts with /H /I, so the setter has to replace an existing name rather than add
    // one.
    c.push_back({"Link HighLightType",
                 SET(TqzPDLinkAnnot, Annot<TqzPDLinkAnnot>(d, 1), e->SetHighLightType(TqzLinkHighlightType::lhPush)),
                 GET(TqzPDLinkAnnot, Annot<TqzPDLinkAnnot>(d, 1), I(e->GetHighLightType())), "2"});
    // A lambda called on the spot lets several statements stand where the macro takes one. The new
    // action is moved into the link and belongs to it from then on. It replaces a go-to action,
    // and the getter tells a link that still has the old one by its class.
    c.push_back({"Link Action", SET(TqzPDLinkAnnot, Annot<TqzPDLinkAnnot>(d, 1), [&] {
                     auto uri = std::make_unique<TqzPDURIAction>();
                     uri->SetURI("http://c.example/");
                     e->SetAction(std::move(uri));
                 }()),
                 GET(TqzPDLinkAnnot, Annot<TqzPDLinkAnnot>(d, 1), [&]() -> std::string {
                     auto* uri = dynamic_cast<TqzPDURIAction*>(e->GetAction());
                     return uri ? uri->GetURI() : "no URI action";
                 }()),
                 "http://c.example/"});
    c.push_back({"FreeText Intent",
                 SET(TqzPDFreeTextAnnot, Annot<TqzPDFreeTextAnnot>(d, 2), e->SetIntent(TqzFreeTextIntent::ftTypeWriter)),
                 GET(TqzPDFreeTextAnnot, Annot<TqzPDFreeTextAnnot>(d, 2), I(e->GetIntent())), "1"});
    c.push_back({"FreeText TextAllign",
                 SET(TqzPDFreeTextAnnot, Annot<TqzPDFreeTextAnnot>(d, 2),
                     e->SetTextAllign(TqzFreeTextAllign::ftRightJustified)),
                 GET(TqzPDFreeTextAnnot, Annot<TqzPDFreeTextAnnot>(d, 2), I(e->GetTextAllign())), "2"});
    using L = TqzPDLineAnnot;
    // The line is at position 3. It has no /IC at first, so the setter has to add the entry, and
    // the colour must come back from a dictionary that did not have one before.
    c.push_back({"Line InteriorColor", SET(L, Annot<L>(d, 3), e->SetInteriorColor(Color(1, 0, 0))),
                 GET(L, Annot<L>(d, 3), Rgb(e->GetInteriorColor())), "1 0 0"});
    c.push_back({"Line LineBeginningStyle", SET(L, Annot<L>(d, 3), e->SetLineBeginningStyle(TqzLineStyle::laCircle)),
                 GET(L, Annot<L>(d, 3), I(e->GetLineBeginningStyle())), "1"});
    c.push_back({"Line LineEndingStyle", SET(L, Annot<L>(d, 3), e->SetLineEndingStyle(TqzLineStyle::laOpenArrow)),
                 GET(L, Annot<L>(d, 3), I(e->GetLineEndingStyle())), "3"});
    // The coordinates are given with y from the top and read as stored (from the bottom).
    c.push_back({"Line X1", SET(L, Annot<L>(d, 3), e->SetX1(15)), GET(L, Annot<L>(d, 3), Num(e->GetX1())), "15"});
    // The page is 800 high, so 100 from the top is stored as 800 - 100 = 700, and 200 in the Y2
    // case becomes 600. The x values are not changed. Each of the four setters must replace its
    // own number in /L and keep the array usable.
    c.push_back({"Line Y1", SET(L, Annot<L>(d, 3), e->SetY1(100)), GET(L, Annot<L>(d, 3), Num(e->GetY1())), "700"});
    c.push_back({"Line X2", SET(L, Annot<L>(d, 3), e->SetX2(55)), GET(L, Annot<L>(d, 3), Num(e->GetX2())), "55"});
    c.push_back({"Line Y2", SET(L, Annot<L>(d, 3), e->SetY2(200)), GET(L, Annot<L>(d, 3), Num(e->GetY2())), "600"});
    c.push_back({"Line LeaderLines", SET(L, Annot<L>(d, 3), e->SetLeaderLines(12)),
                 GET(L, Annot<L>(d, 3), Num(e->GetLeaderLines())), "12"});
    // Set on a line that has no interior colour here. When the whole list runs on one document,
    // the colour case has already given it one, so the setter then has to deal with an existing
    // entry.
    c.push_back({"Line TransparantInterior", SET(L, Annot<L>(d, 3), e->SetTransparantInterior(true)),
                 GET(L, Annot<L>(d, 3), B(e->GetTransparantInterior())), "true"});
    // Positions 4, 5 and 6 are the square, the circle and the polygon, reached through their
    // common class. The polyline at 7 is not in this loop and has its own cases below.
    for (size_t i : {4, 5, 6}) {
        using S = TqzPDShapeAnnot;
        const std::string k = " on annotation " + std::to_string(i);
        c.push_back({"Shape InteriorColor" + k, SET(S, Annot<S>(d, i), e->SetInteriorColor(Color(0, 1, 0))),
                     GET(S, Annot<S>(d, i), Rgb(e->GetInteriorColor())), "0 1 0"});
        c.push_back({"Shape Intensity" + k, SET(S, Annot<S>(d, i), e->SetIntensity(2)),
                     GET(S, Annot<S>(d, i), Num(e->GetIntensity())), "2"});
        c.push_back({"Shape IsCloudy" + k, SET(S, Annot<S>(d, i), e->SetIsCloudy(true)),
                     GET(S, Annot<S>(d, i), B(e->GetIsCloudy())), "true"});
        // The square starts with a white /IC while the circle and the polygon have none, so this
        // covers both an entry that is present and one that is absent.
        c.push_back({"Shape TransparantInterior" + k, SET(S, Annot<S>(d, i), e->SetTransparantInterior(true)),
                     GET(S, Annot<S>(d, i), B(e->GetTransparantInterior())), "true"});
    }
    using PG = TqzPDPolygonAnnot;
    c.push_back({"Polygon LineBeginningStyle",
                 SET(PG, Annot<PG>(d, 6), e->SetLineBeginningStyle(TqzLineStyle::laDiamond)),
                 GET(PG, Annot<PG>(d, 6), I(e->GetLineBeginningStyle())), "2"});
    c.push_back({"Polygon LineEndingStyle", SET(PG, Annot<PG>(d, 6), e->SetLineEndingStyle(TqzLineStyle::laSlash)),
                 GET(PG, Annot<PG>(d, 6), I(e->GetLineEndingStyle())), "9"});
    c.push_back({"Polygon Intent", SET(PG, Annot<PG>(d, 6), e->SetIntent(TqzPolygonIntent::itPolygonDimension)),
                 GET(PG, Annot<PG>(d, 6), I(e->GetIntent())), "1"});
    // Vertices are given with y from the top and read as stored.
    c.push_back({"Polygon Vertices", SET(PG, Annot<PG>(d, 6), e->SetVertices("1,2,3,4,5,6,7,8")),
                 GET(PG, Annot<PG>(d, 6), e->GetVertices()), "1,798,3,796,5,794,7,792"});
    using PL = TqzPDPolyLineAnnot;
    // The polyline takes the same kinds of values as the polygon, but through its own class, so
    // its setters need their own check.
    c.push_back({"PolyLine InteriorColor", SET(PL, Annot<PL>(d, 7), e->SetInteriorColor(Color(0, 0, 1))),
                 GET(PL, Annot<PL>(d, 7), Rgb(e->GetInteriorColor())), "0 0 1"});
    c.push_back({"PolyLine LineBeginningStyle",
                 SET(PL, Annot<PL>(d, 7), e->SetLineBeginningStyle(TqzLineStyle::laButt)),
                 GET(PL, Annot<PL>(d, 7), I(e->GetLineBeginningStyle())), "6"});
    c.push_back({"PolyLine LineEndingStyle",
                 SET(PL, Annot<PL>(d, 7), e->SetLineEndingStyle(TqzLineStyle::laClosedArrow)),
                 GET(PL, Annot<PL>(d, 7), I(e->GetLineEndingStyle())), "4"});
    c.push_back({"PolyLine Intent", SET(PL, Annot<PL>(d, 7), e->SetIntent(TqzPolyLineIntent::itPolyLineDimension)),
                 GET(PL, Annot<PL>(d, 7), I(e->GetIntent())), "0"});
    c.push_back({"PolyLine TransparantInterior", SET(PL, Annot<PL>(d, 7), e->SetTransparantInterior(true)),
                 GET(PL, Annot<PL>(d, 7), B(e->GetTransparantInterior())), "true"});
    // Two points replace the three in the file, so no old coordinate may be left at the end of the
    // array. y turns as in the polygon: 800 - 2 = 798 and 800 - 4 = 796.
    c.push_back({"PolyLine Vertices", SET(PL, Annot<PL>(d, 7), e->SetVertices("1,2,3,4")),
                 GET(PL, Annot<PL>(d, 7), e->GetVertices()), "1,798,3,796"});
    // Positions 8 to 11 are highlight, underline, squiggly and strike-out. Their quad points come
    // back exactly as given, so unlike vertices they are not turned over: the caller passes them
    // as they are to be stored.
    for (size_t i : {8, 9, 10, 11}) {
        using M = TqzPDMarkUpAnnot;
        c.push_back({"MarkUp QuadPoints on annotation " + std::to_string(i),
                     SET(M, Annot<M>(d, i), e->SetQuadPoints(1, 2, 3, 4, 5, 6, 7, 8)),
                     GET(M, Annot<M>(d, i), e->GetQuadPoints()), "1,2,3,4,5,6,7,8"});
    }
    // The fixture stores /None for the symbol. The paragraph symbol has number 0, so a getter that
    // fell back to 0 for unknown names would also give this text; the reload is compared in the
    // same way.
    c.push_back({"Caret CaretSymbol",
                 SET(TqzPDCaretAnnot, Annot<TqzPDCaretAnnot>(d, 12), e->SetCaretSymbol(TqzCaretSymbol::csParagraph)),
                 GET(TqzPDCaretAnnot, Annot<TqzPDCaretAnnot>(d, 12), I(e->GetCaretSymbol())), "0"});
    c.push_back({"PopUp IsOpen", SET(TqzPDPopUpAnnot, Annot<TqzPDPopUpAnnot>(d, 13), e->SetIsOpen(true)),
                 GET(TqzPDPopUpAnnot, Annot<TqzPDPopUpAnnot>(d, 13), B(e->GetIsOpen())), "true"});
    using FA = TqzPDFileAttachmentAnnot;
    // The file spec is written directly in the annotation and has only /F. The name read back must
    // be the new one whichever entry the getter looks at.
    c.push_back({"FileAttachment FileName", SET(FA, Annot<FA>(d, 14), e->SetFileName("b.txt")),
                 GET(FA, Annot<FA>(d, 14), e->GetFileName()), "b.txt"});
    c.push_back({"FileAttachment IconColor", SET(FA, Annot<FA>(d, 14), e->SetIconColor(Color(0, 1, 0))),
                 GET(FA, Annot<FA>(d, 14), Rgb(e->GetIconColor())), "0 1 0"});
    c.push_back({"FileAttachment Subject", SET(FA, Annot<FA>(d, 14), e->SetSubject("subject")),
                 GET(FA, Annot<FA>(d, 14), e->GetSubject()), "subject"});
    // The fixture already names an author in /T, which the new one has to replace.
    c.push_back({"FileAttachment Author", SET(FA, Annot<FA>(d, 14), e->SetAuthor("author")),
                 GET(FA, Annot<FA>(d, 14), e->GetAuthor()), "author"});
    c.push_back({"FileAttachment AttachmentIcon",
                 SET(FA, Annot<FA>(d, 14), e->SetAttachmentIcon(TqzFileAttachmentIcon::faTag)),
                 GET(FA, Annot<FA>(d, 14), I(e->GetAttachmentIcon())), "3"});

    // ---- the field base, on every kind
    using F = TqzPDFormField;
    // The list holds string literals, and n is a std::string made from each, so the lambdas copy
    // the text itself. The radio group is the odd one out: its field dictionary has no widget of
    // its own, only the two children.
    for (const std::string n : {"text", "check", "push", "radio", "combo", "list", "sig"}) {
        const std::string k = " on " + n;
        // Orientation and rotation angle are two views of the same setting. This case comes before
        // the next one, so when the whole list runs on one document the angle of 180 is the one
        // that remains, and the check on /R there expects it.
        c.push_back({"Field Orientation" + k, SET(F, Field<F>(d, n), e->SetOrientation(TqzPDFormFieldOrientation::ffo90)),
                     GET(F, Field<F>(d, n), I(e->GetOrientation())), "1"});
        c.push_back({"Field RotationAngle" + k, SET(F, Field<F>(d, n), e->SetRotationAngle(180)),
                     GET(F, Field<F>(d, n), std::to_string(e->GetRotationAngle())), "180"});
        c.push_back({"Field AltFieldName" + k, SET(F, Field<F>(d, n), e->SetAltFieldName("alt")),
                     GET(F, Field<F>(d, n), e->GetAltFieldName()), "alt"});
        // The value b is an option of the combo box and the list and an on-state of the radio
        // group, so it is a fitting default for the fields that choose between named values.
        c.push_back({"Field DefaultValue" + k, SET(F, Field<F>(d, n), e->SetDefaultValue("b")),
                     GET(F, Field<F>(d, n), e->GetDefaultValue()), "b"});
        c.push_back({"Field Justification" + k,
                     SET(F, Field<F>(d, n), e->SetJustification(TqzFieldJustification::fjCentered)),
                     GET(F, Field<F>(d, n), I(e->GetJustification())), "1"});
        c.push_back({"Field ReadOnly" + k, SET(F, Field<F>(d, n), e->SetReadOnly(true)),
                     GET(F, Field<F>(d, n), B(e->IsReadOnly())), "true"});
        // Required is 2 and no-export is 4, which gives 6. The push button, the radio group and
        // the combo box start with other bits in /Ff, and the getter must still answer exactly 6
        // for them.
        c.push_back({"Field Preferences" + k, SET(F, Field<F>(d, n), e->SetPreferences(afpdRequired | afpdNoExport)),
                     GET(F, Field<F>(d, n), std::to_string(e->GetPreferences())), "6"});
        // The combo box, the list and the signature field have no /MK in the fixture, so the
        // setter has to create that dictionary first. The radio group has it only in its widgets.
        c.push_back({"Field BackGroundColor" + k, SET(F, Field<F>(d, n), e->SetBackGroundColor(Color(1, 1, 0))),
                     GET(F, Field<F>(d, n), Rgb(e->GetBackGroundColor())), "1 1 0"});
        c.push_back({"Field BorderColor" + k, SET(F, Field<F>(d, n), e->SetBorderColor(Color(0, 1, 1))),
                     GET(F, Field<F>(d, n), Rgb(e->GetBorderColor())), "0 1 1"});
        c.push_back({"Field Transparent" + k, SET(F, Field<F>(d, n), e->SetTransparent(true)),
                     GET(F, Field<F>(d, n), B(e->GetTransparent())), "true"});
        // None of the widgets has /H at first, so this entry is new in each kind of field.
        c.push_back({"Field HighlightMode" + k,
                     SET(F, Field<F>(d, n), e->SetHighlightMode(TqzFormHighlightMode::fmOutline)),
                     GET(F, Field<F>(d, n), I(e->GetHighlightMode())), "2"});
    }
    // A new name is looked up by that name.
    c.push_back({"Field FieldName", SET(F, Field<F>(d, "text"), e->SetFieldName("renamed")),
                 GET(F, Field<F>(d, "renamed"), e->GetFieldName()), "renamed"});
    // Replaces the /V of the fixture. The text has five characters, so it still fits when the comb
    // case further down lowers the maximum length to 5 in the run that applies the whole list.
    c.push_back({"Field Value", SET(F, Field<F>(d, "text"), e->SetValue("typed")),
                 GET(F, Field<F>(d, "text"), e->GetValue()), "typed"});

    // ---- each field kind's own
    using CB = TqzPDFormCheckBox;
    // The box starts Off in both /V and /AS, and the getter must answer true again after a reload,
    // when nothing but the file can tell it.
    c.push_back({"CheckBox IsChecked", SET(CB, Field<CB>(d, "check"), e->SetIsChecked(true)),
                 GET(CB, Field<CB>(d, "check"), B(e->GetIsChecked())), "true"});
    // The expected text is computed from the enumerator itself, so unlike most cases this one does
    // not fix its number.
    c.push_back({"CheckBox Symbol", SET(CB, Field<CB>(d, "check"), e->SetSymbol(TqzSelectionSymbol::csStar)),
                 GET(CB, Field<CB>(d, "check"), I(e->GetSymbol())), I(TqzSelectionSymbol::csStar)});
    using RB = TqzPDFormRadioButton;
    // Indexes count from 0, so 1 is the second button, the one whose on-state is b.
    c.push_back({"Radio SelectedItemIndex", SET(RB, Field<RB>(d, "radio"), e->SetSelectedItemIndex(1)),
                 GET(RB, Field<RB>(d, "radio"), std::to_string(e->GetSelectedItemIndex())), "1"});
    c.push_back({"Radio AtleastOneSelectedItem", SET(RB, Field<RB>(d, "radio"), e->SetAtleastOneSelectedItem(true)),
                 GET(RB, Field<RB>(d, "radio"), B(e->GetAtleastOneSelectedItem())), "true"});
    c.push_back({"Radio Symbol", SET(RB, Field<RB>(d, "radio"), e->SetSymbol(TqzSelectionSymbol::csSquare)),
                 GET(RB, Field<RB>(d, "radio"), I(e->GetSymbol())), I(TqzSelectionSymbol::csSquare)});
    // SetOptions puts a button in the state named (here: its on-state).
    c.push_back({"Radio Options", SET(RB, Field<RB>(d, "radio"), e->SetOptions(1, "b")),
                 GET(RB, Field<RB>(d, "radio"), e->GetValue() + " " + std::to_string(e->GetSelectedItemIndex())),
                 "b 1"});
    using PB = TqzPDFormPushButton;
    // The push button has only a normal caption in the fixture. This case replaces it, while the
    // roll-over and down captions in the next two are new entries.
    c.push_back({"PushButton NormalCaption", SET(PB, Field<PB>(d, "push"), e->SetNormalCaption("Normal")),
                 GET(PB, Field<PB>(d, "push"), e->GetNormalCaption()), "Normal"});
    c.push_back({"PushButton RollOverCaption", SET(PB, Field<PB>(d, "push"), e->SetRollOverCaption("Over")),
                 GET(PB, Field<PB>(d, "push"), e->GetRollOverCaption()), "Over"});
    c.push_back({"PushButton DownCaption", SET(PB, Field<PB>(d, "push"), e->SetDownCaption("Down")),
                 GET(PB, Field<PB>(d, "push"), e->GetDownCaption()), "Down"});
    using TF = TqzPDFormTextField;
    // The text field's yes-or-no properties have one case each on a fresh document, so a setter
    // that turned on the wrong one would be caught by its own getter.
    c.push_back({"Text IsMultiLine", SET(TF, Field<TF>(d, "text"), e->SetIsMultiLine(true)),
                 GET(TF, Field<TF>(d, "text"), B(e->GetIsMultiLine())), "true"});
    c.push_back({"Text IsPasswordField", SET(TF, Field<TF>(d, "text"), e->SetIsPasswordField(true)),
                 GET(TF, Field<TF>(d, "text"), B(e->GetIsPasswordField())), "true"});
    c.push_back({"Text IsFileSelect", SET(TF, Field<TF>(d, "text"), e->SetIsFileSelect(true)),
                 GET(TF, Field<TF>(d, "text"), B(e->GetIsFileSelect())), "true"});
    c.push_back({"Text IsDoNotSpellCheck", SET(TF, Field<TF>(d, "text"), e->SetIsDoNotSpellCheck(true)),
                 GET(TF, Field<TF>(d, "text"), B(e->GetIsDoNotSpellCheck())), "true"});
    c.push_back({"Text IsDoNotScroll", SET(TF, Field<TF>(d, "text"), e->SetIsDoNotScroll(true)),
                 GET(TF, Field<TF>(d, "text"), B(e->GetIsDoNotScroll())), "true"});
    c.push_back({"Text MaxLength", SET(TF, Field<TF>(d, "text"), e->SetMaxLength(12)),
                 GET(TF, Field<TF>(d, "text"), std::to_string(e->GetMaxLength())), "12"});
    // Comb cells divide the field by its maximum length, so a length is set first. The outer
    // parentheses turn the two calls into one macro argument joined by the comma operator, which
    // runs them from left to right.
    c.push_back({"Text IsComb", SET(TF, Field<TF>(d, "text"), (e->SetMaxLength(5), e->SetIsComb(true))),
                 GET(TF, Field<TF>(d, "text"), B(e->GetIsComb())), "true"});
    using CH = TqzPDFormChoiceBox;
    // Both kinds of choice field start with the options a, b and c. Index 2 is the third, so
    // SetOptions changes c to z and leaves b for the next case to select.
    for (const std::string n : {"combo", "list"}) {
        const std::string k = " on " + n;
        c.push_back({"Choice Options" + k, SET(CH, Field<CH>(d, n), e->SetOptions(2, "z")),
                     GET(CH, Field<CH>(d, n), e->GetOptions(2)), "z"});
        // An empty selection gives an empty text, which fails the comparison with b, instead of
        // reading element 0 of an empty list.
        c.push_back({"Choice SelectedValues" + k, SET(CH, Field<CH>(d, n), e->SetSelectedValues({"b"})),
                     GET(CH, Field<CH>(d, n), e->GetSelectedValues().empty() ? "" : e->GetSelectedValues()[0]), "b"});
        c.push_back({"Choice IsSortedList" + k, SET(CH, Field<CH>(d, n), e->SetIsSortedList(true)),
                     GET(CH, Field<CH>(d, n), B(e->GetIsSortedList())), "true"});
        c.push_back({"Choice IsMultiSelect" + k, SET(CH, Field<CH>(d, n), e->SetIsMultiSelect(true)),
                     GET(CH, Field<CH>(d, n), B(e->GetIsMultiSelect())), "true"});
        c.push_back({"Choice IsDoNotSpellCheck" + k, SET(CH, Field<CH>(d, n), e->SetIsDoNotSpellCheck(true)),
                     GET(CH, Field<CH>(d, n), B(e->GetIsDoNotSpellCheck())), "true"});
    }
    using CO = TqzPDFormComboBox;
    c.push_back({"Combo IsEditable", SET(CO, Field<CO>(d, "combo"), e->SetIsEditable(true)),
                 GET(CO, Field<CO>(d, "combo"), B(e->GetIsEditable())), "true"});
    // The combo box starts with a selected, which is index 0. Index 2 picks the third option, so
    // both the value and the index derived from it have to change.
    c.push_back({"Combo SelectedItemIndex", SET(CO, Field<CO>(d, "combo"), e->SetSelectedItemIndex(2)),
                 GET(CO, Field<CO>(d, "combo"), std::to_string(e->GetSelectedItemIndex())), "2"});
    using SG = TqzPDSignatureField;
    // The signature field has no /MK in the fixture, so the caption needs that dictionary created
    // as well.
    c.push_back({"Signature NormalCaption", SET(SG, Field<SG>(d, "sig"), e->SetNormalCaption("Sign here")),
                 GET(SG, Field<SG>(d, "sig"), e->GetNormalCaption()), "Sign here"});

    // ---- actions
    using GT = TqzPDGoToAction;
    // The destination is built for d and a page of d, since a go-to action refuses a page of
    // another document. FitWidth needs one number, and it travels in the left slot of the
    // rectangle: 30 goes in first and GetLeft gives it back. The expected text joins 4, the number
    // of FitWidth, with that 30.
    c.push_back({"GoTo Destination", SET(GT, LinkAction<GT>(d, 1), [&] {
                     const TqzPDRect top(30, 0, 0, 0);
                     e->SetDestination(std::make_unique<TqzPDDestination>(&d, d.GetPage(1),
                                                                          TqzPageDisplayOptions::FitWidth, &top));
                 }()),
                 GET(GT, LinkAction<GT>(d, 1), [&]() -> std::string {
                     TqzPDDestination* dest = e->GetDestination();
                     return dest ? I(dest->GetDisplayOptions()) + " " + Num(dest->GetRect().GetLeft()) : "none";
                 }()),
                 "4 30"});
    using GR = TqzPDGoToRemoteAction;
    c.push_back({"GoToR FileName", SET(GR, LinkAction<GR>(d, 23), e->SetFileName("b.pdf")),
                 GET(GR, LinkAction<GR>(d, 23), e->GetFileName()), "b.pdf"});
    c.push_back({"GoToR OpenInNewWindow", SET(GR, LinkAction<GR>(d, 23), e->SetOpenInNewWindow(true)),
                 GET(GR, LinkAction<GR>(d, 23), B(e->GetOpenInNewWindow())), "true"});
    // The page number is the one stored in the destination array: the fixture's [0 /Fit] reads as
    // 0, so the numbers start at 0 here, unlike those of GetPage.
    c.push_back({"GoToR PageNum", SET(GR, LinkAction<GR>(d, 23), e->SetPageNum(4)),
                 GET(GR, LinkAction<GR>(d, 23), std::to_string(e->GetPageNum())), "4"});
    using GE = TqzPDGoToEmbeddedAction;
    c.push_back({"GoToE FileName", SET(GE, LinkAction<GE>(d, 24), e->SetFileName("c.pdf")),
                 GET(GE, LinkAction<GE>(d, 24), e->GetFileName()), "c.pdf"});
    c.push_back({"GoToE OpenInNewWindow", SET(GE, LinkAction<GE>(d, 24), e->SetOpenInNewWindow(true)),
                 GET(GE, LinkAction<GE>(d, 24), B(e->GetOpenInNewWindow())), "true"});
    // The fixture names a child document as the target, /R /C, so the setter has to turn the
    // relation around.
    c.push_back({"GoToE TargetType", SET(GE, LinkAction<GE>(d, 24), e->SetTargetType(TqzTargetType::ttParent)),
                 GET(GE, LinkAction<GE>(d, 24), I(e->GetTargetType())), "0"});
    using LA = TqzPDLaunchAction;
    // The launch action keeps its data in two places, /F of the action and the /Win dictionary,
    // which holds a file name of its own along with parameters, directory and operation. These
    // cases check that each getter gives the value set, whichever place it reads.
    c.push_back({"Launch ApplicationToLaunch", SET(LA, LinkAction<LA>(d, 25), e->SetApplicationToLaunch("other")),
                 GET(LA, LinkAction<LA>(d, 25), e->GetApplicationToLaunch()), "other"});
    c.push_back({"Launch ApplicationParameter", SET(LA, LinkAction<LA>(d, 25), e->SetApplicationParameter("-v")),
                 GET(LA, LinkAction<LA>(d, 25), e->GetApplicationParameter()), "-v"});
    c.push_back({"Launch DefaultDirectory", SET(LA, LinkAction<LA>(d, 25), e->SetDefaultDirectory("home")),
                 GET(LA, LinkAction<LA>(d, 25), e->GetDefaultDirectory()), "home"});
    // The fixture's operation is open, so the setter replaces it with print.
    c.push_back({"Launch LaunchActionType",
                 SET(LA, LinkAction<LA>(d, 25), e->SetLaunchActionType(TqzLaunchActionType::ltPrint)),
                 GET(LA, LinkAction<LA>(d, 25), I(e->GetLaunchActionType())), "1"});
    c.push_back({"Launch OpenInNewWindow", SET(LA, LinkAction<LA>(d, 25), e->SetOpenInNewWindow(true)),
                 GET(LA, LinkAction<LA>(d, 25), B(e->GetOpenInNewWindow())), "true"});
    using UA = TqzPDURIAction;
    c.push_back({"URI URI", SET(UA, LinkAction<UA>(d, 26), e->SetURI("http://b.example/")),
                 GET(UA, LinkAction<UA>(d, 26), e->GetURI()), "http://b.example/"});
    c.push_back({"URI TrackMousePointer", SET(UA, LinkAction<UA>(d, 26), e->SetTrackMousePointer(true)),
                 GET(UA, LinkAction<UA>(d, 26), B(e->GetTrackMousePointer())), "true"});
    using JA = TqzPDJavaScriptAction;
    // The new script contains parentheses, which delimit literal strings in a PDF, so it also has
    // to survive being written and parsed again.
    c.push_back({"JavaScript JavaScript", SET(JA, LinkAction<JA>(d, 27), e->SetJavaScript("app.beep(0);")),
                 GET(JA, LinkAction<JA>(d, 27), e->GetJavaScript()), "app.beep(0);"});
    using SA = TqzPDSubmitFormAction;
    c.push_back({"SubmitForm URL", SET(SA, LinkAction<SA>(d, 28), e->SetURL("http://t.example/")),
                 GET(SA, LinkAction<SA>(d, 28), e->GetURL()), "http://t.example/"});
    // The fixture stores 0 in /Flags. The format is part of that number, so it has to be recovered
    // from the flags after a reload.
    c.push_back({"SubmitForm Format", SET(SA, LinkAction<SA>(d, 28), e->SetFormat(TqzFormSubmitFormat::fsfXML)),
                 GET(SA, LinkAction<SA>(d, 28), I(e->GetFormat())), "2"});

    // ---- outline item
    using BM = TqzPDBookmark;
    // Finds the first outline item and returns nullptr when there is no outline, which GET reports
    // as "missing". The lambda captures nothing, so the cases can copy it without keeping a
    // reference to this function.
    const auto item = [](TqzPDDocument& d) {
        TqzPDBookmark* root = d.GetBookmarkRoot();
        return root ? root->GetFirstChild() : nullptr;
    };
    // The title is UTF-16 and is cut down to one char per unit for the comparison. That only works
    // for ASCII text such as this one.
    c.push_back({"Bookmark Title", SET(BM, item(d), e->SetTitle(u"Two")),
                 GET(BM, item(d), std::string(e->GetTitle().begin(), e->GetTitle().end())), "Two"});
    // Both flags are printed one after the other, so the text is truetrue only when italic and
    // bold both came through.
    c.push_back({"Bookmark Flags", SET(BM, item(d), e->SetFlags(TqzPDOutlineFlag{true, true})),
                 GET(BM, item(d), B(e->GetFlags().Italic) + B(e->GetFlags().Bold)), "truetrue"});
    // The colour comes back through the parameter, and the return value says whether the item has
    // one. The fixture's item has none, so the text none would mean that the setter wrote nothing.
    c.push_back({"Bookmark Color", SET(BM, item(d), e->SetColor(Color(1, 0, 1))),
                 GET(BM, item(d), [&] {
                     TqzPDColorValue v;
                     return e->GetColor(v) ? Rgb(v) : "none";
                 }()),
                 "1 0 1"});

    // ---- document information and viewer preferences
    using DI = TqzPDDocInfo;
    // These setters take the text as hex digits while the getters return it decoded: 54 is the
    // byte of T. The cases below do the same with 41 for A, 53 for S, 4B for K and 43 for C.
    c.push_back({"DocInfo Title", SET(DI, d.GetDocInfo(), e->SetTitle("54")), GET(DI, d.GetDocInfo(), e->GetTitle()),
                 "T"});
    c.push_back({"DocInfo Author", SET(DI, d.GetDocInfo(), e->SetAuthor("41")),
                 GET(DI, d.GetDocInfo(), e->GetAuthor()), "A"});
    c.push_back({"DocInfo Subject", SET(DI, d.GetDocInfo(), e->SetSubject("53")),
                 GET(DI, d.GetDocInfo(), e->GetSubject()), "S"});
    c.push_back({"DocInfo Keyword", SET(DI, d.GetDocInfo(), e->SetKeyword("4B")),
                 GET(DI, d.GetDocInfo(), e->GetKeyword()), "K"});
    // The date goes in as hex digits too, but the getter formats it for display, so the text that
    // comes back is not the stored string.
    c.push_back({"DocInfo CreateDate", SET(DI, d.GetDocInfo(), e->SetCreateDate("443A3230323030313032303330343035")),
                 GET(DI, d.GetDocInfo(), e->GetCreateDate()), "2/1/2020/ 3:4:5"});
    c.push_back({"DocInfo Creator", SET(DI, d.GetDocInfo(), e->SetCreator("43")),
                 GET(DI, d.GetDocInfo(), e->GetCreator()), "C"});
    using VP = TqzPDViewerPref;
    c.push_back({"ViewerPref HideToolBar", SET(VP, d.GetViewerPref(), e->SetHideToolBar(true)),
                 GET(VP, d.GetViewerPref(), B(e->GetHideToolBar())), "true"});
    c.push_back({"ViewerPref HideMenuBar", SET(VP, d.GetViewerPref(), e->SetHideMenuBar(true)),
                 GET(VP, d.GetViewerPref(), B(e->GetHideMenuBar())), "true"});
    c.push_back({"ViewerPref HideWindowUI", SET(VP, d.GetViewerPref(), e->SetHideWindowUI(true)),
                 GET(VP, d.GetViewerPref(), B(e->GetHideWindowUI())), "true"});
    c.push_back({"ViewerPref FitWindow", SET(VP, d.GetViewerPref(), e->SetFitWindow(true)),
                 GET(VP, d.GetViewerPref(), B(e->GetFitWindow())), "true"});
    c.push_back({"ViewerPref CenterWindow", SET(VP, d.GetViewerPref(), e->SetCenterWindow(true)),
                 GET(VP, d.GetViewerPref(), B(e->GetCenterWindow())), "true"});
    c.push_back({"ViewerPref DisplayDocTitle", SET(VP, d.GetViewerPref(), e->SetDisplayDocTitle(true)),
                 GET(VP, d.GetViewerPref(), B(e->GetDisplayDocTitle())), "true"});

    // ---- the page
    using PA = TqzPDPage;
    // The box is passed and read as left, top, right, bottom. Changing it also changes the page
    // height, which is one reason to run each case on its own document when the getters are
    // compared.
    c.push_back({"Page MediaBox", SET(PA, d.GetPage(1), e->SetMediaBox(0, 0, 300, 500)),
                 GET(PA, d.GetPage(1), RectText(*e->GetMediabox())), "0 0 300 500"});
    c.push_back({"Page CropBox", SET(PA, d.GetPage(1), e->SetCropBox(10, 10, 190, 790)),
                 GET(PA, d.GetPage(1), RectText(*e->GetCropbox())), "10 10 190 790"});
    // Only multiples of 90 are accepted, as NumbersAreCheckedAtTheEdge shows, so 90 is the
    // smallest turn that differs from the initial 0.
    c.push_back({"Page Rotate", SET(PA, d.GetPage(1), e->SetRotate(90)),
                 GET(PA, d.GetPage(1), std::to_string(e->GetRotate())), "90"});
    c.push_back({"Page Duration", SET(PA, d.GetPage(1), e->SetDuration(7)),
                 GET(PA, d.GetPage(1), std::to_string(e->GetDuration())), "7"});
    return c;
}

// Gives each test a fresh copy of the fixture file in its own temporary directory, along with one
// way to load and one way to save, so that the tests differ only in what they change and compare.
class PDLoadedSetters : public ::testing::Test {
protected:
    void SetUp() override { writeFile(dir / "in.pdf", LoadedElementsPdf()); }
    // Returned as a pointer so that a test can destroy the document at a chosen moment, before it
    // reloads what was saved.
    std::unique_ptr<TqzPDDocument> Load(const fs::path& AFile) {
        auto doc = std::make_unique<TqzPDDocument>();
        doc->LoadDocument(AFile);
        return doc;
    }
    // The two flags are set as opposites, so exactly one way of saving is asked for on each call.
    void Save(TqzPDDocument& ADoc, const fs::path& AFile, bool AIncremental) {
        TqzPDSaveFlags flags;
        flags.Full = !AIncremental;
        flags.Incremental = AIncremental;
        ADoc.SaveDocument(AFile, flags);
    }
    TempDir dir;
};

TEST_F(PDLoadedSetters, FixtureIsCleanForQpdf) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    // Checks the hand-written input first: with a broken fixture, the later complaints of qpdf
    // would say nothing about the setters. The second run, in the message, happens only when the
    // check fails.
    EXPECT_EQ(run({"qpdf", "--check", (dir / "in.pdf").string()}).exitCode, 0) << run({"qpdf", "--check", (dir / "in.pdf").string()}).out;
}

// Each setter on its own: the getter right away, then after a full save
// and after an incremental save, each reloaded.
TEST_F(PDLoadedSetters, EverySetterReachesTheFile) {
    // The list returned by Cases lives until the loop ends, so the reference to each case stays
    // valid.
    for (const SetterCase& c : Cases()) {
        for (const bool incremental : {false, true}) {
            const std::string stage = incremental ? "incremental" : "full";
            // Each case and each way of saving starts from the untouched file, so no case can pass
            // because of what another one wrote.
            auto doc = Load(dir / "in.pdf");
            c.set(*doc);
            EXPECT_EQ(c.get(*doc), c.want) << c.name << ": the getter after the setter";
            const fs::path out = dir / ("out-" + stage + ".pdf");
            Save(*doc, out, incremental);
            // The changed document is destroyed before the reload, so the answer below can come
            // only from the file and not from objects still in memory.
            doc.reset();
            auto back = Load(out);
            EXPECT_EQ(c.get(*back), c.want) << c.name << ": after a " << stage << " save and a reload";
        }
    }
}

}  // namespace

namespace {

// Every setter on one document, saved both ways: qpdf reads each file
// cleanly, and the entries the two reported setters write are where every
// reader looks for them (the annotation's /CA, each widget's /MK /R).
TEST_F(PDLoadedSetters, AllSettersTogetherGiveFilesQpdfReads) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    const std::vector<SetterCase> cases = Cases();
    for (const bool incremental : {false, true}) {
        auto doc = Load(dir / "in.pdf");
        // Two cases would get in the way of later ones. Renaming the text field would hide it from
        // the cases and the check that look for it as text, and replacing the link's action would
        // remove the go-to action that the destination case needs.
        for (const SetterCase& c : cases)
            if (c.name != "Field FieldName" && c.name != "Link Action") c.set(*doc);
        const fs::path out = dir / (incremental ? "all-incremental.pdf" : "all-full.pdf");
        Save(*doc, out, incremental);
        const auto check = run({"qpdf", "--check", out.string()});
        EXPECT_EQ(check.exitCode, 0) << out << "\n" << check.out;
        const QJsonObject objects = QpdfObjects(out);
        // Both start as false and change only when the object is found with the right value, so an
        // object missing from the file fails the test as well.
        bool opacitySeen = false, rotationSeen = false;
        for (auto it = objects.begin(); it != objects.end(); ++it) {
            // Streams have no plain value entry in qpdf's JSON. Qt then gives an empty object,
            // which matches neither test below, so they are passed over without a special case.
            const QJsonObject value = it.value().toObject().value("value").toObject();
            if (value.value("/Subtype").toString() == "/Text")
                opacitySeen = value.value("/CA").toDouble() == 0.25;
            // qpdf marks text strings with the prefix u:. /MK may be stored directly or as a
            // reference, hence the resolve step. 180 is expected because the rotation angle case
            // runs after the orientation case, which had set 90.
            if (value.value("/T").toString() == "u:text")
                rotationSeen = QpdfResolve(objects, value.value("/MK")).toObject().value("/R").toInt() == 180;
        }
        EXPECT_TRUE(opacitySeen) << out;
        EXPECT_TRUE(rotationSeen) << out;
    }
}

// Numbers are checked where they come in: refused with ExBadNumber and
// nothing written, or brought into the range the entry takes.
TEST_F(PDLoadedSetters, NumbersAreCheckedAtTheEdge) {
    auto doc = Load(dir / "in.pdf");
    TqzPDAnnot* note = Annot<TqzPDAnnot>(*doc, 0);
    ASSERT_NE(note, nullptr);
    // Neither NaN nor infinity can be written as a PDF number. The fixture's note has no /CA, so
    // the null lookup below proves that the refused calls did not leave the entry behind.
    EXPECT_THROW(note->SetOpacity(std::nan("")), ExBadNumber);
    EXPECT_THROW(note->SetOpacity(INFINITY), ExBadNumber);
    EXPECT_EQ(note->GetDict()->LookUp("CA"), nullptr);
    // A finite number outside the range is not refused but brought to the nearest limit, so 7
    // becomes 1.
    note->SetOpacity(7);
    EXPECT_EQ(note->GetOpacity(), 1);
    auto* text = Field<TqzPDFormField>(*doc, "text");
    ASSERT_NE(text, nullptr);
    // A widget can only be turned in steps of 90, so 45 is refused and the angle keeps its value
    // of 0.
    EXPECT_THROW(text->SetRotationAngle(45), ExBadNumber);
    EXPECT_EQ(text->GetRotationAngle(), 0);
    // Negative quarter turns are accepted and stored in the range from 0 to 270: -90 + 360 = 270.
    // The orientation getter must agree, since it describes the same setting.
    text->SetRotationAngle(-90);
    EXPECT_EQ(text->GetRotationAngle(), 270);
    EXPECT_EQ(text->GetOrientation(), TqzPDFormFieldOrientation::ffo270);
    auto* textField = Field<TqzPDFormTextField>(*doc, "text");
    EXPECT_THROW(textField->SetMaxLength(-1), ExBadNumber);
    auto* remote = LinkAction<TqzPDGoToRemoteAction>(*doc, 23);
    ASSERT_NE(remote, nullptr);
    // The fixture's destination is page 0, and the getter below must still say so after the
    // refusal.
    EXPECT_THROW(remote->SetPageNum(-2), ExBadNumber);
    EXPECT_EQ(remote->GetPageNum(), 0);
    TqzPDPage* page = doc->GetPage(1);
    EXPECT_THROW(page->SetRotate(45), ExBadNumber);
    EXPECT_EQ(page->GetRotate(), 0);
    // The page follows the same rule as the field: 45 is refused without changing anything, and
    // -90 becomes 270.
    page->SetRotate(-90);
    EXPECT_EQ(page->GetRotate(), 270);
}

// The widgets of a radio group carry what each shows: the orientation,
// the highlight and the mark are written into every one of them.
TEST_F(PDLoadedSetters, RadioGroupSettersReachEveryWidget) {
    auto doc = Load(dir / "in.pdf");
    auto* radio = Field<TqzPDFormRadioButton>(*doc, "radio");
    ASSERT_NE(radio, nullptr);
    // Each of the three setters is called once on the field, which has no /MK or /H of its own.
    // The loop below then looks at the widgets directly, since the field's getters could not show
    // whether both of them were reached.
    radio->SetOrientation(TqzPDFormFieldOrientation::ffo90);
    radio->SetHighlightMode(TqzFormHighlightMode::fmPush);
    radio->SetSymbol(TqzSelectionSymbol::csSquare);
    // 27 and 28 are the object numbers of the two buttons in the fixture, which are still valid
    // because the document was loaded and not yet saved.
    for (int n : {27, 28}) {
        auto* widget = dynamic_cast<TqzPDDictionary*>(doc->GetBaseDoc()->GetObject(n));
        ASSERT_NE(widget, nullptr);
        auto* mk = dynamic_cast<TqzPDDictionary*>(widget->LookUp("MK"));
        ASSERT_NE(mk, nullptr) << n;
        // describe puts the type before the value: i for an integer, s for a string, n for a name.
        // The square mark is stored as the caption n, where the fixture had l.
        EXPECT_EQ(pdf::describe(mk->LookUp("R")), "i:90") << n;
        EXPECT_EQ(pdf::describe(mk->LookUp("CA")), "s:n") << n;
        EXPECT_EQ(pdf::describe(widget->LookUp("H")), "n:P") << n;
    }
}

}  // namespace

namespace {

// Entries a setter meets as other files write them: /MK colours empty, grey
// or shared by reference; a radio group and a push button whose /MK lives
// in their widgets; a file spec with /UF; literal strings to be written
// over with text outside PDFDocEncoding; an action and a file spec shared
// by reference; an outline item with children but no /Count, one with a
// direct go-to action.
std::string WrittenByOthersPdf() {
    // Positions in /Annots again differ from object numbers: 5 to 8 are at 0 to 3, 20 and 21 at 4
    // and 5, 27 and 28 at 6 and 7, 25 and 26 at 8 and 9, and 11 to 17 at 10 to 16. Stored and the
    // cases below depend on this order.
    pdf::PdfBuilder b;
    b.objects[1] = "<< /Type /Catalog /Pages 2 0 R /Outlines 40 0 R"
                   " /AcroForm << /Fields [20 0 R 21 0 R 23 0 R 25 0 R 26 0 R 29 0 R]"
                   " /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 99 0 R >> >> >> >>";
    b.objects[2] = "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>";
    b.objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 800] /Annots [5 0 R 6 0 R 7 0 R 8 0 R"
                   " 20 0 R 21 0 R 27 0 R 28 0 R 25 0 R 26 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R 16 0 R 17 0 R] >>";
    // The second page carries no annotations. It exists as the target of the outline item Two, so
    // that a destination that was lost or reset can be told from the right one.
    b.objects[4] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 800] >>";
    const std::string a = "/Type /Annot /Rect [10 10 60 40] /P 3 0 R ";
    b.objects[5] = "<< " + a + "/Subtype /Text /Contents (note) >>";
    // This file spec has only /F while the next one has /UF too, so a new name has to be added in
    // one and replaced in the other.
    b.objects[6] = "<< " + a + "/Subtype /FileAttachment /FS << /Type /Filespec /F (a.txt) >> >>";
    b.objects[7] = "<< " + a + "/Subtype /FileAttachment /FS << /Type /Filespec /F (a.txt) /UF (a.txt) >> >>";
    b.objects[8] = "<< " + a + "/Subtype /Link /A << /S /JavaScript /JS (x) >> >>";
    // Objects 9 and 10 are each named by two annotations. Changing either through one annotation
    // must not show in the other.
    b.objects[9] = "<< /S /URI /URI (http://a.example/) >>";
    b.objects[10] = "<< /Type /Filespec /F (a.txt) >>";
    b.objects[11] = "<< " + a + "/Subtype /Link /A 9 0 R >>";
    b.objects[12] = "<< " + a + "/Subtype /Link /A 9 0 R >>";
    b.objects[13] = "<< " + a + "/Subtype /FileAttachment /FS 10 0 R >>";
    b.objects[14] = "<< " + a + "/Subtype /FileAttachment /FS 10 0 R >>";
    b.objects[15] = "<< " + a + "/Subtype /Link /A << /S /Launch /F (app) /Win << /F (app.exe) /P (x) /D (dir) >> >> >>";
    const std::string w = "/Type /Annot /Subtype /Widget /Rect [10 100 90 120] /P 3 0 R /F 4 ";
    // Both widgets hold their own /MK with the caption, and the push button field that owns them
    // has none, so a caption set on the field has to reach both children.
    b.objects[16] = "<< " + w + "/Parent 29 0 R /MK << /CA (Go) >> >>";
    b.objects[17] = "<< " + w + "/Parent 29 0 R /MK << /CA (Go) >> >>";
    b.objects[29] = "<< /FT /Btn /Ff 65536 /T (push) /Kids [16 0 R 17 0 R] >>";
    // An empty /BG is a transparent background, as many forms write it.
    b.objects[20] = "<< " + w + "/FT /Tx /T (text) /V (v) /DA (/Helv 10 Tf 0 g) /MK << /BG [] /BC [0] >> >>";
    // A single number is a grey level. Setting an RGB colour has to replace the array by one with
    // three numbers, not just change its first element.
    b.objects[21] = "<< " + w + "/FT /Tx /T (gray) /DA (/Helv 10 Tf 0 g) /MK << /BG [1] >> >>";
    b.objects[23] = "<< /FT /Btn /Ff 49152 /T (radio) /V /Off /Kids [27 0 R 28 0 R] >>";
    b.objects[27] = "<< " + w + "/Parent 23 0 R /AS /Off /MK << /CA (l) >> /AP << /N << /a 50 0 R /Off 51 0 R >> >> >>";
    b.objects[28] = "<< " + w + "/Parent 23 0 R /AS /Off /MK << /CA (l) >> /AP << /N << /b 50 0 R /Off 51 0 R >> >> >>";
    // Two fields refer to the same colour array, object 70. Making one of them transparent must
    // leave that array as it is for the other.
    b.objects[25] = "<< " + w + "/FT /Tx /T (sharedA) /DA (/Helv 10 Tf 0 g) /MK << /BG 70 0 R >> >>";
    b.objects[26] = "<< " + w + "/FT /Tx /T (sharedB) /DA (/Helv 10 Tf 0 g) /MK << /BG 70 0 R >> >>";
    b.objects[70] = "[1 1 0]";
    // /Count covers the visible items: One, its two children A and B, and Two make 4. C is not
    // counted, since its parent Two has no /Count.
    b.objects[40] = "<< /Type /Outlines /First 41 0 R /Last 45 0 R /Count 4 >>";
    b.objects[41] = "<< /Title (One) /Parent 40 0 R /Next 45 0 R /First 42 0 R /Last 43 0 R /Count 2 /Dest [3 0 R /Fit] >>";
    b.objects[42] = "<< /Title (A) /Parent 41 0 R /Next 43 0 R /Dest [3 0 R /Fit] >>";
    b.objects[43] = "<< /Title (B) /Parent 41 0 R /Prev 42 0 R /Dest [3 0 R /Fit] >>";
    // Has a child but no /Count, and its go-to action is written directly in the item. The two
    // bookmark cases below use it for exactly these two properties.
    b.objects[45] = "<< /Title (Two) /Parent 40 0 R /Prev 41 0 R /First 46 0 R /Last 46 0 R"
                    " /A << /S /GoTo /D [4 0 R /Fit] >> >>";
    b.objects[46] = "<< /Title (C) /Parent 45 0 R /Dest [3 0 R /Fit] >>";
    for (int n : {50, 51})
        b.objects[n] = "<< /Type /XObject /Subtype /Form /BBox [0 0 80 20] /Length 0 >>\nstream\n\nendstream";
    b.objects[99] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
    return b.build();
}

// What a reader finds under the keys of the annotation at /Annots index
// AIndex (each key a step down through dictionaries): an array's numbers,
// a string decoded as a text string, an integer; "missing" when absent.
std::string Stored(TqzPDDocument& ADoc, size_t AIndex, std::initializer_list<std::string_view> AKeys) {
    // Reads the dictionaries directly instead of going through the getters, so a case can tell
    // what was stored and where, including in a neighbouring annotation.
    auto* annot = Annot<TqzPDAnnot>(ADoc, AIndex);
    TqzPDBaseObject* at = annot ? annot->GetDict() : nullptr;
    // A missing key, or a step into something that is not a dictionary, leaves a null pointer that
    // the remaining steps pass on, so a broken path ends as "missing". References are followed on
    // the way: the shared /BG reads as its numbers.
    for (std::string_view key : AKeys) {
        auto* dict = dynamic_cast<TqzPDDictionary*>(at);
        at = dict ? dict->LookUp(key) : nullptr;
    }
    if (!at) return "missing";
    // An empty array gives an empty text, not "missing", so a transparent background stored as []
    // can be told from one that has no entry.
    if (auto* array = dynamic_cast<TqzPDArray*>(at)) {
        std::string out;
        for (int32_t i = 0; i < array->GetLength(); ++i) {
            double v = 0;
            PDNumberValue(array->Get(i), v);
            out += (i ? " " : "") + Num(v);
        }
        return out;
    }
    // Decoding comes before the fallback, so text is compared as UTF-8 no matter how the string
    // was encoded in the file.
    if (dynamic_cast<TqzPDString*>(at)) return PDFStringToUTF8(at);
    if (auto* i = dynamic_cast<TqzPDInteger*>(at)) return std::to_string(i->GetValue64());
    return pdf::describe(at);
}

// Counts the top-level items from 0, so 1 is Two. The result is nullptr when the document has no
// outline.
TqzPDBookmark* OutlineItem(TqzPDDocument& ADoc, int32_t AIndex) {
    TqzPDBookmark* root = ADoc.GetBookmarkRoot();
    return root ? root->GetChild(AIndex) : nullptr;
}

std::vector<SetterCase> CasesOverWhatOthersWrote() {
    // These cases mostly compare stored entries as well as getters, joining several results with a
    // bar. One text then shows both what the setter changed and what it had to leave alone.
    std::vector<SetterCase> c;
    using FF = TqzPDFormField;
    // /MK colours: the colour set, whatever array was there.
    c.push_back({"BackGroundColor over an empty /BG", SET(FF, Field<FF>(d, "text"), e->SetBackGroundColor(Color(1, 0, 0))),
                 GET(FF, Field<FF>(d, "text"), Stored(d, 4, {"MK", "BG"})), "1 0 0"});
    // The grey array [1] must become three numbers; 1 1 0 shows that the old length did not
    // survive.
    c.push_back({"BackGroundColor over a grey /BG", SET(FF, Field<FF>(d, "gray"), e->SetBackGroundColor(Color(1, 1, 0))),
                 GET(FF, Field<FF>(d, "gray"), Stored(d, 5, {"MK", "BG"})), "1 1 0"});
    c.push_back({"BorderColor over a grey /BC", SET(FF, Field<FF>(d, "text"), e->SetBorderColor(Color(0, 0, 1))),
                 GET(FF, Field<FF>(d, "text"), Stored(d, 4, {"MK", "BC"})), "0 0 1"});
    // /MK is the widgets' own: a field with kids writes it into each.
    c.push_back({"Radio BackGroundColor", SET(FF, Field<FF>(d, "radio"), e->SetBackGroundColor(Color(1, 0, 0))),
                 GET(FF, Field<FF>(d, "radio"), Stored(d, 6, {"MK", "BG"}) + "|" + Stored(d, 7, {"MK", "BG"}) + "|" +
                                                     Rgb(e->GetBackGroundColor())),
                 "1 0 0|1 0 0|1 0 0"});
    // Positions 6 and 7 are the two buttons. The third part comes from the field's getter, which
    // has to find the colour although the field's own dictionary holds no /MK.
    c.push_back({"Radio BorderColor", SET(FF, Field<FF>(d, "radio"), e->SetBorderColor(Color(0, 0, 1))),
                 GET(FF, Field<FF>(d, "radio"), Stored(d, 6, {"MK", "BC"}) + "|" + Stored(d, 7, {"MK", "BC"}) + "|" +
                                                     Rgb(e->GetBorderColor())),
                 "0 0 1|0 0 1|0 0 1"});
    using PB = TqzPDFormPushButton;
    // Positions 15 and 16 are the two widgets of the push button. Both must get the new caption,
    // and the getter on the field must answer it too.
    c.push_back({"PushButton NormalCaption in its widgets", SET(PB, Field<PB>(d, "push"), e->SetNormalCaption("Stop")),
                 GET(PB, Field<PB>(d, "push"), Stored(d, 15, {"MK", "CA"}) + "|" + Stored(d, 16, {"MK", "CA"}) + "|" +
                                                   e->GetNormalCaption()),
                 "Stop|Stop|Stop"});
    // A /BG another field names too stays as it was.
    c.push_back({"Transparent over a shared /BG", SET(FF, Field<FF>(d, "sharedA"), e->SetTransparent(true)),
                 GET(FF, Field<FF>(d, "sharedA"), B(e->GetTransparent()) + "|" + Stored(d, 9, {"MK", "BG"})),
                 "true|1 1 0"});
    // File names: /UF is read first, /F by older readers; both are written.
    using FA = TqzPDFileAttachmentAnnot;
    // Position 2 has both names. If only /F were changed, the getter would still give the old name
    // from /UF, so both parts of the expected text must be new.
    c.push_back({"FileAttachment FileName over /UF", SET(FA, Annot<FA>(d, 2), e->SetFileName("b.txt")),
                 GET(FA, Annot<FA>(d, 2), e->GetFileName() + "|" + Stored(d, 2, {"FS", "F"})), "b.txt|b.txt"});
    const std::string jp = "\xE6\x97\xA5\xE6\x9C\xAC \xE2\x82\xAC";  // two CJK characters, a space, the euro sign
    // Position 1 has no /UF at first, so the setter must add it. The same text has to come back
    // from both entries, which needs an encoding that can hold these characters.
    c.push_back({"FileAttachment FileName outside PDFDocEncoding", SET(FA, Annot<FA>(d, 1), e->SetFileName(jp)),
                 GET(FA, Annot<FA>(d, 1), Stored(d, 1, {"FS", "UF"}) + "|" + Stored(d, 1, {"FS", "F"})), jp + "|" + jp});
    // The description is a new entry, set on the file spec object that the annotation hands out,
    // so the change must find its way from there into the saved file.
    c.push_back({"FileSpec Description outside PDFDocEncoding",
                 SET(FA, Annot<FA>(d, 1), e->GetFileSpec()->SetDescription(jp)),
                 GET(FA, Annot<FA>(d, 1), Stored(d, 1, {"FS", "Desc"})), jp});
    // Text written over a literal string is a text string.
    c.push_back({"JavaScript over a literal", SET(TqzPDJavaScriptAction, LinkAction<TqzPDJavaScriptAction>(d, 3),
                                                  e->SetJavaScript("app.alert('" + jp + "');")),
                 GET(TqzPDLinkAnnot, Annot<TqzPDLinkAnnot>(d, 3), Stored(d, 3, {"A", "JS"})), "app.alert('" + jp + "');"});
    using LA = TqzPDLaunchAction;
    // Position 14 is the launch action with a /Win dictionary. This case reads /F of the action
    // itself, the next one /P inside /Win.
    c.push_back({"Launch ApplicationToLaunch over a literal", SET(LA, LinkAction<LA>(d, 14), e->SetApplicationToLaunch(jp)),
                 GET(TqzPDLinkAnnot, Annot<TqzPDLinkAnnot>(d, 14), Stored(d, 14, {"A", "F"})), jp});
    c.push_back({"Launch ApplicationParameter over a literal", SET(LA, LinkAction<LA>(d, 14), e->SetApplicationParameter(jp)),
                 GET(TqzPDLinkAnnot, Annot<TqzPDLinkAnnot>(d, 14), Stored(d, 14, {"A", "Win", "P"})), jp});
    // An action or a file spec another annotation names too stays as it was.
    using UA = TqzPDURIAction;
    // The links at 10 and 11 name the same action object. The first must give the new address and
    // the second the old one, so the setter has to give the first link an action of its own before
    // changing it.
    c.push_back({"URI of an action two links share", SET(UA, LinkAction<UA>(d, 10), e->SetURI("http://b.example/")),
                 GET(UA, LinkAction<UA>(d, 10), e->GetURI() + "|" + Stored(d, 11, {"A", "URI"})),
                 "http://b.example/|http://a.example/"});
    // The same rule for the attachments at 12 and 13: the first gets a new name and the second
    // keeps a.txt.
    c.push_back({"FileName of a file spec two attachments share", SET(FA, Annot<FA>(d, 12), e->SetFileName("b.txt")),
                 GET(FA, Annot<FA>(d, 12), e->GetFileName() + "|" + Stored(d, 13, {"FS", "F"})), "b.txt|a.txt"});
    // Outline items.
    using BM = TqzPDBookmark;
    // The argument refers to the action the item already holds. A setter that dropped the old
    // action before copying the new one would read a destroyed object; the destination must still
    // be page 2 afterwards.
    c.push_back({"Bookmark handed its own action", SET(BM, OutlineItem(d, 1), e->SetAction(*e->GetAction())),
                 GET(BM, OutlineItem(d, 1), [&]() -> std::string {
                     auto* go = dynamic_cast<TqzPDGoToAction*>(e->GetAction());
                     TqzPDDestination* dest = go ? go->GetDestination() : nullptr;
                     return dest && dest->GetPage() ? "page " + std::to_string(dest->GetPage()->GetPageNum()) : "none";
                 }()),
                 "page 2"});
    // A closed item has a negative /Count whose size is the number of items that opening it would
    // show. Two has one child, so closing it gives -1, even though the file had no count to turn
    // around.
    c.push_back({"Bookmark closed without /Count", SET(BM, OutlineItem(d, 1), e->SetIsOpen(false)),
                 GET(BM, OutlineItem(d, 1), std::to_string(e->GetCount()) + " " + B(e->GetIsOpen())), "-1 false"});
    return c;
}

TEST_F(PDLoadedSetters, SettersOverWhatOtherWritersStored) {
    writeFile(dir / "others.pdf", WrittenByOthersPdf());
    for (const SetterCase& c : CasesOverWhatOthersWrote()) {
        // Same procedure as in EverySetterReachesTheFile, but on the second fixture: load afresh,
        // set, compare, save, destroy, reload and compare again.
        for (const bool incremental : {false, true}) {
            const std::string stage = incremental ? "incremental" : "full";
            auto doc = Load(dir / "others.pdf");
            c.set(*doc);
            EXPECT_EQ(c.get(*doc), c.want) << c.name << ": the getter after the setter";
            const fs::path out = dir / ("others-" + stage + ".pdf");
            Save(*doc, out, incremental);
            doc.reset();
            auto back = Load(out);
            EXPECT_EQ(c.get(*back), c.want) << c.name << ": after a " << stage << " save and a reload";
        }
    }
}

// A go-to action names a page of its own document only.
TEST_F(PDLoadedSetters, GoToRefusesAPageOfAnotherDocument) {
    writeFile(dir / "others.pdf", WrittenByOthersPdf());
    auto doc = Load(dir / "others.pdf");
    // A separate document that also has a page 1. A check on the page number alone could not tell
    // the two apart, so the action has to compare the documents.
    auto other = Load(dir / "in.pdf");
    auto* go = dynamic_cast<TqzPDGoToAction*>(OutlineItem(*doc, 1)->GetAction());
    ASSERT_NE(go, nullptr);
    EXPECT_THROW(go->SetDestination(std::make_unique<TqzPDDestination>(other.get(), other->GetPage(1),
                                                                       TqzPageDisplayOptions::FitAll)),
                 ExBadAction);
    // The refused call must leave the action as it was: the old destination is still there and
    // still leads to page 2 of its own document.
    ASSERT_NE(go->GetDestination(), nullptr);
    EXPECT_EQ(go->GetDestination()->GetPage(), doc->GetPage(2));
}

}  // namespace
