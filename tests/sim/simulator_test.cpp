#include "simulator.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "console/sinks.h"
#include "driver_builder.h"
#include "image/memory_driver_files.h"
#include "memory/flat_memory.h"
#include "support/resident_copy.h"

namespace kormix {
namespace {

using testing::memory_mismatch;
using testing::place_resident;
using testing::ResidentCopy;

class FakeMemoryFile : public MemoryImageFile {
public:
    bool load(std::vector<uint8_t>& bytes, std::string& problem) override {
        ++loads;
        if (refuse_load) {
            problem = "memory file 'pc.img' holds 3 bytes, not 1048576";
            return false;
        }
        bytes = contents;
        return true;
    }
    bool store(const std::vector<uint8_t>& bytes, std::string& problem) override {
        ++stores;
        if (fail_store) {
            problem = "cannot write memory file 'pc.img' back: No space left on device";
            return false;
        }
        contents = bytes;
        return true;
    }

    std::vector<uint8_t> contents;
    bool refuse_load = false;
    bool fail_store = false;
    int loads = 0;
    int stores = 0;
};

// A PC with an inactive resident copy of the sample driver behind vector 7A, segment 0x2000.
struct SimulatedPc {
    explicit SimulatedPc(bool with_driver = true) {
        driver = build_sample_driver();
        FlatMemory memory;
        place_resident(memory, ResidentCopy{}, driver);
        before = memory;
        memory_file.contents = memory.bytes();
        if (with_driver) {
            files.add_file("TARNWICK.COM", driver);
        }
    }

    int run(const std::string& answers, bool attributes = false) {
        CommandLine options;
        options.attributes = attributes;
        return run(answers, options);
    }
    int run(const std::string& answers, const CommandLine& options) {
        StringByteSource bytes(answers);
        StreamInput keyboard(bytes);
        return run_simulator(options, {keyboard, output, errors}, files, &memory_file);
    }

    std::vector<uint8_t> driver;
    FlatMemory before;
    FakeMemoryFile memory_file;
    MemoryDriverFiles files;
    StringSink output;
    StringSink errors;
};

// Only a run that saved the driver writes the memory back: a stopped run has said that nothing
// was written, and its memory could undo another run's resident update.
TEST(Simulator, WritesTheMemoryBackOnlyAfterTheDriverWasSaved) {
    struct Case {
        const char* name;
        std::string answers;
        bool with_driver;
        bool changed_meanwhile;  // another program writes the driver during the dialogue
        int status;
    };
    const Case cases[] = {
        {"completed run", "\n\n", true, false, 0},
        {"vector answer stops the run", "\nx\n", true, false, 1},
        {"no driver file", "\n", false, false, 1},
        {"the driver changed meanwhile", "\n\n", true, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedPc pc(c.with_driver);
        if (c.changed_meanwhile) {
            pc.files.before_open = [&pc](int open_number) {
                if (open_number == 2) {
                    std::vector<uint8_t> other = pc.driver;
                    other[30] ^= 0xFF;
                    pc.files.change_file("TARNWICK.COM", other);
                }
            };
        }
        EXPECT_EQ(pc.run(c.answers), c.status);
        EXPECT_EQ(pc.memory_file.stores, c.status == 0 ? 1 : 0);
        EXPECT_EQ(pc.errors.text(), "");
        FlatMemory after(pc.memory_file.contents);
        const std::vector<testing::CopiedRange> copied = {{0x50, 0x80 + 276}};
        EXPECT_EQ(memory_mismatch(pc.before, after, 0x2000,
                                  c.status == 0 ? copied : std::vector<testing::CopiedRange>{},
                                  pc.driver),
                  "");
    }
}

TEST(Simulator, AMemoryFileThatCannotBeWrittenBackGivesStatusThreeAndOneLine) {
    SimulatedPc pc;
    pc.memory_file.fail_store = true;
    EXPECT_EQ(pc.run("\n\n"), exit_memory_not_saved);
    EXPECT_EQ(pc.errors.text(),
              "kormix-install-sim: cannot write memory file 'pc.img' back: No space left on "
              "device\n");
    // The dialogue itself ran to its end.
    EXPECT_NE(pc.output.text().find("AutoCAD ADI driver was successfully modified!"),
              std::string::npos);
}

TEST(Simulator, ARefusedMemoryFileRunsNothingAndTouchesNothing) {
    SimulatedPc pc;
    pc.memory_file.refuse_load = true;
    EXPECT_EQ(pc.run("\n\n"), exit_bad_invocation);
    EXPECT_EQ(pc.errors.text(),
              "kormix-install-sim: memory file 'pc.img' holds 3 bytes, not 1048576\n");
    EXPECT_EQ(pc.output.text(), "");
    EXPECT_EQ(pc.files.opens(), 0);
    EXPECT_EQ(pc.memory_file.stores, 0);
}

TEST(Simulator, AttributesOptionChoosesTheAttributeLogOverThePlainStream) {
    for (const bool attributes : {false, true}) {
        SCOPED_TRACE(attributes);
        SimulatedPc pc;
        EXPECT_EQ(pc.run("\n\n", attributes), 0);
        const std::string& text = pc.output.text();
        EXPECT_EQ(text.find("{09}KORMIX") != std::string::npos, attributes);
        EXPECT_EQ(
            text.find("{0F}AutoCAD ADI driver was successfully modified!") != std::string::npos,
            attributes);
        EXPECT_EQ(text.find('{') == std::string::npos, !attributes);
        EXPECT_NE(text.find("KORMIX - AutoCAD Driver Installation Program Ver 2.01"),
                  std::string::npos);
    }
}

}  // namespace
}  // namespace kormix
