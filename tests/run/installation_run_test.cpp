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

// A read error is no end of input: wherever it comes, the run stops with status 1, the reason is
// told once, nothing is written (nor a backup made), and the dialogue shown so far is the one the
// same answers show, with no stop message of its own.
TEST(InstallationRun, AnInputThatFailsStopsTheRunAndWritesNothing) {
    const char* const answer_sets[] = {"", "\n", "\n\n5\n2\n\n4\n", "\n\n5\n2\n\n4\nN\nN\n"};
    for (const char* answers : answer_sets) {
        SCOPED_TRACE(answers);
        RunSetup setup;
        setup.driver = build_sample_driver();
        setup.answers = answers;
        const auto ended = run_dialogue(setup);  // the same answers, then the input's end

        setup.input_failure = "Input/output error";
        setup.options.backup = true;
        struct Face : RunFace {
            std::vector<std::string> reasons;
            void input_failed(const std::string& reason) override { reasons.push_back(reason); }
        } face;
        setup.face = &face;
        const auto failed = run_dialogue(setup);
        EXPECT_EQ(failed.status, 1);
        EXPECT_EQ(face.reasons, std::vector<std::string>{"Input/output error"});
        EXPECT_EQ(failed.file, setup.driver);
        EXPECT_FALSE(failed.backup.has_value());
        EXPECT_EQ(failed.transcript.find(testing::success_line), std::string::npos);
        EXPECT_EQ(ended.transcript.rfind(failed.transcript, 0), 0u) << failed.transcript;
    }
}

}  // namespace
}  // namespace kormix
