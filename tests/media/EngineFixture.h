#pragma once
// Tests of the playback engine's parts: the media libraries and SDL bound
// for the whole test, unloaded again after it.

#include "FFLoad.h"
#include "LoaderFixture.h"

#include <gtest/gtest.h>

namespace orivant::media::test {

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetLoader();
        ASSERT_TRUE(FFLoader().Load(RequiredLibraries)) << FFLoader().LastErrMsg();
    }
    void TearDown() override { ResetLoader(); }
};

}  // namespace orivant::media::test
