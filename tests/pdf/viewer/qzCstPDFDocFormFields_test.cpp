// The component's flat form-field API and its field wrappers: agreement
// with qpdf on every corpus form and with each other, numbering over
// pages, filling from name=value lines (through a save, read back by
// qpdf), removal, wrappers over fields that went away, and the wrappers'
// units through a save and a reload.

#include "FormFieldFixtures.h"
#include "TestSupport.h"
#include "ViewerFixtures.h"
#include "qzCommon.h"
#include "qzExPDFDoc.h"
#include "qzExProPDFDoc.h"
#include "qzPDFAnnotation.h"
#include "qzFormField.h"
#include "qzNumberCheck.h"
#include "qzPDFFormField.h"
#include "qzPDFUtils.h"
#include "qzWidestrings.h"

#include <QString>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

using namespace orivant::test;
namespace fs = std::filesystem;

namespace {

std::string U8(const std::u16string& S) { return utf8(S); }

std::string ComponentType(TqzPDFFormFieldType T) {
    switch (T) {
    case TqzPDFFormFieldType::ftText: return "/Tx";
    case TqzPDFFormFieldType::ftListBox:
    case TqzPDFFormFieldType::ftComboBox: return "/Ch";
    case TqzPDFFormFieldType::ftSignature: return "/Sig";
    default: return "/Btn";
    }
}

class FormFields : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* t : {"qpdf"})
            if (!haveTool(t)) GTEST_SKIP() << t << " not installed";
    }
    // Pages with 2, 0 and 3 fields: a, b | - | c, d (a check box), e.
    fs::path Pages203() {
        return FormFile(dir, "p203",
                        {{{"/FT /Tx /T (a) /Rect [50 700 250 720] /V (one)"},
                          {"/FT /Tx /T (b) /Rect [50 650 250 670] /Ff 1"}},
                         {},
                         {{"/FT /Tx /T (c) /Rect [50 700 250 720] /Ff 2"},
                          {"/FT /Btn /T (d) /Rect [50 650 70 670] /V /Off /AS /Off "
                           "/AP << /N << /Yes 4 0 R /Off 4 0 R >> >>"},
                          {"/FT /Tx /T (e) /Rect [50 600 250 620]"}}});
    }
    TempDir dir;
    TqzExPDFDocument doc;
};

}  // namespace

TEST_F(FormFields, CorpusFormsAgreeWithQpdfAndTheWrappersWithTheFlatApi) {
    ORIVANT_REQUIRE_FIXTURE(::orivant::test::corpusDir());
    int forms = 0;
    for (const fs::path& pdf : corpusFiles()) {
        // A form is named in the file's bytes, or hidden in an object stream.
        if (const std::string bytes = readFile(pdf);
            bytes.find("/AcroForm") == std::string::npos && bytes.find("/ObjStm") == std::string::npos)
            continue;
        const std::vector<QJsonObject> peer = QpdfFields(pdf);
        if (peer.empty()) continue;
        SCOPED_TRACE(pdf.filename().string());
        ++forms;
        TqzExPDFDocument d;
        ASSERT_TRUE(d.LoadFromFile(pdf));
        // qpdf lists a field once per widget; the component once.
        std::map<std::string, QJsonObject> byName;
        for (const QJsonObject& f : peer) byName.emplace(f["fullname"].toString().toStdString(), f);
        const int32_t count = d.GetFormFieldCount();
        EXPECT_EQ(count, static_cast<int32_t>(byName.size()));
        const auto lines = d.GetFormFieldValues();
        ASSERT_TRUE(lines);
        ASSERT_EQ(lines->GetCount(), count);
        std::set<std::string> seen;
        for (int32_t n = 1; n <= count; ++n) {
            const auto field = d.GetFormField(n);
            const auto typed = d.GetPDFFormField(n);
            ASSERT_TRUE(field && typed);
            const std::string name = U8(field->GetQualifiedName());
            SCOPED_TRACE(name);
            seen.insert(name);
            ASSERT_TRUE(byName.count(name));
            const QJsonObject& q = byName[name];
            // The flat API, both wrappers and the lookup by name agree.
            EXPECT_EQ(lines->Get(n - 1), field->GetQualifiedName() + u"=" + field->GetFieldValue());
            EXPECT_EQ(typed->GetQualifiedName(), field->GetQualifiedName());
            EXPECT_EQ(typed->GetValue(), field->GetFieldValue());
            EXPECT_EQ(typed->GetFieldType(), field->GetFieldType());
            EXPECT_EQ(d.GetFieldIndexOf(field->GetQualifiedName()), n);
            EXPECT_EQ(field->GetPageNum(), q["pageposfrom1"].toInt());
            EXPECT_EQ(ComponentType(field->GetFieldType()), q["fieldtype"].toString().toStdString());
            const int flags = q["fieldflags"].toInt();
            EXPECT_EQ(field->GetReadOnly(), (flags & 1) != 0);
            EXPECT_EQ(field->GetRequired(), (flags & 2) != 0);
            EXPECT_EQ(typed->GetReadOnly(), (flags & 1) != 0);
            // A multiple selection (a /V array) is listed as its values
            // joined by tabs.
            if (!q["value"].isArray()) {
                EXPECT_EQ(U8(field->GetFieldValue()), QpdfText(q["value"]));
            } else {
                std::string joined;
                for (const QJsonValue& v : q["value"].toArray()) joined += (joined.empty() ? "" : "\t") + QpdfText(v);
                EXPECT_EQ(U8(field->GetFieldValue()), joined);
            }
            if (const QJsonArray choices = q["choices"].toArray(); !choices.isEmpty()) {
                TqzWideStringList* options = field->GetAllowedValues();
                ASSERT_TRUE(options);
                ASSERT_EQ(options->GetCount(), choices.size());
                for (int i = 0; i < options->GetCount(); ++i)
                    EXPECT_EQ(U8(options->Get(i)), choices[i].toString().toStdString());
            }
        }
        EXPECT_EQ(seen.size(), byName.size());
        // A page's wrappers are the numbered ones of that page, in order.
        std::map<int32_t, std::vector<std::pair<std::u16string, TqzPDFFormFieldType>>> numbered, byPage;
        for (int32_t n = 1; n <= count; ++n) {
            const auto typed = d.GetPDFFormField(n);
            numbered[typed->GetPageNum()].emplace_back(typed->GetQualifiedName(), typed->GetFieldType());
        }
        for (int32_t p = 0; p <= d.PageCount() + 1; ++p)
            for (const auto& typed : d.GetPDFFormFieldsOfPage(p)) {
                EXPECT_EQ(typed->GetPageNum(), p);
                byPage[p].emplace_back(typed->GetQualifiedName(), typed->GetFieldType());
            }
        EXPECT_EQ(byPage, numbered);
    }
    EXPECT_GE(forms, 5);
}

TEST_F(FormFields, NumberingCountsOverPagesAndNamesCompareExactly) {
    const fs::path pdf = Pages203();
    ASSERT_FALSE(pdf.empty());
    ASSERT_TRUE(doc.LoadFromFile(pdf));
    EXPECT_EQ(doc.GetFormFieldCount(), 5);
    const auto third = doc.GetFormField(3);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->GetFieldName(), u"c");
    EXPECT_EQ(third->GetPageNum(), 3);
    EXPECT_TRUE(third->GetRequired());
    EXPECT_EQ(doc.GetFieldIndexOf(u"c"), 3);
    EXPECT_EQ(doc.GetFieldIndexOf(u"C"), 0);
    EXPECT_EQ(doc.GetFieldIndexOf(u"zz"), 0);
    EXPECT_FALSE(doc.GetFormField(0));
    EXPECT_FALSE(doc.GetPDFFormField(6));
    // By name any case finds it; no such name raises.
    EXPECT_EQ(doc.GetPDFFormField(u"E")->GetFieldName(), u"e");
    EXPECT_THROW(doc.GetFormField(u"nothing"), EFieldNotFound);
    // The listing does not depend on the count kept before.
    const auto lines = doc.GetFormFieldValues();
    ASSERT_EQ(lines->GetCount(), 5);
    EXPECT_EQ(lines->Get(0), u"a=one");
    EXPECT_EQ(lines->Get(3), u"d=Off");
    TqzExPDFDocument empty;
    EXPECT_EQ(empty.GetFormFieldCount(), 0);
    EXPECT_FALSE(empty.GetFormFieldValues());
}

TEST_F(FormFields, FillingFromLinesReachesTheSavedFile) {
    const fs::path pdf = Pages203();
    ASSERT_TRUE(doc.LoadFromFile(pdf));
    TqzWideStringList data;
    for (const char16_t* line : {u"a=x=y", u"a=second value is ignored", u"=no name", u"nobody=1", u"no equals sign",
                                 u"d=Maybe", u"e=", u"c=\u0633\u0644\u0627\u0645"})
        data.Add(line);
    // Before anything was counted, nothing changes.
    doc.SetFormFields(data);
    EXPECT_EQ(doc.GetFormFieldValues()->Get(0), u"a=one");
    ASSERT_EQ(doc.GetFormFieldCount(), 5);
    doc.SetFormFields(data);
    const fs::path out = dir / "filled.pdf";
    doc.SaveToFile(out, false, false);

    std::map<std::string, std::string> values;
    for (const QJsonObject& f : QpdfFields(out)) values[f["fullname"].toString().toStdString()] = QpdfText(f["value"]);
    EXPECT_EQ(values["a"], "x=y");
    EXPECT_EQ(values["c"], utf8(u"\u0633\u0644\u0627\u0645"));
    EXPECT_EQ(values["e"], "");
    // A check box given neither of its states keeps its own.
    EXPECT_EQ(values["d"], "Off");
    EXPECT_EQ(values["b"], "");

    // A state it has is taken.
    TqzExPDFDocument again;
    ASSERT_TRUE(again.LoadFromFile(out));
    ASSERT_EQ(again.GetFormFieldCount(), 5);
    TqzWideStringList on;
    on.Add(u"d=Yes");
    again.SetFormFields(on);
    EXPECT_TRUE(again.GetFormField(u"d")->GetIsChecked());
}

TEST_F(FormFields, RemovingAFieldAndWrappersOverFieldsThatWentAway) {
    const fs::path pdf = Pages203();
    ASSERT_TRUE(doc.LoadFromFile(pdf));
    auto typed = doc.GetPDFFormField(3);
    auto untyped = doc.GetFormField(u"c");
    ASSERT_TRUE(typed->IsAttached());
    // Linked viewers are told of a removal, as of an addition, so that they
    // drop the field's widget; nothing removed tells nothing.
    Recorder viewer;
    doc.RegisterLinkedControl(&viewer);
    doc.RemoveFormField(99);  // no such field: nothing
    doc.RemoveFormField(u"C");  // names compare exactly: nothing
    EXPECT_EQ(doc.GetFormFieldCount(), 5);
    EXPECT_TRUE(viewer.seen.empty());
    doc.RemoveFormField(3);
    EXPECT_EQ(doc.GetFormFieldCount(), 4);
    EXPECT_EQ(viewer.seen, std::vector<TqzLinkedNotice>{TqzLinkedNotice::PageContentChanged});
    EXPECT_EQ(doc.GetFieldIndexOf(u"d"), 3);
    // The wrappers of the removed field read defaults and write nothing.
    EXPECT_FALSE(typed->IsAttached());
    EXPECT_EQ(typed->GetFieldName(), u"");
    typed->SetValue(u"ignored");
    EXPECT_EQ(untyped->GetFieldValue(), u"");
    EXPECT_FALSE(untyped->GetRequired());
    doc.RemoveFormField(u"a");
    EXPECT_EQ(doc.GetFieldIndexOf(u"b"), 1);
    EXPECT_EQ(viewer.seen.size(), 2u);
    doc.UnRegisterLinkedControl(&viewer);

    // Another document loaded: wrappers of the first reach nothing.
    auto e = doc.GetFormField(u"e");
    ASSERT_TRUE(e->IsAttached());
    ASSERT_TRUE(doc.LoadFromFile(pdf));
    // A wrapper stands for the field of the load it was made under: the
    // same file loaded again is another load.
    EXPECT_FALSE(e->IsAttached());
    const fs::path other = FormFile(dir, "other", {{{"/FT /Tx /T (z) /Rect [1 1 20 20]"}}});
    ASSERT_TRUE(doc.LoadFromFile(other));
    EXPECT_FALSE(e->IsAttached());
    EXPECT_EQ(e->GetFieldValue(), u"");

    const fs::path out = dir / "removed.pdf";
    ASSERT_TRUE(doc.LoadFromFile(pdf));
    doc.RemoveFormField(u"d");
    doc.SaveToFile(out, false, false);
    std::set<std::string> names;
    for (const QJsonObject& f : QpdfFields(out)) names.insert(f["fullname"].toString().toStdString());
    EXPECT_EQ(names, (std::set<std::string>{"a", "b", "c", "e"}));
}

TEST_F(FormFields, WrappersFindTheirOwnFieldAfterEveryEditOfTheirPage) {
    // Wrappers resolve their field on every use; whatever speeds that up
    // must follow the page through additions and removals (the fields
    // after a removed one move up in the page's list).
    ASSERT_TRUE(doc.LoadFromFile(Pages203()));
    std::map<std::u16string, std::unique_ptr<TqzPDFFormField>> wrappers;
    for (const char16_t* name : {u"a", u"b", u"c", u"d", u"e"}) wrappers[name] = doc.GetPDFFormField(name);
    auto check = [&](const std::set<std::u16string>& gone) {
        // Read page by page in turn, then the other way round.
        for (const char16_t* name : {u"c", u"a", u"e", u"b", u"d", u"e", u"a"}) {
            SCOPED_TRACE(U8(name));
            TqzPDFFormField& w = *wrappers.at(name);
            EXPECT_EQ(w.IsAttached(), !gone.contains(name));
            EXPECT_EQ(w.GetFieldName(), gone.contains(name) ? u"" : std::u16string(name));
        }
    };
    check({});
    TqzPDFFormTextField added;
    added.SetFieldName(u"f");
    added.SetRect({50, 50, 250, 70});
    ASSERT_TRUE(doc.AddFormField(added, 3));
    EXPECT_EQ(added.GetFieldName(), u"f");
    check({});
    doc.RemoveFormField(u"c");  // the first of its page: d and e move up
    check({u"c"});
    EXPECT_EQ(doc.GetPDFFormField(u"e")->GetFieldName(), u"e");
    // One out, one in: the page lists as many fields as before.
    doc.RemoveFormField(u"d");
    TqzPDFFormTextField other;
    other.SetFieldName(u"g");
    other.SetRect({50, 100, 250, 120});
    ASSERT_TRUE(doc.AddFormField(other, 3));
    check({u"c", u"d"});
    EXPECT_EQ(other.GetFieldName(), u"g");
    EXPECT_EQ(added.GetFieldName(), u"f");
    EXPECT_EQ(doc.GetFieldIndexOf(u"g"), 5);
}

TEST_F(FormFields, RadioGroupsCountOnceAndRemoveWhole) {
    ORIVANT_REQUIRE_FIXTURE(::orivant::test::corpusDir());
    const fs::path pdf = corpusDir() / "sample-files" / "libreoffice-form.pdf";
    ORIVANT_REQUIRE_FIXTURE(pdf);
    ASSERT_TRUE(doc.LoadFromFile(pdf));
    const int32_t count = doc.GetFormFieldCount();
    const int32_t n = doc.GetFieldIndexOf(u"female");
    ASSERT_GT(n, 0);
    auto radio = doc.GetPDFFormField(n);
    ASSERT_EQ(radio->GetFieldType(), TqzPDFFormFieldType::ftRadio);
    auto* group = static_cast<TqzPDFFormRadioButton*>(radio.get());
    EXPECT_EQ(group->GetItemCount(), 2);
    doc.RemoveFormField(u"female");
    EXPECT_EQ(doc.GetFormFieldCount(), count - 1);
    EXPECT_FALSE(radio->IsAttached());
    const fs::path out = dir / "noradio.pdf";
    doc.SaveToFile(out, false, false);
    for (const QJsonObject& f : QpdfFields(out)) EXPECT_NE(f["fullname"].toString(), "female");
}

TEST_F(FormFields, RectIsInScreenPixelsAndAUnitMakesItsNumbersPoints) {
    const fs::path pdf = MakePdf(dir, "blank", {{"", ""}});
    ASSERT_TRUE(doc.LoadFromFile(pdf));
    // The rectangle is set and read in pixels (96 to the inch). Applying a
    // unit takes the numbers (and the border's width) to be in that unit
    // and makes them points, once: an inch lands at 72 points (96 pixels),
    // pixels stay where they were, and so on.
    struct TCase {
        TqzMeasurementUnit Unit;
        TqzRect Rect;
        double Factor;  // MeasurementUnitToPoints(Unit, x) / x
    };
    const TCase cases[] = {{muPixels, {96, 96, 288, 120}, 0.75},
                           {muPoints, {100, 300, 200, 320}, 1},
                           {muInches, {1, 1, 3, 1.5}, 72},
                           {muMM, {20, 30, 90, 40}, 2.83464},
                           {muTwips, {1440, 2000, 4000, 2400}, 0.05}};
    int k = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(k);
        TqzPDFFormTextField field;
        field.SetFieldName(u"f" + std::u16string(1, char16_t(u'0' + k++)));
        ASSERT_TRUE(field.SetRect(c.Rect));
        // Pixels in, the same pixels out.
        EXPECT_NEAR(field.GetRect().Left, c.Rect.Left, 1e-9);
        EXPECT_NEAR(field.GetRect().Bottom, c.Rect.Bottom, 1e-9);
        field.GetBorderAttribute().SetBorderWidth(2);
        field.SetMeasurementUnit(c.Unit);
        // Points read back as pixels of 96 to the inch.
        const double toPixels = c.Factor * 96 / 72;
        const TqzRect r = field.GetRect();
        EXPECT_NEAR(r.Left, c.Rect.Left * toPixels, 1e-6);
        EXPECT_NEAR(r.Top, c.Rect.Top * toPixels, 1e-6);
        EXPECT_NEAR(r.Right, c.Rect.Right * toPixels, 1e-6);
        EXPECT_NEAR(r.Bottom, c.Rect.Bottom * toPixels, 1e-6);
        EXPECT_NEAR(field.GetBorderAttribute().GetBorderWidth(), 2 * c.Factor, 1e-9);
        // Placing the field applies points: nothing moves.
        ASSERT_TRUE(doc.AddFormField(field, 1));
        EXPECT_NEAR(field.GetRect().Right, c.Rect.Right * toPixels, 1e-6);
        EXPECT_NEAR(field.GetBorderAttribute().GetBorderWidth(), 2 * c.Factor, 1e-9);
    }
    const fs::path out = dir / "units.pdf";
    doc.SaveToFile(out, false, false);

    TqzExPDFDocument again;
    ASSERT_TRUE(again.LoadFromFile(out));
    ASSERT_EQ(again.GetFormFieldCount(), 5);
    std::set<std::string> peer;
    for (const QJsonObject& f : QpdfFields(out)) peer.insert(f["fullname"].toString().toStdString());
    for (int n = 0; n < 5; ++n) {
        SCOPED_TRACE(n);
        const TCase& c = cases[n];
        EXPECT_TRUE(peer.count("f" + std::to_string(n)));
        // The file holds the points the unit says, from the bottom of the
        // 792-point page: 72 for an inch.
        const TqzRect file = again.GetFormField(n + 1)->GetFieldRect();
        EXPECT_NEAR(std::min(file.Left, file.Right), c.Rect.Left * c.Factor, 1e-3);
        EXPECT_NEAR(std::max(file.Left, file.Right), c.Rect.Right * c.Factor, 1e-3);
        EXPECT_NEAR(std::max(file.Top, file.Bottom), 792 - c.Rect.Top * c.Factor, 1e-3);
        EXPECT_NEAR(std::min(file.Top, file.Bottom), 792 - c.Rect.Bottom * c.Factor, 1e-3);
        auto loaded = again.GetPDFFormField(n + 1);
        EXPECT_NEAR(loaded->GetRect().Top, c.Rect.Top * c.Factor * 96 / 72, 1e-3);
        EXPECT_NEAR(loaded->GetBorderAttribute().GetBorderWidth(), 2 * c.Factor, 1e-3);
        // A document's field moved in pixels lands there, in points 3/4.
        ASSERT_TRUE(loaded->SetRect({48, 96, 144, 120}));
        EXPECT_NEAR(loaded->GetRect().Left, 48, 1e-9);
        EXPECT_NEAR(loaded->GetRect().Bottom, 120, 1e-9);
        const TqzRect moved = again.GetFormField(n + 1)->GetFieldRect();
        EXPECT_NEAR(std::min(moved.Left, moved.Right), 36, 1e-9);
        EXPECT_NEAR(std::min(moved.Top, moved.Bottom), 792 - 90, 1e-9);
    }
}

// On a screen of 120 dpi the rectangle reads in that screen's pixels, but
// placing a field (which applies points) must leave it where it was set:
// the file holds the points the 96-dpi pixels gave.
TEST_F(FormFields, PlacingAFieldKeepsItsRectangleAtAnyScreenDPI) {
    struct DPIGuard {
        ~DPIGuard() { SetScreenDPI(96); }
    } guard;
    const fs::path pdf = MakePdf(dir, "blank", {{"", ""}});
    ASSERT_TRUE(doc.LoadFromFile(pdf));
    SetScreenDPI(120);
    TqzPDFFormTextField field;
    field.SetFieldName(u"wide");
    ASSERT_TRUE(field.SetRect({96, 96, 288, 120}));
    field.GetBorderAttribute().SetBorderWidth(2);
    // Points 72, 72, 216, 90 read at 120 dpi.
    EXPECT_NEAR(field.GetRect().Left, 120, 1e-9);
    EXPECT_NEAR(field.GetRect().Bottom, 150, 1e-9);
    ASSERT_TRUE(doc.AddFormField(field, 1));
    const TqzRect r = field.GetRect();
    EXPECT_NEAR(r.Left, 120, 1e-6);
    EXPECT_NEAR(r.Top, 120, 1e-6);
    EXPECT_NEAR(r.Right, 360, 1e-6);
    EXPECT_NEAR(r.Bottom, 150, 1e-6);
    EXPECT_NEAR(field.GetBorderAttribute().GetBorderWidth(), 2, 1e-9);
    const TqzRect file = doc.GetFormField(1)->GetFieldRect();
    EXPECT_NEAR(std::min(file.Left, file.Right), 72, 1e-6);
    EXPECT_NEAR(std::max(file.Left, file.Right), 216, 1e-6);
    EXPECT_NEAR(std::max(file.Top, file.Bottom), 792 - 72, 1e-6);
    EXPECT_NEAR(std::min(file.Top, file.Bottom), 792 - 90, 1e-6);
    // Another unit still takes the set numbers to be in that unit.
    TqzPDFFormTextField inches;
    ASSERT_TRUE(inches.SetRect({1, 1, 3, 1.5}));
    inches.SetMeasurementUnit(muInches);
    // 3 inches are 216 points, 360 pixels of this screen.
    EXPECT_NEAR(inches.GetRect().Right, 3 * 120.0, 1e-6);
}

// The events no operation raises stay quiet through a load, a save and a
// field's rename, and the two ActivateLinks calls leave the document as it
// was, whatever page range they are given.
TEST_F(FormFields, QuietEventsStayQuietAndActivateLinksChangesNothing) {
    TqzPDFDocument d;
    int progress = 0, warnings = 0, renames = 0;
    d.OnIOProgress = [&](TqzCustomPDFDocument&, int32_t) { ++progress; };
    d.OnWarning = [&](TqzCustomPDFDocument&, const std::u16string&) { ++warnings; };
    d.OnRenameField = [&](auto&&...) { ++renames; };
    ASSERT_TRUE(d.LoadFromFile(Pages203()));
    auto state = [&d] {
        std::vector<std::string> out{std::to_string(d.PageCount())};
        for (int32_t p = 1; p <= d.PageCount(); ++p) out.push_back(std::to_string(d.GetAnnotations(p)->Count()));
        for (int32_t n = 1; n <= d.GetFormFieldCount(); ++n) {
            auto f = d.GetPDFFormField(n);
            out.push_back(QString::fromStdU16String(f->GetFieldName() + u"=" + f->GetValue()).toStdString());
        }
        return out;
    };
    const std::vector<std::string> before = state();
    ASSERT_EQ(before.size(), 1u + 3u + 5u);
    d.ActivateLinks();
    for (const char16_t* range : {u"1-3", u"2", u"", u"9-1", u"junk"}) d.ActivateLinks(range);
    EXPECT_EQ(state(), before);

    d.GetPDFFormField(1)->SetFieldName(u"renamed");
    EXPECT_EQ(d.GetPDFFormField(1)->GetFieldName(), u"renamed");
    const fs::path out = dir / "quiet.pdf";
    d.SaveToFile(out, false, false);
    TqzPDFDocument again;
    again.OnIOProgress = d.OnIOProgress;
    again.OnWarning = d.OnWarning;
    again.OnRenameField = d.OnRenameField;
    ASSERT_TRUE(again.LoadFromFile(out));
    EXPECT_EQ(again.GetPDFFormField(1)->GetFieldName(), u"renamed");
    EXPECT_EQ(progress, 0);
    EXPECT_EQ(warnings, 0);
    EXPECT_EQ(renames, 0);
}

TEST_F(FormFields, RectOfBadSizesGivesAPlainRectangle) {
    const fs::path pdf = MakePdf(dir, "blank", {{"", ""}});
    ASSERT_TRUE(doc.LoadFromFile(pdf));
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    const double big = TqzPDFFormField::kMaxFieldCoordinate / 0.75;  // pixels of the largest edge
    struct TCase {
        const char* name;
        TqzRect in;
        bool written;
        TqzRect out;  // pixels, as read back
    } cases[] = {
        {"negative width and height", {200, 100, 100, 50}, true, {100, 50, 200, 100}},
        {"negative edges", {-40, -20, -10, -4}, true, {-40, -20, -10, -4}},
        {"huge", {-1e300, 0, 1e300, 1e18}, true, {-big, 0, big, big}},
        {"empty", {10, 10, 10, 10}, true, {10, 10, 10, 10}},
        {"infinite", {0, 0, inf, 10}, false, {}},
        {"not a number", {nan, 0, 10, 10}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TqzPDFFormTextField field;
        ASSERT_TRUE(field.SetRect({1, 2, 3, 4}));
        EXPECT_EQ(field.SetRect(c.in), c.written);
        const TqzRect r = field.GetRect();
        const TqzRect want = c.written ? c.out : TqzRect{1, 2, 3, 4};
        EXPECT_NEAR(r.Left, want.Left, 1e-6 * std::max(1.0, std::fabs(want.Left)));
        EXPECT_NEAR(r.Top, want.Top, 1e-6 * std::max(1.0, std::fabs(want.Top)));
        EXPECT_NEAR(r.Right, want.Right, 1e-6 * std::max(1.0, std::fabs(want.Right)));
        EXPECT_NEAR(r.Bottom, want.Bottom, 1e-6 * std::max(1.0, std::fabs(want.Bottom)));
    }
    // The huge one placed and saved: the file is a plain one qpdf reads.
    TqzPDFFormTextField huge;
    huge.SetFieldName(u"huge");
    ASSERT_TRUE(huge.SetRect({-1e300, 0, 1e300, 1e18}));
    ASSERT_TRUE(doc.AddFormField(huge, 1));
    const fs::path out = dir / "huge.pdf";
    doc.SaveToFile(out, false, false);
    EXPECT_EQ(run({"qpdf", "--check", out.string()}).exitCode, 0);
    // A wrapper without a field writes nothing and reads nothing.
    TqzPDFFormField none(nullptr, 0, 0);
    EXPECT_FALSE(none.SetRect({1, 2, 3, 4}));
    EXPECT_EQ(none.GetRect().Right, 0);
}

TEST(FormFieldWrappers, GreyBackgroundsReadAsWhite) {
    TqzPDFFormTextField field;
    for (uint32_t colour : {0x000000u, 0x3366CCu, 0xFFFFFFu}) {
        field.SetBackgroundColor(colour);
        EXPECT_EQ(field.GetBackgroundColor(), colour);
    }
    // A grey /BG of a file's field: white, whatever its level; the border
    // keeps its grey.
    TqzPDColorValue grey;
    grey.ColorSpace = TqzPDColorSpaceType::csDeviceGray;
    grey.Value = {0.25, 0, 0, 0};
    field.Field()->SetBackGroundColor(grey);
    field.Field()->SetBorderColor(grey);
    EXPECT_EQ(field.GetBackgroundColor(), 0xFFFFFFu);
    EXPECT_EQ(field.GetBorderColor(), 0x404040u);
}

TEST(FormFieldWrappers, FlagsKindsAndValuesOfNewWrappers) {
    EXPECT_EQ(TqzPDFFormRadioItem().GetFieldType(), TqzPDFFormFieldType::ftText);
    EXPECT_EQ(TqzPDFFormComboBox().GetFieldType(), TqzPDFFormFieldType::ftComboBox);
    EXPECT_EQ(TqzPDFFormPushButton().GetBackgroundColor(), 0xF0F0F0u);
    EXPECT_EQ(TqzPDFFormListBox().GetBackgroundColor(), 0xFFFFFFu);

    // Print missing reads as NoPrint; writing Locked sets both locks.
    EXPECT_EQ(FlagsToAdditionalPreferences(PDAnnotFlagBit(afNoZoom), true),
              AdditionalPreferenceBit(afpNoZoom) | AdditionalPreferenceBit(afpNoPrint));
    EXPECT_EQ(AdditionalPreferencesToFlags(AdditionalPreferenceBit(afpLocked)),
              PDAnnotFlagBit(afLocked) | PDAnnotFlagBit(afLockedContents));
    EXPECT_EQ(FlagsToAdditionalPreferences(PDAnnotFlagBit(afLockedContents), false),
              AdditionalPreferenceBit(afpNoPrint));

    TqzPDFFormCheckBox box;
    box.SetSymbol(TqzPDFFormCheckboxSymbol::pfcsStar);
    EXPECT_EQ(box.GetSymbol(), TqzPDFFormCheckboxSymbol::pfcsStar);
    box.SetSymbol(static_cast<TqzPDFFormCheckboxSymbol>(9));  // no such mark: kept
    EXPECT_EQ(box.GetSymbol(), TqzPDFFormCheckboxSymbol::pfcsStar);

    TqzPDFFormListBox list;
    list.AddItem(u"first");
    list.AddItem(u"second");
    EXPECT_EQ(list.GetOptions(-1), u"");
    list.SetSelectedItemIndex(1);
    EXPECT_EQ(list.GetSelectedItemIndex(), 0);
    EXPECT_EQ(list.GetValue(), u"second");

    TqzPDFFormRadioButton group;
    TqzPDFFormRadioItem item;
    item.SetValue(u"A");
    EXPECT_EQ(group.AddItem(item), 0);
    EXPECT_FALSE(item.IsAttached());  // the group has its widget now
    EXPECT_EQ(group.AddItem(item), -1);
    EXPECT_EQ(group.GetItemCount(), 1);

    TqzPDFFormSignature sig;
    EXPECT_EQ(sig.GetSignature(), sig.GetSignature());

    for (uint32_t c : {0x000000u, 0x0080FFu, 0xFFFFFFu, 0x123456u})
        EXPECT_EQ(StringToColor(ColorToString(c)), c) << c;
    EXPECT_EQ(ColorToString(0x0000FF), u"clRed");
    EXPECT_EQ(ColorToString(0x123456), u"$00123456");
    EXPECT_THROW(StringToColor(u"notacolour"), EConvertError);
}

TEST_F(FormFields, UntypedWrapperOfOtherKindsAndVisibility) {
    const fs::path pdf = Pages203();
    ASSERT_TRUE(doc.LoadFromFile(pdf));
    auto box = doc.GetFormField(u"d");
    EXPECT_EQ(box->GetFieldType(), TqzPDFFormFieldType::ftCheckBox);
    EXPECT_EQ(box->GetMaxLen(), 0);
    box->SetMaxLen(5);  // not a text field: ignored
    EXPECT_EQ(box->GetMaxLen(), 0);
    EXPECT_FALSE(box->GetAllowedValues());
    box->SetVisible(false);
    EXPECT_FALSE(box->GetVisible());
    EXPECT_TRUE(box->GetAdditionalPreferences() & AdditionalPreferenceBit(afpHidden));
    box->SetVisible(true);
    EXPECT_FALSE(box->GetAdditionalPreferences() &
                 (AdditionalPreferenceBit(afpInvisible) | AdditionalPreferenceBit(afpHidden)));
    box->SetPrintable(false);
    EXPECT_FALSE(box->GetPrintable());
    EXPECT_TRUE(box->GetAdditionalPreferences() & AdditionalPreferenceBit(afpNoPrint));
    auto text = doc.GetFormField(u"a");
    EXPECT_EQ(text->GetDefaultFont().ActualSize, 10);
    EXPECT_EQ(text->GetDefaultFont().Color, u"clBlack");
    const TqzRect r = text->GetFieldRect();
    EXPECT_EQ(r.Left, 50);
    EXPECT_EQ(r.Right, 250);
}

TEST_F(FormFields, SubmitUrlAndSigningThroughTheUntypedWrapper) {
    ORIVANT_REQUIRE_FIXTURE(::orivant::test::corpusDir());
    ORIVANT_REQUIRE_TOOL("openssl");
    ORIVANT_REQUIRE_TOOL("pdfsig");
    const fs::path latex = corpusDir() / "sample-files" / "pdflatex-forms.pdf";
    ORIVANT_REQUIRE_FIXTURE(latex);
    ASSERT_TRUE(doc.LoadFromFile(latex));
    EXPECT_EQ(doc.GetFormField(u"Submit")->GetSubmitURL(), u"http://exampe.com");
    EXPECT_EQ(doc.GetFormField(u"Name")->GetSubmitURL(), u"");

    const fs::path key = dir / "key.pem", cert = dir / "cert.pem", pfx = dir / "id.pfx";
    ASSERT_EQ(run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key.string(), "-out",
                   cert.string(), "-days", "2", "-subj", "/CN=Field Signer"})
                  .exitCode,
              0);
    ASSERT_EQ(run({"openssl", "pkcs12", "-export", "-inkey", key.string(), "-in", cert.string(), "-out", pfx.string(),
                   "-passout", "pass:s3cret"})
                  .exitCode,
              0);
    const fs::path pdf = FormFile(dir, "sig", {{{"/FT /Sig /T (approval) /Rect [50 700 250 740]"},
                                                {"/FT /Tx /T (t) /Rect [50 600 250 620]"}}});
    ASSERT_TRUE(doc.LoadFromFile(pdf));
    ASSERT_EQ(doc.GetFormFieldCount(), 2);
    doc.GetFormField(u"t")->Fill(pfx.string(), "s3cret", "not a signature field", "", "");  // left alone
    doc.GetFormField(u"approval")->Fill(pfx.string(), "s3cret", "Approved", "Here", "");
    const fs::path out = dir / "signed.pdf";
    doc.SaveToFile(out, false, false);
    const CommandResult sig = run({"pdfsig", out.string()});
    EXPECT_NE(sig.out.find("Signature #1"), std::string::npos) << sig.out;
    EXPECT_EQ(sig.out.find("Signature #2"), std::string::npos) << sig.out;
    EXPECT_NE(sig.out.find("Field Signer"), std::string::npos) << sig.out;
}

TEST_F(FormFields, PushButtonActionsOfNewAndLoadedButtons) {
    const fs::path pdf = MakePdf(dir, "blank", {{"", ""}});
    ASSERT_TRUE(doc.LoadFromFile(pdf));
    TqzPDFFormPushButton submit;
    EXPECT_EQ(submit.GetAction(), TqzPushButtonAction::pbaNone);
    submit.SetSubmitURL(u"http://nowhere.example/");  // no submit action: nothing
    EXPECT_EQ(submit.GetSubmitURL(), u"");
    // A format needs a submit action: one is made.
    submit.SetFormSubmitFormat(TqzFormSubmitFormat::fsfXML);
    EXPECT_EQ(submit.GetAction(), TqzPushButtonAction::pbaSubmit);
    EXPECT_EQ(submit.GetFormSubmitFormat(), TqzFormSubmitFormat::fsfXML);
    submit.SetSubmitURL(u"http://forms.example/post");
    submit.SetFieldName(u"send");
    submit.SetNormalCaption(u"Send");
    submit.SetRect({72, 72, 172, 100});
    ASSERT_TRUE(doc.AddFormField(submit, 1));

    TqzPDFFormPushButton script;
    script.SetJavaScript(u"app.alert('hi');");
    EXPECT_EQ(script.GetAction(), TqzPushButtonAction::pbaJavaScript);
    script.SetAction(TqzPushButtonAction::pbaNone);  // nothing
    EXPECT_EQ(script.GetJavaScript(), u"app.alert('hi');");
    script.SetFieldName(u"say");
    script.SetRect({72, 120, 172, 148});
    ASSERT_TRUE(doc.AddFormField(script, 1));
    const fs::path out = dir / "buttons.pdf";
    doc.SaveToFile(out, false, false);

    std::map<std::string, std::string> objects;
    for (const QJsonObject& f : QpdfFields(out)) {
        const std::string obj = f["object"].toString().toStdString();
        objects[f["fullname"].toString().toStdString()] =
            run({"qpdf", "--show-object=" + obj.substr(0, obj.find(' ')), out.string()}).out;
    }
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_NE(objects["send"].find("/SubmitForm"), std::string::npos) << objects["send"];
    EXPECT_NE(objects["send"].find("http://forms.example/post"), std::string::npos) << objects["send"];
    EXPECT_NE(objects["say"].find("/JavaScript"), std::string::npos) << objects["say"];

    TqzExPDFDocument again;
    ASSERT_TRUE(again.LoadFromFile(out));
    ASSERT_EQ(again.GetFormFieldCount(), 2);
    auto loaded = again.GetPDFFormField(u"send");
    auto* button = dynamic_cast<TqzPDFFormPushButton*>(loaded.get());
    ASSERT_TRUE(button);
    EXPECT_EQ(button->GetAction(), TqzPushButtonAction::pbaSubmit);
    EXPECT_EQ(button->GetSubmitURL(), u"http://forms.example/post");
    EXPECT_EQ(button->GetNormalCaption(), u"Send");
}

TEST_F(FormFields, AWidgetAloneIsRefusedAndBindsNoOtherField) {
    // A radio item is one widget of a group: placed on its own, the page
    // writes nothing for it, so nothing may be bound to it either (the
    // form's last field "e" was renamed and rewritten through it).
    ASSERT_TRUE(doc.LoadFromFile(Pages203()));
    TqzPDFFormRadioItem item;
    item.SetRect({50, 50, 70, 70});
    EXPECT_FALSE(doc.AddFormField(item, 3));
    EXPECT_EQ(item.GetObjNumber(), 0u);
    item.SetFieldName(u"stolen");
    item.SetValue(u"overwritten");
    EXPECT_EQ(doc.GetFormFieldCount(), 5);
    EXPECT_EQ(doc.GetPDFFormField(u"e")->GetFieldName(), u"e");
    const fs::path out = dir / "item.pdf";
    doc.SaveToFile(out, false, false);
    std::map<std::string, std::string> values;
    for (const QJsonObject& f : QpdfFields(out))
        values[f["fullname"].toString().toStdString()] = QpdfText(f["value"]);
    EXPECT_EQ(values, (std::map<std::string, std::string>{
                          {"a", "one"}, {"b", ""}, {"c", ""}, {"d", "Off"}, {"e", ""}}));
    // The item still works as a group's widget.
    ASSERT_TRUE(doc.LoadFromFile(out));
    TqzPDFFormRadioButton group;
    group.SetFieldName(u"choice");
    EXPECT_EQ(group.AddItem(item), 0);
    EXPECT_TRUE(doc.AddFormField(group, 3));
    EXPECT_EQ(doc.GetFormFieldCount(), 6);
}

TEST_F(FormFields, WrappersFollowTheirPageWhenItMoves) {
    ASSERT_TRUE(doc.LoadFromFile(Pages203()));
    auto typed = doc.GetPDFFormField(u"c");  // page 3
    auto untyped = doc.GetFormField(u"a");   // page 1
    ASSERT_EQ(typed->GetPageNum(), 3);
    doc.MovePage(3, 1);  // c d e | a b | -
    EXPECT_EQ(typed->GetFieldName(), u"c");
    EXPECT_EQ(typed->GetPageNum(), 1);
    typed->SetValue(u"moved");
    EXPECT_EQ(untyped->GetFieldName(), u"a");
    EXPECT_EQ(untyped->GetPageNum(), 2);
    untyped->SetFieldValue(u"also moved");
    doc.MovePage(1, 3);  // a b | - | c d e
    EXPECT_EQ(typed->GetPageNum(), 3);
    EXPECT_EQ(typed->GetValue(), u"moved");
    const fs::path out = dir / "moved.pdf";
    doc.SaveToFile(out, false, false);
    std::map<std::string, std::string> values;
    for (const QJsonObject& f : QpdfFields(out))
        values[f["fullname"].toString().toStdString()] = QpdfText(f["value"]);
    EXPECT_EQ(values["c"], "moved");
    EXPECT_EQ(values["a"], "also moved");
    // Its page deleted, the wrapper reaches nothing.
    ASSERT_TRUE(doc.LoadFromFile(out));
    typed = doc.GetPDFFormField(u"c");
    ASSERT_EQ(typed->GetPageNum(), 3);
    doc.DeletePages(u"3");
    EXPECT_FALSE(typed->IsAttached());
    EXPECT_EQ(typed->GetFieldName(), u"");
}

TEST_F(FormFields, BorderWidthsNoReaderCanReadAreRefused) {
    // 1e20 written out is 21 digits: qpdf cannot read the object and drops
    // the field. Each way to set a width refuses it, changing nothing.
    ASSERT_TRUE(doc.LoadFromFile(Pages203()));
    auto typed = doc.GetPDFFormField(u"a");
    auto untyped = doc.GetFormField(u"b");
    const double bad[] = {1e20, -1, std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity()};
    for (const double v : bad) {
        SCOPED_TRACE(v);
        EXPECT_THROW(typed->GetBorderAttribute().SetBorderWidth(v), EInvalidNumber);
        TqzBorderAttribute loose;
        EXPECT_THROW(loose.SetBorderWidth(v), EInvalidNumber);
        EXPECT_EQ(loose.GetBorderWidth(), 1);
        TqzPDFFormTextField fresh;
        EXPECT_THROW(fresh.GetBorderAttribute().SetBorderWidth(v), EInvalidNumber);
    }
    typed->GetBorderAttribute().SetBorderWidth(3);
    TqzBorderAttribute four;
    four.SetBorderWidth(4);
    untyped->SetBorderAttribute(four);
    typed->SetBorderAttribute(four);
    const fs::path out = dir / "widths.pdf";
    doc.SaveToFile(out, false, false);
    EXPECT_EQ(run({"qpdf", "--check", out.string()}).exitCode, 0);
    EXPECT_EQ(QpdfFields(out).size(), 5u);
    TqzExPDFDocument again;
    ASSERT_TRUE(again.LoadFromFile(out));
    EXPECT_EQ(again.GetPDFFormField(u"a")->GetBorderAttribute().GetBorderWidth(), 4);
    EXPECT_EQ(again.GetFormField(u"b")->GetBorderAttribute().GetBorderWidth(), 4);
}
