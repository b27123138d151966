#include "run/installation_run.h"

#include <gtest/gtest.h>

#include "driver_builder.h"
#include "support/run_fixture.h"

namespace kormix {
namespace {

using testing::run_dialogue;
using testing::RunSetup;

TEST(InstallationRun, EmptyInputKeepsTheSampleDriverByteForByte) {
    RunSetup setup;
    setup.driver = build_sample_driver();
    const auto result = run_dialogue(setup);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.file, setup.driver);
    EXPECT_NE(result.transcript.find("AutoCAD ADI driver was successfully modified!"),
              std::string::npos);
}

}  // namespace
}  // namespace kormix
