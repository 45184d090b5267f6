// Matrix products and inverses: a table of cases, and the laws they obey.

#include "PDMatrix.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using M = TqzPDMatrix;

// Compares the six components one by one within eps, for results that carry rounding from a
// division, where an exact match could fail.
void expectNear(const M& a, const M& b, double eps = 1e-9) {
    EXPECT_NEAR(a.GetM11(), b.GetM11(), eps);
    EXPECT_NEAR(a.GetM12(), b.GetM12(), eps);
    EXPECT_NEAR(a.GetM21(), b.GetM21(), eps);
    EXPECT_NEAR(a.GetM22(), b.GetM22(), eps);
    EXPECT_NEAR(a.GetDx(), b.GetDx(), eps);
    EXPECT_NEAR(a.GetDy(), b.GetDy(), eps);
}

// Where a point lands.
std::pair<double, double> apply(const M& m, double x, double y) {
    // The point is a row vector multiplied from the left, so M21 feeds x and M12 feeds y. With
    // M(0, 1, -1, 0, 5, 7) the point (1, 0) lands on (5, 8).
    return {x * m.GetM11() + y * m.GetM21() + m.GetDx(), x * m.GetM12() + y * m.GetM22() + m.GetDy()};
}

}  // namespace

TEST(PDMatrix, PreMultiplyTable) {
    const struct {
        M self, a, expected;
    } cases[] = {
        // Translation by 10 with the scale by 2 applied first.
        {M(1, 0, 0, 1, 10, 0), M(2, 0, 0, 2, 0, 0), M(2, 0, 0, 2, 10, 0)},
        // Roles swapped: the translation is scaled.
        {M(2, 0, 0, 2, 0, 0), M(1, 0, 0, 1, 10, 0), M(2, 0, 0, 2, 20, 0)},
        // A quarter turn then a translation.
        {M(1, 0, 0, 1, 5, 7), M(0, 1, -1, 0, 0, 0), M(0, 1, -1, 0, 5, 7)},
        // Identity on either side.
        {M(), M(3, 4, 5, 6, 7, 8), M(3, 4, 5, 6, 7, 8)},
        {M(3, 4, 5, 6, 7, 8), M(), M(3, 4, 5, 6, 7, 8)},
        // General case, worked by hand.
        {M(1, 2, 3, 4, 5, 6), M(7, 8, 9, 10, 11, 12), M(31, 46, 39, 58, 52, 76)},
    };
    for (const auto& c : cases) {
        // In the last case M11 is 7*1 + 8*3 = 31 and Dx is 11*1 + 12*3 + 5 = 52: the argument's
        // translation passes through self before self's own is added.
        const auto p = c.self.PreMultiply(c.a);
        // Small whole numbers are exact in a double, so no tolerance is needed.
        EXPECT_EQ(*p, c.expected);
    }
}

TEST(PDMatrix, PreMultiplyAppliesTheArgumentFirst) {
    // A fixed seed repeats the same matrices on every run of a build, so a failure can be
    // reproduced.
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> d(-10, 10);
    for (int i = 0; i < 50; ++i) {
        const M s(d(rng), d(rng), d(rng), d(rng), d(rng), d(rng));
        const M a(d(rng), d(rng), d(rng), d(rng), d(rng), d(rng));
        const double x = d(rng), y = d(rng);
        const auto [ax, ay] = apply(a, x, y);
        const auto [sx, sy] = apply(s, ax, ay);
        const auto [px, py] = apply(*s.PreMultiply(a), x, y);
        EXPECT_NEAR(px, sx, 1e-9);
        EXPECT_NEAR(py, sy, 1e-9);
    }
}

TEST(PDMatrix, InverseTable) {
    const struct {
        M m, inverse;
    } cases[] = {
        {M(2, 0, 0, 2, 10, 20), M(0.5, 0, 0, 0.5, -5, -10)},
        {M(1, 2, 2, 4, 0, 0), M()},  // determinant 0
        {M(0, 0, 0, 0, 3, 4), M()},
        {M(0, 1, -1, 0, 0, 0), M(0, -1, 1, 0, 0, 0)},
        {M(1, 0, 0, 1, -3, 4), M(1, 0, 0, 1, 3, -4)},
        {M(4, 0, 0, -2, 8, 6), M(0.25, 0, 0, -0.5, -2, 3)},
    };
    // A matrix with determinant 0, such as 1*4 - 2*2, yields the identity here. In the last case
    // Dx is -(8 * 0.25) = -2 and Dy is -(6 * -0.5) = 3.
    for (const auto& c : cases) expectNear(*c.m.GetInverse(), c.inverse);

    // In place: an invertible matrix is inverted, a singular one kept.
    M a(2, 0, 0, 2, 10, 20);
    a.Inverse();
    expectNear(a, M(0.5, 0, 0, 0.5, -5, -10));
    M singular(1, 2, 2, 4, 7, 9);
    singular.Inverse();
    EXPECT_EQ(singular, M(1, 2, 2, 4, 7, 9));
}

TEST(PDMatrix, InverseUndoesTheMatrix) {
    std::mt19937 rng(2);
    std::uniform_real_distribution<double> d(-5, 5);
    for (int i = 0; i < 50; ++i) {
        const M m(d(rng), d(rng), d(rng), d(rng), d(rng), d(rng));
        // Products depend on order, so both sides are checked. The tolerance is wider because a
        // determinant near zero magnifies rounding.
        expectNear(*m.PreMultiply(*m.GetInverse()), M(), 1e-6);
        expectNear(*m.GetInverse()->PreMultiply(m), M(), 1e-6);
    }
}

TEST(PDMatrix, IdentityAndCopies) {
    EXPECT_TRUE(M().IsIdentity());
    // The identity test allows no tolerance: even this tiny Dy counts.
    EXPECT_FALSE(M(1, 0, 0, 1, 0, 1e-300).IsIdentity());
    M a(1, 2, 3, 4, 5, 6);
    auto c = a.Copy();
    EXPECT_EQ(*c, a);
    c->SetDx(9);
    EXPECT_EQ(a.GetDx(), 5);  // a copy is independent
    M b;
    b.Assign(a);
    EXPECT_EQ(b, a);
    b.SetValues(1, 0, 0, 1, 0, 0);
    EXPECT_TRUE(b.IsIdentity());
}
