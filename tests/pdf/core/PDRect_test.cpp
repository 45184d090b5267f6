// Rectangles bound to their arrays, matrices from and to arrays.
#include "PDArray.h"
#include "PDFBuilder.h"
#include "PDInteger.h"
#include "PDMatrix.h"
#include "PDReal.h"
#include "PDRect.h"

#include <gtest/gtest.h>

using orivant::test::pdf::describe;

namespace {

// With reals false each value is cut to a whole number by the cast, so callers pass whole numbers
// there. The element type matters to the setter tests, because a write keeps it.
std::unique_ptr<TqzPDArray> numbers(std::initializer_list<double> values, bool reals) {
    auto a = std::make_unique<TqzPDArray>();
    for (double v : values) {
        if (reals) a->Add(std::make_unique<TqzPDReal>(v));
        else a->Add(std::make_unique<TqzPDInteger>(static_cast<int32_t>(v)));
    }
    // Clearing the flag after the adds means that a later GetIsChanged() of true can only come
    // from the code under test.
    a->SetIsChanged(false);
    return a;
}

TEST(PDRect, ReadsTheArrayInItsOwnOrder) {
    auto a = numbers({0, 0, 612, 792}, false);
    TqzPDRect r(a.get());
    EXPECT_EQ(r.GetLeft(), 0);
    EXPECT_EQ(r.GetTop(), 0);
    EXPECT_EQ(r.GetRight(), 612);
    EXPECT_EQ(r.GetBottom(), 792);
    // Reading four good numbers leaves this false; it turns true once a setter has run, so it does
    // not tell whether the array was usable.
    EXPECT_FALSE(r.GetIsValid());
    EXPECT_EQ(r.GetArray(), a.get());

    TqzPDRect empty;
    // A rectangle with no array starts at -1, whereas an element missing from a bound array reads
    // as 0.
    EXPECT_EQ(empty.GetLeft(), -1);
    EXPECT_EQ(empty.GetBottom(), -1);
    EXPECT_FALSE(empty.GetIsValid());

    // Non-numbers read as 0; nothing is reordered.
    auto mixed = std::make_unique<TqzPDArray>();
    mixed->Add(std::make_unique<TqzPDInteger>(500));
    mixed->Add(std::make_unique<TqzPDName>("X"));
    mixed->Add(std::make_unique<TqzPDReal>(1.5));
    // Only three elements: the name gives top 0, the absent fourth gives bottom 0, and left 500
    // stays greater than right 1.5.
    TqzPDRect m(mixed.get());
    EXPECT_EQ(m.GetLeft(), 500);
    EXPECT_EQ(m.GetTop(), 0);
    EXPECT_EQ(m.GetRight(), 1.5);
    EXPECT_EQ(m.GetBottom(), 0);
}

TEST(PDRect, SettersWriteThroughRoundingHalfToEven) {
    auto a = numbers({0, 0, 612, 792}, false);
    TqzPDRect r(a.get());
    r.SetRight(595.5);
    EXPECT_EQ(r.GetRight(), 595.5);
    EXPECT_TRUE(r.GetIsValid());
    // 595.5 lies halfway between 595 and 596 and goes to the even 596; 594.5 below goes down to
    // 594. The rectangle itself keeps the unrounded value.
    EXPECT_EQ(describe(a.get()), "[i:0 i:0 i:596 i:792]");
    r.SetRight(594.5);
    EXPECT_EQ(describe(a.get()), "[i:0 i:0 i:594 i:792]");
    r.SetValues(1, 2.5, 3.5, 4);
    EXPECT_EQ(describe(a.get()), "[i:1 i:2 i:4 i:4]");
    // Numbers changed in place mark the array, so an incremental save keeps them.
    EXPECT_TRUE(a->GetIsChanged());

    auto reals = numbers({0, 0, 612, 792}, true);
    TqzPDRect rr(reals.get());
    rr.SetRight(595.5);
    // Real elements have no need of rounding, so 595.5 arrives whole.
    EXPECT_EQ(describe(reals.get()), "[r:0 r:0 r:595.5 r:792]");

    // A short array takes what it has room for.
    auto shortArray = numbers({1, 2}, false);
    TqzPDRect s(shortArray.get());
    // Bottom is element 3, which a two-element array lacks; the write is dropped and the array is
    // not extended.
    s.SetBottom(9);
    EXPECT_EQ(describe(shortArray.get()), "[i:1 i:2]");

    TqzPDRect copy;
    copy.Assign(&r);
    // 3.5 is the rectangle's own value, not the 4 that its integer array holds, and the copy is
    // not bound to that array.
    EXPECT_EQ(copy.GetRight(), 3.5);
    EXPECT_EQ(copy.GetArray(), nullptr);
    auto clone = r.Clone();
    EXPECT_TRUE(clone->GetIsValid());
    EXPECT_EQ(clone->GetTop(), 2.5);
    EXPECT_EQ(clone->GetArray(), nullptr);
}

TEST(PDMatrix, FromAndToArrays) {
    auto six = numbers({2, 0, 0, 2, 10, 20}, false);
    TqzPDMatrix m(six.get());
    EXPECT_EQ(m, TqzPDMatrix(2, 0, 0, 2, 10, 20));
    // The inverse of scale 2 is 0.5, and the offsets become -(10 * 0.5) = -5 and -(20 * 0.5) =
    // -10.
    EXPECT_EQ(*m.GetInverse(), TqzPDMatrix(0.5, 0, 0, 0.5, -5, -10));
    auto five = numbers({2, 0, 0, 2, 10}, false);
    // One number short gives the identity as a whole, not a matrix partly filled from the array.
    EXPECT_TRUE(TqzPDMatrix(five.get()).IsIdentity());
    EXPECT_TRUE(TqzPDMatrix(static_cast<TqzPDBaseObject*>(nullptr)).IsIdentity());
    auto back = TqzPDMatrix(1.5, 0, 0, 1, 3, 4).GetArray();
    EXPECT_EQ(describe(back.get()), "[r:1.5 r:0 r:0 r:1 r:3 r:4]");
    EXPECT_TRUE(back->IsDirect());
}

}  // namespace
