// The PDF value family: names, strings, arrays and dictionaries with their
// lookups through a document, copies, stream objects and xref entries.
#include "MemoryStream.h"
#include "PDArray.h"
#include "PDBaseExceptions.h"
#include "PDBoolean.h"
#include "PDCommand.h"
#include "PDDictionary.h"
#include "PDEOF.h"
#include "PDError.h"
#include "PDIndirectRef.h"
#include "PDInteger.h"
#include "PDName.h"
#include "PDNull.h"
#include "PDReal.h"
#include "PDStream.h"
#include "PDString.h"
#include "PDXRefEntry.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// A document holding a few numbered objects.
class FakeDoc : public TqzPDObjectSource {
public:
    // An unknown number gives null, which is how the lookup tests make a dangling reference. The
    // map keeps ownership, so the pointer handed out is borrowed and lives as long as its entry.
    TqzPDBaseObject* GetObject(uint32_t AObjNumber) override {
        ++fetches;
        auto it = objects.find(AObjNumber);
        return it == objects.end() ? nullptr : it->second.get();
    }
    std::map<uint32_t, TqzPDObjectPtr> objects;
    int fetches = 0;
};

// An element that counts its destructions.
class CountedNull : public TqzPDNull {
public:
    explicit CountedNull(int* counter) : FCounter(counter) {}
    ~CountedNull() override { ++*FCounter; }
private:
    // Borrowed: the int must outlive the element, because the destructor writes through it.
    int* FCounter;
};

TqzPDObjectPtr name(std::string_view v) { return std::make_unique<TqzPDName>(v); }
TqzPDObjectPtr integer(int v) { return std::make_unique<TqzPDInteger>(v); }

// Accepts null, since dynamic_cast passes it through. A failed lookup then shows up as a readable
// mismatch instead of a crash.
std::string nameOf(TqzPDBaseObject* o) {
    auto* n = dynamic_cast<TqzPDName*>(o);
    return n ? n->GetValue() : "<not a name>";
}

TEST(PDName, DecodingAndEncoding) {
    struct Case { const char* in; std::string decoded; };
    // An escape cut short by the end of the text loses only its "#", so "AB#4" gives "AB4". One
    // that starts with a non-hex digit vanishes whole, so "A#G1" gives "A". "#00" yields a real
    // zero byte, so that expectation is built with an explicit length.
    const Case cases[] = {
        {"A#20B", "A B"}, {"A#2FB", "A/B"}, {"A#G1", "A"}, {"AB#4", "AB4"}, {"#", ""},
        {"A#41#42", "AAB"}, {"a#2f", "a/"}, {"", ""}, {"Plain", "Plain"}, {"#00x", std::string("\0x", 2)},
    };
    // The constructor and the free function have to agree on every case, the malformed ones
    // included.
    for (const auto& c : cases) {
        EXPECT_EQ(TqzPDName(c.in).GetValue(), c.decoded) << c.in;
        EXPECT_EQ(DecodePDFName(c.in), c.decoded) << c.in;
    }
    // The "#" itself has to be escaped as "#23", or decoding would take it for the start of an
    // escape. Bytes above 0x7F must be read as unsigned: 0xE9 becomes "#E9".
    struct Enc { std::string in; const char* out; };
    const Enc enc[] = {
        {"A B", "A#20B"}, {"a/b#", "a#2Fb#23"}, {"x\t\n\r\f\a", "x#09#0A#0D#0C#07"},
        {"()<>[]{}%", "#28#29#3C#3E#5B#5D#7B#7D#25"}, {"\x80\xE9", "#80#E9"},
        // every byte outside "!".."~" is escaped (a vertical tab ends a name for qpdf)
        {"Im\vage", "Im#0Bage"}, {std::string("\0\x01\x1F\x7F\xFF", 5), "#00#01#1F#7F#FF"}, {"!~", "!~"},
        {"   ", "#20#20#20"}, {"", ""},
    };
    for (const auto& c : enc) EXPECT_EQ(EncodePDFName(c.in), c.out) << c.in;
    // Encoding then decoding gives the name back.
    std::string all;
    // Puts 255 different bytes into one name, so a byte that encoding wrongly leaves alone changes
    // the round trip. Zero is left out here and covered by the table above.
    for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
    EXPECT_EQ(DecodePDFName(EncodePDFName(all)), all);
}

TEST(PDName, CompareAndClone) {
    TqzPDName n("AB", 5, 0);
    EXPECT_TRUE(n.IsName("AB"));
    // IsName decodes its argument before comparing: 0x42 is "B", so "A#42" matches the stored
    // "AB".
    EXPECT_TRUE(n.IsName("A#42"));
    EXPECT_FALSE(n.IsName("ab"));
    EXPECT_FALSE(TqzPDInteger(1).IsName("AB"));
    // A decoded text holding "#41" survives cloning unchanged.
    TqzPDName tricky("A#2341");
    // Decoding is a single pass: "#23" becomes "#", and the "41" after it stays plain text.
    ASSERT_EQ(tricky.GetValue(), "A#41");
    tricky.SetIsChanged(true);
    // The clone has to take the decoded text as it is. Passing it through the decoding constructor
    // again would read "#41" as an escape and give "AA".
    auto copy = tricky.Clone();
    EXPECT_EQ(nameOf(copy.get()), "A#41");
    EXPECT_TRUE(copy->GetIsChanged());
    auto numbered = n.Clone();
    EXPECT_EQ(numbered->GetObjNumber(), 5u);
    n.SetName("#41");  // stored as given
    EXPECT_EQ(n.GetValue(), "#41");
}

TEST(PDString, HexAndLiteral) {
    TqzPDString hex("4142", true);
    EXPECT_EQ(hex.GetString(), "4142");
    // The digits are stored as written and paired into bytes only here: 41 is "A" and 42 is "B".
    EXPECT_EQ(hex.GetHexToString(), "AB");
    EXPECT_EQ(TqzPDString("414", true).GetHexToString(), "A@");  // a missing last digit is 0
    EXPECT_EQ(TqzPDString("4G", true).GetHexToString(), "4G");  // not hex text: as stored
    // The FEFF prefix marks big-endian UTF-16, so 00E9 is one character and comes back as the two
    // UTF-8 bytes C3 A9.
    EXPECT_EQ(TqzPDString("FEFF00E9", true).GetHexToString(), "\xC3\xA9");
    // Without the hex flag the digits are ordinary text, so nothing is converted.
    EXPECT_EQ(TqzPDString("4142", false).GetHexToString(), "4142");

    // Wide text is stored in hex form: the FEFF mark, then four digits for each unit, 0048 for "H"
    // and 0069 for "i".
    TqzPDString fromWide(u"Hi");
    EXPECT_TRUE(fromWide.IsHexString());
    EXPECT_EQ(fromWide.GetString(), "FEFF00480069");
    // The setter takes UTF-8 and keeps the form of the string. This one is hex, so the five bytes
    // turn into three UTF-16 units behind the mark.
    fromWide.SetHexToString("\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(fromWide.GetString(), "FEFF00E9007400E9");
    EXPECT_EQ(fromWide.GetHexToString(), "\xC3\xA9t\xC3\xA9");
    TqzPDString literal("raw");
    // On a string that is not hex the same setter stores the text directly, without a mark or
    // digits.
    literal.SetHexToString("new");
    EXPECT_EQ(literal.GetString(), "new");

    // Starts with the hex flag, both state flags and a number all set to something other than
    // their defaults, so a clone that drops one of them is caught.
    TqzPDString s("x", 3, 1, true);
    s.SetIsChanged(true);
    s.SetIsWritten(true);
    auto c = s.Clone();
    auto* cs = dynamic_cast<TqzPDString*>(c.get());
    ASSERT_TRUE(cs);
    EXPECT_TRUE(cs->IsHexString());
    EXPECT_TRUE(cs->GetIsChanged());
    EXPECT_TRUE(cs->GetIsWritten());
    EXPECT_EQ(cs->GetObjNumber(), 3u);
}

TEST(PDObjects, KindsNumbersAndFlags) {
    FakeDoc doc;
    struct Case { TqzPDObjectPtr obj; TqzPDObjTypes type; const char* typeName; bool changed; uint32_t num; };
    // Values built without a number report kDirect, while commands, the end marker and errors
    // report 0. A reference reports the number it points to. The dictionary is the one kind here
    // that starts out marked as changed.
    Case cases[] = {
        {std::make_unique<TqzPDBoolean>(true), otBoolean, "boolean", false, TqzPDBaseObject::kDirect},
        {std::make_unique<TqzPDInteger>(1), otInteger, "integer", false, TqzPDBaseObject::kDirect},
        {std::make_unique<TqzPDReal>(1.5), otReal, "real", false, TqzPDBaseObject::kDirect},
        {std::make_unique<TqzPDString>("s"), otString, "AnsiString", false, TqzPDBaseObject::kDirect},
        {name("n"), otName, "name", false, TqzPDBaseObject::kDirect},
        {std::make_unique<TqzPDCommand>("obj"), otCommand, "command", false, 0},
        {std::make_unique<TqzPDNull>(), otNull, "null", false, TqzPDBaseObject::kDirect},
        {std::make_unique<TqzPDEOF>(), otEOF, "eof", false, 0},
        {std::make_unique<TqzPDError>(), otError, "error", false, 0},
        {std::make_unique<TqzPDArray>(&doc), otArray, "array", false, TqzPDBaseObject::kDirect},
        {std::make_unique<TqzPDDictionary>(&doc), otDict, "dict", true, TqzPDBaseObject::kDirect},
        {std::make_unique<TqzPDIndirectRef>(7, 0), otIndirectRef, "indirect ref", false, 7},
        {std::make_unique<TqzPDStream>(&doc), otStream, "stream", false, TqzPDBaseObject::kDirect},
    };
    for (auto& c : cases) {
        EXPECT_EQ(c.obj->GetType(), c.type) << c.typeName;
        // Type names are C strings, so their characters are compared and not their addresses.
        EXPECT_STREQ(c.obj->GetTypeName(), c.typeName);
        EXPECT_EQ(c.obj->GetIsChanged(), c.changed) << c.typeName;
        EXPECT_EQ(c.obj->GetObjNumber(), c.num) << c.typeName;
        EXPECT_EQ(c.obj->IsNumber(), c.type == otInteger || c.type == otReal);
        // Every kind clones to the same kind.
        EXPECT_EQ(c.obj->Clone()->GetType(), c.type) << c.typeName;
    }
    EXPECT_TRUE(TqzPDCommand("R").IsCommand("R"));
    EXPECT_FALSE(TqzPDCommand("R").IsCommand("r"));
    // Values copied by Assign; a boolean takes only its value.
    TqzPDInteger i(0);
    // The source object dies at the end of this statement, so the checks below can only pass on
    // values that were copied.
    i.Assign(std::make_unique<TqzPDInteger>(42, 9, 2).get());
    EXPECT_EQ(i.GetValue(), 42);
    EXPECT_EQ(i.GetObjNumber(), 9u);
    TqzPDBoolean b(false);
    b.Assign(std::make_unique<TqzPDBoolean>(true, 9, 2).get());
    EXPECT_TRUE(b.GetValue());
    EXPECT_EQ(b.GetObjNumber(), TqzPDBaseObject::kDirect);
    TqzPDReal r(0);
    r.Assign(&i);  // another kind: numbers only
    EXPECT_EQ(r.GetValue(), 0);
    // The 9 reached i through its own Assign above and is handed on here, while the integer value
    // 42 is not converted.
    EXPECT_EQ(r.GetObjNumber(), 9u);
}

TEST(PDObjects, GenerationNumbersKeepDirectAndCapAtTheLargestGeneration) {
    // Generations above 65535 are cut to it, so 65536 reads as 65535. kDirect is the exception and
    // must come through unchanged, or a direct object would look like a numbered one.
    struct Case {
        uint32_t set;
        uint32_t read;
    } cases[] = {
        {0, 0}, {1, 1}, {65535, 65535}, {65536, 65535}, {4000000000u, 65535},
        {TqzPDBaseObject::kDirect, TqzPDBaseObject::kDirect},
    };
    for (const auto& c : cases) {
        TqzPDIndirectRef ref(5, c.set);
        EXPECT_EQ(ref.GetGenNumber(), c.read) << c.set;
        EXPECT_EQ(ref.Clone()->GetGenNumber(), c.read) << c.set;
        // Starts with numbers different from those of ref, so what is read after Assign must have
        // come from there.
        TqzPDInteger target(0, 9, 3);
        target.Assign(&ref);  // numbers travel with Assign
        EXPECT_EQ(target.GetGenNumber(), c.read) << c.set;
        EXPECT_EQ(target.GetObjNumber(), 5u);
        // A capped or direct generation is not sticky: a later set replaces it.
        target.SetGenNumber(7);
        EXPECT_EQ(target.GetGenNumber(), 7u);
    }
    // Flags and numbers do not disturb each other.
    TqzPDInteger i(-3, 4000000000u, 12);
    // The object number 4000000000 does not fit a signed 32-bit integer, so it also checks that
    // the full unsigned range survives next to the flags.
    i.SetIsWritten(true);
    i.SetIsChanged(true);
    EXPECT_EQ(i.GetValue(), -3);
    EXPECT_EQ(i.GetObjNumber(), 4000000000u);
    EXPECT_EQ(i.GetGenNumber(), 12u);
    EXPECT_TRUE(i.GetIsWritten());
    i.SetIsWritten(false);
    EXPECT_TRUE(i.GetIsChanged());
    EXPECT_FALSE(i.GetIsWritten());
    EXPECT_EQ(TqzPDInteger(1).GetGenNumber(), TqzPDBaseObject::kDirect);
}

TEST(PDDictionary, RepeatedKeysSortingAndRemoval) {
    TqzPDDictionary d;
    d.Add("Type", name("First"));
    d.Add("B", integer(1));
    d.Add("Type", name("Second"));
    d.Add("A", integer(2));
    EXPECT_EQ(d.GetKey(0), "Type");  // insertion order until the first lookup
    // The lookup also sorts the keys, as the next checks show. An index taken before the first
    // lookup may therefore name a different entry afterwards.
    EXPECT_EQ(nameOf(d.LookUp("Type")), "Second");  // the value set last wins
    EXPECT_EQ(d.GetKey(0), "A");
    // Both "Type" entries are still stored. The order is now A, B, Type, Type, and the later of
    // the equal keys is the one that lookups find.
    EXPECT_EQ(d.GetKey(3), "Type");
    // An index past the end gives an empty key.
    EXPECT_EQ(d.GetKey(9), "");
    EXPECT_TRUE(d.IsDict("Second"));
    d.Add("Type", name("Third"));  // added after sorting: still wins
    EXPECT_EQ(nameOf(d.LookUp("Type")), "Third");
    // Takes out one entry, the one a lookup would find. "Third" goes and the older "Second" shows
    // again.
    d.Remove("Type");
    EXPECT_EQ(nameOf(d.LookUp("Type")), "Second");
    d.SetKeyValue("Type", name("Fourth"));
    EXPECT_EQ(nameOf(d.LookUp("Type")), "Fourth");
    // SetKeyValue replaced the winning entry instead of adding one: A, B, "First" and "Fourth"
    // remain.
    EXPECT_EQ(d.GetLength(), 4);
    TqzPDName key("B");
    d.Remove(&key);  // the name form removes too
    EXPECT_EQ(d.LookUp("B"), nullptr);
    d.Add(&key, integer(5));
    EXPECT_EQ(dynamic_cast<TqzPDInteger*>(d.LookUp("B"))->GetValue(), 5);
    TqzPDInteger notAName(1);
    d.Add(&notAName, integer(6));  // ignored
    // Removing "B" left three entries and adding it back made four; the key that is not a name
    // added nothing.
    EXPECT_EQ(d.GetLength(), 4);
    // Keys compare by bytes: case matters, high bytes sort last.
    TqzPDDictionary e;
    e.Add("\xE9", integer(1));
    e.Add("a", integer(2));
    e.Add("B", integer(3));
    // Besides checking case, this lookup sorts the keys, which the index checks below depend on.
    EXPECT_EQ(e.LookUp("b"), nullptr);
    EXPECT_EQ(e.GetKey(0), "B");
    // 0x42 for "B", 0x61 for "a", then 0xE9. A comparison of signed bytes would put 0xE9 first.
    EXPECT_EQ(e.GetKey(2), "\xE9");
    // SetValue hands the old value back and does not mark.
    e.SetIsChanged(false);
    // Index 0 is "B" after the sort, so the value handed back is 3. The caller owns it from here
    // on.
    auto old = e.SetValue(0, integer(30));
    EXPECT_EQ(dynamic_cast<TqzPDInteger*>(old.get())->GetValue(), 3);
    EXPECT_FALSE(e.GetIsChanged());
    // Removing a key that is not there changes nothing, so the flag stays clear; the next removal
    // finds its key and sets it.
    e.Remove("missing");
    EXPECT_FALSE(e.GetIsChanged());
    e.Remove("a");
    EXPECT_TRUE(e.GetIsChanged());
}

TEST(PDDictionary, TypeTest) {
    TqzPDDictionary d;
    d.Add("Types", name("Page"));
    EXPECT_TRUE(d.IsDict("Page"));  // /Types when there is no /Type
    d.Add("Type", name("Pages"));
    // As soon as /Type exists it alone decides, and the "Page" under /Types no longer counts.
    EXPECT_FALSE(d.IsDict("Page"));
    EXPECT_TRUE(d.IsDict("Pages"));
    TqzPDDictionary viaRef;
    viaRef.Add("Type", std::make_unique<TqzPDIndirectRef>(1, 0));  // references are not followed
    EXPECT_FALSE(viaRef.IsDict("Page"));
}

TEST(PDDictionary, LookupsThroughTheDocument) {
    FakeDoc doc;
    doc.objects[4] = name("Resolved");
    TqzPDDictionary d(&doc);
    d.Add("Here", std::make_unique<TqzPDIndirectRef>(4, 0));
    // The document has no object 99, so this reference leads nowhere.
    d.Add("Gone", std::make_unique<TqzPDIndirectRef>(99, 0));
    EXPECT_EQ(nameOf(d.LookUp("Here")), "Resolved");
    EXPECT_TRUE(d.LookupRefObj("Here")->IsIndirectRef());
    EXPECT_EQ(d.LookUp("Gone"), nullptr);
    // The cloning lookups return a null object where the plain ones return nullptr, both for a
    // dangling reference and for an absent key. Their result can be used without a check.
    EXPECT_TRUE(d.LookUpClone("Gone")->IsNull());
    EXPECT_TRUE(d.LookUpClone("Absent")->IsNull());
    // The RefObj forms hand out the reference itself, so a missing target makes no difference to
    // them.
    EXPECT_TRUE(d.LookupRefObjClone("Gone")->IsIndirectRef());
    EXPECT_EQ(nameOf(d.LookUpClone("Here").get()), "Resolved");
    // Lookups reorder the keys, so the index is found by key instead of being assumed.
    int index = d.GetKey(0) == "Here" ? 0 : 1;
    EXPECT_EQ(nameOf(d.GetValue(index)), "Resolved");
    EXPECT_TRUE(d.GetValueRefObj(index)->IsIndirectRef());
    EXPECT_EQ(d.GetValue(5), nullptr);
    // Without a document references stay references.
    TqzPDDictionary loose;
    loose.Add("R", std::make_unique<TqzPDIndirectRef>(4, 0));
    EXPECT_TRUE(loose.LookUp("R")->IsIndirectRef());
}

TEST(PDDictionary, CloneIsDeepAndAssignAppends) {
    FakeDoc doc;
    TqzPDDictionary d(7, 0, &doc);
    d.Add("Z", integer(1));
    auto inner = std::make_unique<TqzPDDictionary>(&doc);
    inner->Add("K", name("V"));
    d.Add("A", std::move(inner));
    // Cleared so that the check on the copy shows that Clone marks its result by itself, whatever
    // the state of the source.
    d.SetIsChanged(false);
    auto copy = d.Clone();
    auto* cd = dynamic_cast<TqzPDDictionary*>(copy.get());
    ASSERT_TRUE(cd);
    EXPECT_EQ(cd->GetObjNumber(), 7u);
    EXPECT_TRUE(cd->GetIsChanged());
    EXPECT_EQ(cd->GetKey(0), "A");  // keys sorted
    // Changes the nested dictionary of the copy. The original must still read "V", which it would
    // not if the two shared the inner object.
    dynamic_cast<TqzPDDictionary*>(cd->LookUp("A"))->SetKeyValue("K", name("Changed"));
    EXPECT_EQ(nameOf(dynamic_cast<TqzPDDictionary*>(d.LookUp("A"))->LookUp("K")), "V");

    TqzPDDictionary target(&doc);
    target.Assign(&d);
    EXPECT_EQ(target.GetLength(), 2);
    EXPECT_EQ(target.GetObjNumber(), 7u);
    EXPECT_EQ(nameOf(dynamic_cast<TqzPDDictionary*>(target.LookUp("A"))->LookUp("K")), "V");
    // The two entries are appended to themselves and make four. A loop that ran up to the live
    // length would chase its own additions.
    target.Assign(&target);  // onto itself: doubles once, ends
    EXPECT_EQ(target.GetLength(), 4);
}

TEST(PDArray, SharedStoreAndResolution) {
    FakeDoc doc;
    doc.objects[3] = integer(33);
    int destroyed = 0;
    {
        // The document comes first here, before the two numbers; the dictionary constructor takes
        // it last.
        auto a = std::make_unique<TqzPDArray>(&doc, 2, 0);
        a->Add(integer(1));
        a->Add(std::make_unique<TqzPDIndirectRef>(3, 0));
        a->Add(std::make_unique<TqzPDIndirectRef>(8, 0));
        a->Add(std::make_unique<CountedNull>(&destroyed));
        EXPECT_EQ(dynamic_cast<TqzPDInteger*>(a->Get(1))->GetValue(), 33);
        EXPECT_TRUE(a->GetRefObj(1)->IsIndirectRef());
        // The document has no object 8, so resolving the element gives null although the element
        // exists.
        EXPECT_EQ(a->Get(2), nullptr);
        EXPECT_TRUE(a->GetClone(2)->IsNull());
        EXPECT_EQ(a->Get(-1), nullptr);
        EXPECT_EQ(a->Get(4), nullptr);
        // Out of range, the cloning form still returns a null object, where the plain getters
        // return nullptr.
        EXPECT_TRUE(a->GetRefObjClone(9)->IsNull());

        // Unlike the clone of a dictionary, this one is not a separate copy: what is added through
        // either array is seen through both.
        auto clone = a->Clone();
        auto* ca = dynamic_cast<TqzPDArray*>(clone.get());
        ca->Add(integer(5));
        EXPECT_EQ(a->GetLength(), 5);  // one store behind both
        EXPECT_EQ(ca->GetObjNumber(), 2u);
        a.reset();
        EXPECT_EQ(destroyed, 0);  // the clone still holds the store
        // Index 3 is the counted element, the fourth one added.
        ca->Remove(3);
        EXPECT_EQ(destroyed, 1);  // removing frees the element
        ca->Add(std::make_unique<CountedNull>(&destroyed));
    }
    EXPECT_EQ(destroyed, 2);  // the last array frees the store
}

TEST(PDArray, EditingMarksAndInsertClamps) {
    TqzPDArray a;
    a.Add(integer(1));
    EXPECT_TRUE(a.GetIsChanged());
    // The flag is cleared between edits, so each check answers for the edits after the clearing
    // alone.
    a.SetIsChanged(false);
    // A replaced element changes the array: an incremental save must write it.
    a.SetValue(integer(2), 0);
    EXPECT_TRUE(a.GetIsChanged());
    a.SetIsChanged(false);
    EXPECT_EQ(dynamic_cast<TqzPDInteger*>(a.Get(0))->GetValue(), 2);
    // A negative index goes to the front and one past the end is appended: [2] becomes [0 2], then
    // [0 2 9].
    a.Insert(integer(0), -5);
    a.Insert(integer(9), 100);
    EXPECT_TRUE(a.GetIsChanged());
    ASSERT_EQ(a.GetLength(), 3);
    EXPECT_EQ(dynamic_cast<TqzPDInteger*>(a.Get(0))->GetValue(), 0);
    EXPECT_EQ(dynamic_cast<TqzPDInteger*>(a.Get(2))->GetValue(), 9);
    // Unlike inserting, removing does not clamp: an index out of range leaves the array alone.
    a.Remove(7);
    EXPECT_EQ(a.GetLength(), 3);
}

TEST(PDArray, AssignCopiesEveryValueKindAndKeepsPositions) {
    FakeDoc doc;
    TqzPDArray src(&doc);
    src.Add(integer(1));
    src.Add(std::make_unique<TqzPDBoolean>(true));
    src.Add(std::make_unique<TqzPDReal>(2.5));
    src.Add(std::make_unique<TqzPDString>("s"));
    src.Add(name("N"));
    src.Add(std::make_unique<TqzPDNull>());
    auto inner = std::make_unique<TqzPDArray>(&doc);
    inner->Add(integer(7));
    // Positions matter below: this array is element 6, the reference is element 8 and the stream
    // element 9.
    src.Add(std::move(inner));
    src.Add(std::make_unique<TqzPDDictionary>(&doc));
    src.Add(std::make_unique<TqzPDIndirectRef>(3, 1));
    src.Add(std::make_unique<TqzPDStream>(MakeMemoryStream("data"), nullptr));
    TqzPDArray dst(&doc);
    dst.Assign(&src);
    ASSERT_EQ(dst.GetLength(), src.GetLength());
    // Compares the elements without resolving them. The document is empty, so following the
    // reference at index 8 would give null.
    for (int i = 0; i < src.GetLength(); ++i)
        EXPECT_EQ(dst.GetRefObj(i)->GetType(), src.GetRefObj(i)->GetType()) << i;
    EXPECT_EQ(dst.GetRefObj(8)->GetObjNumber(), 3u);
    EXPECT_EQ(dst.GetRefObj(8)->GetGenNumber(), 1u);
    // The copy of the inner array has its own store.
    dynamic_cast<TqzPDArray*>(dst.Get(6))->Add(integer(8));
    // Assign goes deeper than Clone: the copy now has two inner elements and the source still has
    // one.
    EXPECT_EQ(dynamic_cast<TqzPDArray*>(src.Get(6))->GetLength(), 1);
    auto* copiedStream = dynamic_cast<TqzPDStream*>(dst.Get(9));
    ASSERT_TRUE(copiedStream);
    copiedStream->Reset();
    // ReadLine returns as many bytes as were asked for and fills the rest with zeros: four of data
    // and two of padding.
    EXPECT_EQ(copiedStream->ReadLine(6), std::string("data\0\0", 6));
}

TEST(PDArray, IndirectRefsAndHostileNesting) {
    TqzPDArray a;
    a.Add(std::make_unique<TqzPDIndirectRef>(1, 0));
    auto d = std::make_unique<TqzPDDictionary>();
    d->Add("X", std::make_unique<TqzPDIndirectRef>(2, 0));
    auto inner = std::make_unique<TqzPDArray>();
    inner->Add(std::make_unique<TqzPDIndirectRef>(3, 0));
    d->Add("Y", std::move(inner));
    a.Add(std::move(d));
    auto numbered = std::make_unique<TqzPDArray>(nullptr, 12, 0);
    numbered->Add(std::make_unique<TqzPDIndirectRef>(4, 0));
    a.Add(std::move(numbered));  // not direct: not walked
    // The pointers are borrowed and stay valid only while their containers hold the references.
    std::vector<TqzPDIndirectRef*> refs;
    a.GetIndirectRefs(refs);
    // One reference from the array, one from the dictionary and one from the array inside it.
    // Number 4 sits in the array numbered 12 and is left out.
    ASSERT_EQ(refs.size(), 3u);
    EXPECT_EQ(refs[2]->GetObjNumber(), 3u);

    // Deep nesting and an array that holds itself end without exhausting the stack.
    auto deep = std::make_unique<TqzPDArray>();
    TqzPDArray* cur = deep.get();
    for (int i = 0; i < 5000; ++i) {
        auto next = std::make_unique<TqzPDArray>();
        // The address must be taken before the move, which leaves next empty.
        TqzPDArray* raw = next.get();
        cur->Add(std::move(next));
        cur = raw;
    }
    cur->Add(std::make_unique<TqzPDIndirectRef>(9, 0));
    refs.clear();
    deep->GetIndirectRefs(refs);
    // The only reference lies below 5000 levels, far deeper than the walk goes, so nothing is
    // collected.
    EXPECT_TRUE(refs.empty());
    TqzPDArray copy;
    copy.Assign(deep.get());
    EXPECT_EQ(copy.GetLength(), 1);
    // Tear the chain down from the bottom so the test itself does not recurse 5000 deep.
    std::vector<TqzPDArray*> chain;
    // Collects the arrays from the top down. At the bottom the first element is a reference, the
    // cast gives null and the loop ends.
    for (TqzPDArray* p = deep.get(); p && p->GetLength() > 0;
         p = dynamic_cast<TqzPDArray*>(p->GetRefObj(0)))
        chain.push_back(p);
    // Going backwards, each Remove frees an array that has already been emptied, so destructors do
    // not nest. Each pointer is also used before its parent frees the array behind it.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->Remove(0);

    TqzPDArray self;
    self.Add(std::make_unique<TqzPDIndirectRef>(1, 0));
    // The store now contains an array that holds the same store, so walking it has no natural end.
    self.Add(self.Clone());  // shares its own store
    refs.clear();
    self.GetIndirectRefs(refs);
    // Every level visited yields the same single reference, so the count equals the number of
    // levels walked before the limit stops it.
    EXPECT_EQ(refs.size(), static_cast<size_t>(kPDMaxNesting));
    self.Remove(1);  // break the cycle so the store can go
}

// A data stream whose Reset fails.
class FailingStream : public TqzMemoryStream {
public:
    FailingStream() : TqzMemoryStream(nullptr, 0, 0, false, true) {}
    // Throws a plain runtime_error, so the test can tell that TqzPDStream turns it into
    // ExInvalidStream.
    void Reset() override { throw std::runtime_error("broken"); }
};

TEST(PDStream, SharingAndPassThrough) {
    auto mem = std::make_shared<TqzPlatformMemoryStream>(std::string_view("line one\r\nline two"));
    auto dict = std::make_shared<TqzPDDictionary>();
    dict->Add("Type", name("XObject"));
    TqzStreamRef data = TqzMakeRef<TqzMemoryStream>(mem, 0, 0, false, true);
    auto s = std::make_unique<TqzPDStream>(data, dict, 10, 0);
    EXPECT_TRUE(s->Isof("XObject"));
    auto clone = s->Clone();
    auto* cs = dynamic_cast<TqzPDStream*>(clone.get());
    // Clone copies neither part: dictionary and data are the same objects behind both streams, so
    // an edit to the dictionary shows in each.
    EXPECT_EQ(cs->GetDict(), s->GetDict());
    EXPECT_EQ(cs->GetStream(), s->GetStream());
    EXPECT_EQ(cs->GetObjNumber(), 10u);
    s.reset();  // the clone keeps dictionary and data
    dict.reset();
    EXPECT_TRUE(cs->Isof("XObject"));
    cs->Reset();
    // The line has eight bytes and is padded to twelve with zeros. Reading it consumes the CR but
    // not the LF, which the next call returns.
    EXPECT_EQ(cs->ReadLine(12), std::string("line one\0\0\0\0", 12));
    EXPECT_EQ(cs->GetChar(), '\n');
    EXPECT_EQ(cs->LookChar(), 'l');
    // Eight bytes of text, the CR and the LF make 10. LookChar only peeks and does not move the
    // position.
    EXPECT_EQ(cs->GetPosition(), 10);
    EXPECT_EQ(cs->GetStart(), 0);

    auto subDict = std::make_shared<TqzPDDictionary>();
    // The window starts at byte 10 and covers four bytes, so a read of eight stops after "line"
    // and is padded.
    auto sub = cs->MakeSubStream(10, 4, true, subDict);
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->GetDict(), subDict.get());
    EXPECT_EQ(sub->ReadLine(8), std::string("line\0\0\0\0", 8));

    TqzPDStream broken(TqzStreamRef::adopt(new FailingStream), nullptr);
    EXPECT_THROW(broken.Reset(), ExInvalidStream);
    // Without data, reading reports the end and a sub-stream is null, but Reset throws.
    TqzPDStream empty(nullptr);
    EXPECT_EQ(empty.GetChar(), -1);
    EXPECT_EQ(empty.MakeSubStream(0, 1, true, nullptr), nullptr);
    EXPECT_THROW(empty.Reset(), ExInvalidStream);
}

TEST(PDXRefEntry, DefaultsAndGenerationCap) {
    TqzPDXRefEntry e;
    EXPECT_EQ(e.GetOffset(), TqzPDXRefEntry::kUnfilledOffset);
    EXPECT_EQ(e.GetGenNum(), 65535u);
    EXPECT_EQ(e.GetEntryType(), xeFree);
    // The offset needs more than 32 bits, so a narrower field would cut it. The generation 70000
    // is capped at 65535.
    TqzPDXRefEntry f(123456789012, 70000, xeUnCompressed);
    EXPECT_EQ(f.GetOffset(), 123456789012u);
    EXPECT_EQ(f.GetGenNum(), 65535u);
    f.SetGenNum(7);
    EXPECT_EQ(f.GetGenNum(), 7u);
}

}  // namespace
