// The components' common base and nested floating-point exception masking.

#include "FFBaseComponent.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <fenv.h>

namespace orivant::media {
namespace {

TEST(FFBaseComponent, Defaults) {
    TFFBaseComponent c;
    EXPECT_EQ(c.Version(), "7.1");
    EXPECT_EQ(c.ReadTimeout(), 30000);
    EXPECT_EQ(c.WriteTimeout(), 30000);
    c.SetReadTimeout(5);
    EXPECT_EQ(c.ReadTimeout(), 5);
}

TEST(FFBaseComponent, FPUMaskingNestsAndOnlyTheOutermostRestoreChangesState) {
    const int startup = fegetexcept();
    ASSERT_FALSE(TFFBaseComponent::FPUExceptionsDisabled());

    // Surplus restores do nothing, even with exceptions enabled meanwhile.
    feenableexcept(FE_DIVBYZERO);
    TFFBaseComponent::RestoreFPUExceptions();
    EXPECT_EQ(fegetexcept(), FE_DIVBYZERO);

    std::fesetround(FE_UPWARD);
    TFFBaseComponent::DisableFPUExceptions();
    EXPECT_TRUE(TFFBaseComponent::FPUExceptionsDisabled());
    EXPECT_EQ(fegetexcept(), 0);
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
    volatile double zero = 0.0;
    volatile double inf = 1.0 / zero;  // masked: no trap
    EXPECT_GT(inf, 1e308);

    TFFBaseComponent::DisableFPUExceptions();  // inner: no change
    feenableexcept(FE_OVERFLOW);
    TFFBaseComponent::RestoreFPUExceptions();  // inner: no change either
    EXPECT_EQ(fegetexcept(), FE_OVERFLOW);
    EXPECT_TRUE(TFFBaseComponent::FPUExceptionsDisabled());

    TFFBaseComponent::RestoreFPUExceptions();  // outermost: back to start-up
    EXPECT_FALSE(TFFBaseComponent::FPUExceptionsDisabled());
    EXPECT_EQ(fegetexcept(), startup);
    fedisableexcept(FE_ALL_EXCEPT);
}

}  // namespace
}  // namespace orivant::media
