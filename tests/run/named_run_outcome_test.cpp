// A run by name outside the dialogue's screen: the resident copy it brings up to date, the values
// no board can mean (warned about, or refused with --strict), and the failures after the
// questions told on standard error.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "console/sinks.h"
#include "driver_builder.h"
#include "image/memory_driver_files.h"
#include "memory/flat_memory.h"
#include "simulator.h"
#include "support/color_rig.h"
#include "support/resident_copy.h"

namespace kormix::testing {
namespace {

const std::string unchanged_line = "No setting changed; the driver file was not written.\n";

class MemoryImage : public MemoryImageFile {
public:
    explicit MemoryImage(std::vector<uint8_t> bytes) : contents(std::move(bytes)) {}
    bool load(std::vector<uint8_t>& bytes, std::string&) override {
        bytes = contents;
        return true;
    }
    bool store(const std::vector<uint8_t>& bytes, std::string&) override {
        ++stores;
        contents = bytes;
        return true;
    }
    std::vector<uint8_t> contents;
    int stores = 0;
};

struct Outcome {
    int status = -1;
    std::string out;
    std::string errors;
    std::vector<uint8_t> driver;  // afterwards
    int writes = 0;               // to the driver files
    MemoryImage memory{{}};
};

// The simulator's run over a driver and a PC's memory held in memory; `answers` for the
// dialogue when no setting is given by name.
Outcome simulate(const std::vector<uint8_t>& driver, const FlatMemory& pc, CommandLine options,
                 const std::string& answers = "",
                 const std::function<void(MemoryDriverFiles&)>& prepare = nullptr) {
    MemoryDriverFiles files;
    files.add_file("TARNWICK.COM", driver);
    if (prepare) {
        prepare(files);
    }
    Outcome outcome;
    outcome.memory.contents = pc.bytes();
    StringSink out;
    StringSink errors;
    StringByteSource bytes(answers);
    StreamInput keyboard(bytes);
    outcome.status = run_simulator(options, {keyboard, out, errors}, files, &outcome.memory);
    outcome.out = out.text();
    outcome.errors = errors.text();
    outcome.driver = files.contents("TARNWICK.COM");
    outcome.writes = files.writes();
    return outcome;
}

CommandLine by_name(const std::map<std::string, std::string>& settings, bool strict = false) {
    CommandLine options;
    options.settings = settings;
    options.strict = strict;
    return options;
}

// The colour model's question answered with the file's own model changes no byte of the file;
// the dialogue given the same answer saves and brings a resident copy with other settings up to
// date, and so does the run by name, without writing the file. A copy that holds the file's
// settings already is left alone, and the memory file is not written.
TEST(NamedRunResidentCopy, IsBroughtUpToDateWhenTheFileIsNotWritten) {
    const std::vector<uint8_t> driver = build_sample_driver();
    std::vector<uint8_t> complement = driver;
    for (uint8_t& byte : complement) {
        byte = static_cast<uint8_t>(~byte);
    }
    struct Case {
        const char* name;
        uint16_t active_word;
        bool differs;  // the copy holds other settings than the file
    };
    const Case cases[] = {
        {"inactive copy that differs", 0, true},
        {"active copy that differs", 1, true},
        {"inactive copy that holds the same", 0, false},
        {"active copy that holds the same", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlatMemory pc;
        ResidentCopy copy;
        copy.active_word = c.active_word;
        // place_resident fills the copy with the complement of the bytes it is given.
        place_resident(pc, copy, c.differs ? driver : complement);

        const Outcome named = simulate(driver, pc, by_name({{"color-model", "2"}}));
        EXPECT_EQ(named.status, 0) << named.errors;
        EXPECT_EQ(named.errors, "");
        EXPECT_EQ(named.driver, driver);
        EXPECT_EQ(named.writes, 0);
        if (!c.differs) {
            EXPECT_EQ(named.out, unchanged_line);
            EXPECT_EQ(named.memory.stores, 0);
            EXPECT_EQ(named.memory.contents, pc.bytes());
            continue;
        }
        EXPECT_EQ(named.out.rfind(unchanged_line, 0), 0u) << named.out;
        EXPECT_NE(named.out.find("There is a driver in memory - attempting to modify parameters."),
                  std::string::npos)
            << named.out;
        EXPECT_NE(named.out.find("        Color and Background data have been modified.\n"),
                  std::string::npos)
            << named.out;
        EXPECT_EQ(named.out.find("successfully modified"), std::string::npos) << named.out;
        EXPECT_EQ(named.memory.stores, 1);
        if (!c.active_word) {
            EXPECT_EQ(memory_mismatch(pc, FlatMemory(named.memory.contents), copy.segment,
                                      {{0x50, 0x80 + 276}}, driver),
                      "");
        }

        // The dialogue, every question kept and the colour model answered alike (an active
        // copy's vector, resolutions and prompt lines are not asked).
        const Outcome dialogue =
            simulate(driver, pc, CommandLine{},
                     c.active_word ? "\n2\nN\nN\nN\n" : "\n\n0\n0\n2\n\nN\nN\nN\n");
        EXPECT_EQ(dialogue.status, 0) << dialogue.out;
        EXPECT_EQ(dialogue.driver, driver);
        EXPECT_EQ(dialogue.memory.contents, named.memory.contents);
    }
}

// A value its question takes but no board can mean is stored with a warning on standard error
// naming the file, the key, the value as stored and the range; --strict refuses it with status 2
// and writes nothing. Values within the range give no warning.
TEST(NamedRunRanges, AValueNoBoardCanMeanIsWarnedAboutOrRefused) {
    struct Case {
        const char* name;
        int colors;  // of the driver's 16-colour mode record
        std::string key;
        std::string value;
        const char* why;  // none: within the range
    };
    const Case cases[] = {
        {"colour 99", 16, "screen.border", "99", "stored as 99, outside the colours 0 to 15"},
        {"colour 16", 16, "drawing.5", "16", "stored as 16, outside the colours 0 to 15"},
        {"colour -1", 16, "screen.border", "-1", "stored as 255, outside the colours 0 to 15"},
        {"count -5", 16, "prompt-lines", "-5", "stored as 251, outside the counts 0 to 99"},
        {"colour 15", 16, "screen.border", "15", nullptr},
        {"count 99", 16, "prompt-lines", "99", nullptr},
        {"4-colour 5, taken modulo 4", 4, "screen.border", "5", nullptr},
        {"4-colour -1", 4, "screen.border", "-1",
         "stored as 255, outside the 4-colour mode's colours 0 to 3 (held as 0, 3, 12 and 15)"},
    };
    for (const Case& c : cases) {
        for (const bool strict : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (strict ? ", --strict" : ""));
            const std::vector<uint8_t> driver = build_driver(color_driver(c.colors));
            const Outcome run = simulate(driver, FlatMemory(), by_name({{c.key, c.value}}, strict));
            if (c.why == nullptr) {
                EXPECT_EQ(run.status, 0);
                EXPECT_EQ(run.errors, "");
                continue;
            }
            const std::string named = "--set " + c.key + ": " + c.why;
            if (strict) {
                EXPECT_EQ(run.status, 2);
                EXPECT_EQ(run.errors, "kormix-install-sim: TARNWICK.COM: " + named +
                                          ", so --strict refused it and nothing was written (see "
                                          "'kormix-install-sim --help')\n");
                EXPECT_EQ(run.out, "");
                EXPECT_EQ(run.driver, driver);
                EXPECT_EQ(run.writes, 0);
            } else {
                EXPECT_EQ(run.status, 0);
                EXPECT_EQ(run.errors, "kormix-install-sim: TARNWICK.COM: warning: " + named +
                                          "; the run goes on (--strict refuses such a value)\n");
                EXPECT_NE(run.driver, driver);
                EXPECT_NE(run.out.find("successfully modified"), std::string::npos) << run.out;
            }
        }
    }
}

// Outside the dialogue's screen a failure after the questions is told on standard error, after
// the program's name and the file's, and only there: standard output keeps the outcome alone.
TEST(NamedRunFailures, AfterTheQuestionsAreToldOnStandardError) {
    struct Case {
        const char* name;
        bool backup;
        std::function<void(MemoryDriverFiles&)> fault;
        const char* said;  // the start of the message
    };
    const Case cases[] = {
        {"the write fails", false, [](MemoryDriverFiles& files) { files.faults.write = true; },
         "Disk file I/O error, could not write file"},
        {"the backup fails", true, [](MemoryDriverFiles& files) { files.faults.copy = true; },
         "Could not write the backup"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> driver = build_sample_driver();
        CommandLine options = by_name({{"prompt-lines", "9"}});
        options.run.backup = c.backup;
        const Outcome run = simulate(driver, FlatMemory(), options, "", c.fault);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.driver, driver);
        const std::string prefix = std::string("kormix-install-sim: TARNWICK.COM: ") + c.said;
        EXPECT_EQ(run.errors.rfind(prefix, 0), 0u) << run.errors;
        EXPECT_EQ(run.errors.back(), '\n');
        EXPECT_EQ(run.out.find(c.said), std::string::npos) << run.out;
    }
}

}  // namespace
}  // namespace kormix::testing
