/*
 * Drives run_simulator from typed answers to exit status against files held in memory, then checks
 * what the run changed, printed and reported. SimulatedPc joins the pieces: its constructor puts a
 * driver into a memory image and a file set, run feeds the answers in, and the sinks and fakes
 * keep what came out. The fakes count calls and fail on request, so a test sets their switches
 * before run. Table cases build a new SimulatedPc each time, because counters and output would
 * otherwise add up.
 */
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

// Stands in for the memory file: a load copies contents out, a store copies new bytes in. Calls
// are counted before a failure is decided, so stores tells how many writes were tried, not how
// many succeeded.
class FakeMemoryFile : public MemoryImageFile {
public:
    bool load(std::vector<uint8_t>& bytes, std::string& problem) override {
        ++loads;
        // A refused load leaves the caller's bytes as they were; the text comes back word for word
        // after the program's prefix in the error stream.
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

// Stands in for the picture's file. The list of kept files is ignored, and contents starts as a
// recognisable old picture that a successful commit alone replaces.
class FakePictureFile : public PictureFile {
public:
    bool prepare(std::string& problem) override {
        ++prepares;
        if (refuse_prepare) {
            problem = "cannot write the picture pc.svg: Permission denied";
        }
        return !refuse_prepare;
    }
    bool commit(const std::string& picture, const std::vector<KeptFile>&,
                std::string& problem) override {
        ++commits;
        if (fail_commit) {
            problem = "cannot write the picture pc.svg: No space left on device";
            return false;
        }
        contents = picture;
        return true;
    }

    std::string contents = "old picture";
    bool refuse_prepare = false;
    bool fail_commit = false;
    int prepares = 0;
    int commits = 0;
};

// A PC with an inactive resident copy of the sample driver behind vector 7A, segment 0x2000.
struct SimulatedPc {
    // Without with_driver just the file is left out; the resident copy is still placed. before
    // comes from the same memory that seeds the memory file, so it is the baseline for comparison.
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
    // The keyboard lasts for one call, while output and errors gather text across calls. With
    // empty answers the input is at its end from the start, so such a run takes its values from
    // options.settings.
    int run(const std::string& answers, const CommandLine& options) {
        StringByteSource bytes(answers);
        StreamInput keyboard(bytes);
        return run_simulator(options, {keyboard, output, errors}, files, &memory_file, nullptr,
                             &picture_file);
    }

    std::vector<uint8_t> driver;
    FlatMemory before;
    FakeMemoryFile memory_file;
    FakePictureFile picture_file;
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
    // Answers are whole lines: "\n\n" is two empty ones, "\nx\n" an empty one and then x. The last
    // case answers like the first, so its different status comes from the changed file alone.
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
            // The change lands as the file is opened for the second time, once the run has already
            // had its first open. The captured pc outlives the callback, which its own files hold.
            pc.files.before_open = [&pc](int open_number) {
                if (open_number == 2) {
                    std::vector<uint8_t> other = pc.driver;
                    // Turning over all eight bits makes the byte differ whatever it held, and the
                    // length stays the same.
                    other[30] ^= 0xFF;
                    pc.files.change_file("TARNWICK.COM", other);
                }
            };
        }
        EXPECT_EQ(pc.run(c.answers), c.status);
        EXPECT_EQ(pc.memory_file.stores, c.status == 0 ? 1 : 0);
        EXPECT_EQ(pc.errors.text(), "");
        FlatMemory after(pc.memory_file.contents);
        // The second number is 128 + 276 = 404. A stopped run passes an empty list instead, so
        // nothing is expected to have been copied.
        const std::vector<testing::CopiedRange> copied = {{0x50, 0x80 + 276}};
        EXPECT_EQ(memory_mismatch(pc.before, after, 0x2000,
                                  c.status == 0 ? copied : std::vector<testing::CopiedRange>{},
                                  pc.driver),
                  "");
    }
}

TEST(Simulator, AMemoryFileThatCannotBeWrittenBackGivesStatusThreeAndOneLine) {
    SimulatedPc pc;
    // The store fails when the driver is already saved, so the run is neither a full success nor a
    // plain stop and needs a status of its own.
    pc.memory_file.fail_store = true;
    EXPECT_EQ(pc.run("\n\n"), exit_memory_not_saved);
    EXPECT_EQ(pc.errors.text(),
              "kormix-install-sim: TARNWICK.COM: the driver file was saved, but the driver in "
              "memory was not updated: cannot write memory file 'pc.img' back: No space left on "
              "device\n");
    // The dialogue itself ran to its end, and never said the copy in memory was updated.
    const std::string shown = pc.output.text();
    EXPECT_NE(shown.find("AutoCAD ADI driver was successfully modified!"), std::string::npos);
    EXPECT_EQ(shown.find("has been updated"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("has been modified"), std::string::npos) << shown;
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

// The picture's file is made before the run: a folder that cannot take it stops the run with
// nothing touched; a picture that cannot be written at the end leaves the old one and says so.
TEST(Simulator, APictureThatCannotBeMadeIsRefusedBeforeTheDriverIsTouched) {
    struct Case {
        const char* name;
        bool refuse_prepare;
        bool fail_commit;
        int status;
        const char* error;
    };
    // The failures fall on either side of the driver's update: the first must leave the driver
    // alone, the second comes when it has already changed and shares the status for unsaved
    // memory.
    const Case cases[] = {
        {"folder refused", true, false, exit_bad_invocation,
         "kormix-install-sim: cannot write the picture pc.svg: Permission denied\n"},
        {"write refused at the end", false, true, exit_memory_not_saved,
         "kormix-install-sim: cannot write the picture pc.svg: No space left on device\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedPc pc;
        pc.picture_file.refuse_prepare = c.refuse_prepare;
        pc.picture_file.fail_commit = c.fail_commit;
        CommandLine options;
        options.screenshot = "pc.svg";
        // The vector comes from the settings, so the run needs no keyboard answers.
        options.settings = {{"vector", "61"}};
        EXPECT_EQ(pc.run("", options), c.status);
        EXPECT_EQ(pc.errors.text(), c.error);
        EXPECT_EQ(pc.picture_file.contents, "old picture");
        // One flag covers both cases: with the folder refused nothing may be opened, changed or
        // printed; with the late failure all three must have happened.
        const bool ran = !c.refuse_prepare;
        EXPECT_EQ(pc.files.opens() > 0, ran);
        EXPECT_EQ(pc.files.contents("TARNWICK.COM") != pc.driver, ran);
        // The new vector leads to no resident copy: nothing to write back to the memory.
        EXPECT_EQ(pc.memory_file.stores, 0);
        EXPECT_EQ(pc.output.text().empty(), !ran);
    }
}

// The memory file and the picture are refused, nothing touched, when they are the driver, the
// backup this run would write, the settings file or each other: in any letter case, as the
// driver and its backup are looked up, or as another name of the same file.
TEST(Simulator, ItsOwnFilesAreFoundByWhatTheyAreNotHowTheyAreSpelt) {
    struct Case {
        const char* name;
        // No value means the option was not given; an empty string means it was given without a
        // name, which must be refused.
        std::optional<std::string> memory;
        std::optional<std::string> picture;
        bool backup;
        const char* error;
    };
    // Messages quote the refused name as it was given and the backup as it is stored, so "./D.BAK"
    // is reported against "d.bak".
    const Case cases[] = {
        {"picture the backup in other letter case", std::nullopt, "d.bak", true,
         "the picture d.bak would overwrite the backup d.bak\n"},
        {"memory the backup in other letter case", "d.bak", std::nullopt, true,
         "the memory file d.bak is the backup d.bak, which --backup replaces\n"},
        {"picture the backup the run would name", std::nullopt, "./D.BAK", true,
         "the picture ./D.BAK would overwrite the backup d.bak\n"},
        {"picture a link to the backup", std::nullopt, "link.svg", true,
         "the picture link.svg would overwrite the backup d.bak\n"},
        {"picture the driver in other letter case", std::nullopt, "d.com", false,
         "the picture d.com would overwrite the driver file D.COM\n"},
        {"picture the settings file", std::nullopt, "S.TXT", false,
         "the picture S.TXT would overwrite the settings file s.txt\n"},
        {"memory the settings file", "s.txt", std::nullopt, false,
         "the memory file s.txt is the settings file s.txt, which the run reads\n"},
        {"picture the memory file in other letter case", "pc.img", "PC.IMG", false,
         "the picture PC.IMG would overwrite the memory file\n"},
        {"picture without a name", std::nullopt, "", false, "the picture '' names no file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedPc pc(false);
        const std::vector<uint8_t> older = {'o', 'l', 'd'};
        pc.files.add_file("D.COM", pc.driver);
        pc.files.add_file("d.bak", older);
        pc.files.add_file("s.txt", {'v', '=', '1'});
        // The link shares no part of its name with the backup, so comparing spellings could not
        // find the clash.
        pc.files.add_link("link.svg", "d.bak");
        CommandLine options;
        options.run.driver = "D.COM";
        options.run.backup = c.backup;
        options.memory_file = c.memory;
        options.screenshot = c.picture;
        options.settings_file = "s.txt";
        options.settings = {{"vector", "61"}};
        EXPECT_EQ(pc.run("", options), exit_bad_invocation);
        EXPECT_EQ(pc.errors.text(), std::string("kormix-install-sim: ") + c.error);
        EXPECT_EQ(pc.output.text(), "");
        EXPECT_EQ(pc.files.opens() + pc.files.read_only_opens(), 0);
        EXPECT_EQ(pc.files.contents("D.COM"), pc.driver);
        EXPECT_EQ(pc.files.contents("d.bak"), older);
        EXPECT_EQ(pc.memory_file.loads, 0);
        EXPECT_EQ(pc.picture_file.prepares, 0);
    }
}

TEST(Simulator, AttributesOptionChoosesTheAttributeLogOverThePlainStream) {
    for (const bool attributes : {false, true}) {
        SCOPED_TRACE(attributes);
        SimulatedPc pc;
        EXPECT_EQ(pc.run("\n\n", attributes), 0);
        const std::string& text = pc.output.text();
        // Comparing with attributes tests both directions: the marked text has to be there with
        // the option and absent without it.
        EXPECT_EQ(text.find("{09}KORMIX") != std::string::npos, attributes);
        EXPECT_EQ(
            text.find("{0F}AutoCAD ADI driver was successfully modified!") != std::string::npos,
            attributes);
        // A plain stream may hold no opening brace at all; an attribute log must hold at least
        // one.
        EXPECT_EQ(text.find('{') == std::string::npos, !attributes);
        // The title must be unbroken in both modes, so no mark may fall inside it.
        EXPECT_NE(text.find("KORMIX - AutoCAD Driver Installation Program Ver 2.01"),
                  std::string::npos);
    }
}

}  // namespace
}  // namespace kormix
