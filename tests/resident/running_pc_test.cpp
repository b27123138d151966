// The resident steps on a PC that runs on between them: held outside the driver's own code, and
// an update refused when the copy the dialogue asked about is no longer where or what it was.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "driver_builder.h"
#include "memory/flat_memory.h"
#include "resident/resident_driver.h"
#include "support/resident_copy.h"
#include "support/run_fixture.h"

namespace kormix {
namespace {

using testing::place_resident;
using testing::ResidentCopy;
using testing::run_dialogue;
using testing::RunSetup;
using testing::strip_markers;

// A simulated PC that says where it stands at each hold, and may change at a given hold as a
// running PC's programs would change it meanwhile.
class RunningPc : public FlatMemory {
public:
    void hold() override {
        ++holds;
        if (holds == change_at && change) {
            change(*this);
        }
        held = true;
    }
    void let_go(bool land) override {
        held = false;
        let_gos.push_back(land);
    }
    std::optional<uint32_t> held_at() const override {
        const size_t k = static_cast<size_t>(holds - 1);
        return held && k < stands.size() ? stands[k] : std::optional<uint32_t>();
    }

    std::vector<std::optional<uint32_t>> stands;  // where it stands at each hold, from the first
    int change_at = 0;
    std::function<void(FlatMemory&)> change;
    int holds = 0;
    bool held = false;
    std::vector<bool> let_gos;
};

TEST(HeldPc, LetsAPcStoppedInsideAResidentDriverRunOnAndHoldsItAgain) {
    const std::vector<uint8_t> driver = build_sample_driver();
    constexpr uint32_t copy = 0x20000;  // segment 2000, behind vector 7A
    struct Case {
        const char* name;
        std::vector<std::optional<uint32_t>> stands;
        int holds;  // until one is outside, or all the tries
        bool held;
    };
    const Case cases[] = {
        {"outside", {0x7C10}, 1, true},
        {"no instruction to tell (protected mode)", {std::nullopt}, 1, true},
        {"inside twice, then outside", {copy + 0x1200, copy, 0x7C10}, 3, true},
        {"at the copy's last byte, then past it", {copy + 0xFFFF, copy + 0x10000}, 2, true},
        {"just before the copy", {copy - 1}, 1, true},
        {"behind the other vector", {0x50100, 0x7C10}, 2, true},
        {"where a vector points but no driver is", {0x40100}, 1, true},
        {"inside every time", {copy, copy, copy, copy, copy, copy}, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunningPc pc;
        place_resident(pc, ResidentCopy{0x7A, 0x2000, 0x4032, 0}, driver);
        place_resident(pc, ResidentCopy{0x61, 0x5000, 0x6160, 1}, driver);
        testing::point_vector(pc, 0x62, 0x4000);
        pc.stands = c.stands;
        std::optional<std::string> failure;
        try {
            HeldPc held(pc, {0x7A, 0x61, 0x62});
            EXPECT_TRUE(pc.held);
            held.land();
        } catch (const MemoryFailure& caught) {
            failure = caught.reason;
        }
        EXPECT_EQ(pc.holds, c.holds);
        EXPECT_FALSE(pc.held);
        EXPECT_EQ(pc.let_gos.size(), static_cast<size_t>(c.holds));
        EXPECT_EQ(failure.has_value(), !c.held);
        if (failure) {
            EXPECT_NE(failure->find("the resident driver's own code each of the 5 times"),
                      std::string::npos)
                << *failure;
        }
    }
}

// The update looks through the vector the probe looked through; a copy that moved, went, changed
// its kind or appeared there meanwhile is left as it is, after the driver file was saved.
TEST(ResidentUpdate, LeavesACopyThatChangedSinceTheProbeAsItIs) {
    const std::vector<uint8_t> driver = build_sample_driver();
    struct Case {
        const char* name;
        bool resident;  // a copy behind vector 7A at the probe
        std::function<void(FlatMemory&)> change;
        const char* vector_answer;
        const char* says;
    };
    const Case cases[] = {
        {"moved", true,
         [&](FlatMemory& m) {
             place_resident(m, ResidentCopy{0x7A, 0x3000, 0x4032, 0}, driver);
         },
         "", "the resident copy behind interrupt vector 7A moved from segment 2000 to 3000"},
        {"gone", true, [](FlatMemory& m) { m.bytes()[0x20104] = 0; }, "",
         "the resident copy behind interrupt vector 7A at segment 2000 is gone"},
        {"another kind", true,
         [](FlatMemory& m) {
             m.bytes()[0x20104] = 0x60;
             m.bytes()[0x20105] = 0x61;
         },
         "", "at segment 2000 changed its kind (signature 4032 to 6160)"},
        {"appeared", false,
         [&](FlatMemory& m) {
             place_resident(m, ResidentCopy{0x7A, 0x2000, 0x4032, 0}, driver);
         },
         "", "a resident copy appeared behind interrupt vector 7A at segment 2000"},
        // The operator moved the driver to vector 61, where the update looks; the probe's vector
        // is looked through again all the same.
        {"moved behind the vector as loaded, the driver on another", true,
         [&](FlatMemory& m) {
             place_resident(m, ResidentCopy{0x7A, 0x3000, 0x4032, 0}, driver);
             place_resident(m, ResidentCopy{0x61, 0x5000, 0x4032, 0}, driver);
         },
         "61", "behind interrupt vector 7A moved from segment 2000 to 3000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunningPc pc;
        if (c.resident) {
            place_resident(pc, ResidentCopy{0x7A, 0x2000, 0x4032, 0}, driver);
        }
        pc.change_at = 2;  // the probe holds first, then the update
        pc.change = c.change;
        struct Face : RunFace {
            void memory_failed(const MemoryFailure& failure, MemoryStage stage,
                               const std::string& file) override {
                told = failure.reason;
                this->stage = stage;
                this->file = file;
            }
            std::string told;
            MemoryStage stage = MemoryStage::probe;
            std::string file;
        } face;
        RunSetup setup;
        setup.driver = driver;
        setup.memory = &pc;
        setup.face = &face;
        setup.answers = std::string("\n") + c.vector_answer + "\n";
        std::vector<uint8_t> changed;  // the memory as the PC's programs left it
        pc.change = [&](FlatMemory& m) {
            c.change(m);
            changed = m.bytes();
        };
        const auto result = run_dialogue(setup);
        EXPECT_EQ(result.status, exit_resident_not_updated);
        EXPECT_NE(face.told.find(c.says), std::string::npos) << face.told;
        EXPECT_NE(face.told.find("since the run looked at it, so it was left as it is"),
                  std::string::npos);
        EXPECT_EQ(face.stage, MemoryStage::update);
        EXPECT_EQ(face.file, "TARNWICK.COM");
        EXPECT_EQ(pc.bytes(), changed);
        // The file was saved; the screen claims nothing of the copy.
        std::vector<uint8_t> saved = driver;
        if (*c.vector_answer != '\0') {
            saved[0x40] = static_cast<uint8_t>(std::stoi(c.vector_answer, nullptr, 16));
        }
        EXPECT_EQ(result.file, saved);
        const std::string shown = strip_markers(result.transcript);
        EXPECT_NE(shown.find(testing::success_line), std::string::npos);
        EXPECT_EQ(shown.find("There is a driver in memory"), std::string::npos);
        EXPECT_EQ(pc.let_gos, (std::vector<bool>{true, false}));
    }
}

}  // namespace
}  // namespace kormix
