// Settings carried from one driver to another through what --show prints, as text and as JSON:
// a fresh copy of the driver they came from ends byte for byte the same; any other driver either
// ends holding every one of them, or is refused with the reason and keeps every byte.
#include "run/carried_settings.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "console/sinks.h"
#include "driver_builder.h"
#include "image/memory_driver_files.h"
#include "run/settings_file.h"
#include "run/settings_view.h"
#include "settings/setting_keys.h"
#include "support/named_run.h"
#include "support/random_settings.h"

namespace kormix {
namespace {

const std::string driver_name = "TARNWICK.COM";

// A run answered by name as the program does it: `settings` from --set, `file` (empty for none)
// the text of a settings file.
testing::NamedRun run_by_name(const std::vector<uint8_t>& driver,
                              const std::map<std::string, std::string>& settings,
                              const std::string& file) {
    CommandLine command_line;
    command_line.settings = settings;
    if (!file.empty()) {
        command_line.settings_file = "my.conf";
        std::vector<FileSetting> read;
        std::string problem;
        if (!read_settings_file(file, "my.conf", read, problem) ||
            !add_file_settings(read, command_line.settings, command_line.carried, problem)) {
            testing::NamedRun refused;
            refused.status = exit_bad_arguments;
            refused.errors = problem;
            refused.file = driver;
            return refused;
        }
    }
    return testing::run_named(driver, command_line, driver_name);
}

std::string show(const std::vector<uint8_t>& driver, bool json) {
    MemoryDriverFiles files;
    files.add_file(driver_name, driver);
    StringSink out;
    StringSink errors;
    EXPECT_EQ(show_settings(Program::installer, files, std::nullopt, json, out, errors), 0)
        << errors.text();
    return out.text();
}

std::vector<std::string> setting_lines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t from = 0; from < text.size();) {
        const size_t end = text.find('\n', from);
        const std::string line = text.substr(from, end - from);
        if (line[0] != '#') {
            lines.push_back(line);
        }
        from = end + 1;
    }
    return lines;
}

// A value is the one the driver holds however its question would read it: hexadecimal keys in
// hexadecimal, the others in decimal, a menu's mode by its row or its size.
TEST(CarriedSettings, AValueIsHeldWhateverItsSpelling) {
    const struct {
        const char* key;
        const char* held;
        const char* value;
        bool same;
    } cases[] = {
        {"palette.1", "3F", "3f", true},
        {"palette.1", "3F", "3E", false},
        {"palette.1", "0A", "a", true},
        {"palette.1", "3F", "3", false},
        {"palette.1", "FF", "-1", true},
        {"palette.1", "FF", "0E", false},
        {"vector", "7A", "7a", true},
        {"vector", "7A", "7B", false},
        {"screen.border", "7", "07", true},
        {"screen.border", "9", "0", false},
        {"resolution", "1", "640x480x16", true},
        {"resolution", "1", "2", false},
    };
    for (const auto& c : cases) {
        Setting held;
        held.key = find_setting_key(c.key);
        ASSERT_NE(held.key, nullptr) << c.key;
        held.answer = c.held;
        EXPECT_EQ(holds_value(&held, c.key, c.value), c.same)
            << c.key << " " << c.held << " " << c.value;
    }
    EXPECT_FALSE(holds_value(nullptr, "vector", "7A"));
}

TEST(CarriedSettings, AFreshCopyBecomesTheDriverByteForByteThroughTextAndJson) {
    std::mt19937 random(20261224);
    int changed = 0;
    int other_taken = 0;
    int other_refused = 0;
    for (int round = 0; round < 200; ++round) {
        uint16_t signature = 0;
        const std::vector<uint8_t> fresh = testing::random_driver(random, signature);
        std::map<std::string, std::string> values;
        std::map<std::string, std::string> typed;
        testing::random_settings(random, values, typed);
        // The original: the fresh driver changed by the random settings (unchanged where a
        // question of that driver does not take one of them).
        const testing::NamedRun original = run_by_name(fresh, values, "");
        const std::vector<uint8_t>& changed_driver = original.status == 0 ? original.file : fresh;
        changed += changed_driver != fresh ? 1 : 0;
        uint16_t other_signature = 0;
        const std::vector<uint8_t> other = testing::random_driver(random, other_signature);

        for (const bool json : {false, true}) {
            const std::string shown = show(changed_driver, json);
            const std::string context = "round " + std::to_string(round) +
                                        (json ? " JSON:\n" : " text:\n") + shown.substr(0, 600);
            const testing::NamedRun copy = run_by_name(fresh, {}, shown);
            ASSERT_EQ(copy.status, 0) << context << copy.errors;
            ASSERT_EQ(copy.file, changed_driver) << context;
            if (changed_driver == fresh) {
                EXPECT_EQ(copy.writes, 0) << context;
                EXPECT_EQ(copy.out, "No setting changed; the driver file was not written.\n");
            }

            // Any other driver: all the settings, or nothing and the reason.
            const testing::NamedRun elsewhere = run_by_name(other, {}, shown);
            if (elsewhere.status == 0) {
                ++other_taken;
                const std::vector<std::string> wanted = setting_lines(show(changed_driver, false));
                const std::string now = show(elsewhere.file, false);
                for (const std::string& line : wanted) {
                    ASSERT_NE(now.find("\n" + line + "\n"), std::string::npos) << context << line;
                }
            } else {
                ++other_refused;
                ASSERT_EQ(elsewhere.status, exit_bad_arguments) << context << elsewhere.errors;
                ASSERT_EQ(elsewhere.file, other) << context;
                ASSERT_EQ(elsewhere.writes, 0) << context;
                ASSERT_NE(elsewhere.errors.find("my.conf"), std::string::npos) << elsewhere.errors;
            }
        }
    }
    // Each kind of round must have come up.
    EXPECT_GT(changed, 50);
    EXPECT_GT(other_taken, 10);
    EXPECT_GT(other_refused, 10);
}

// A run tells what it cannot use in the order of the settings' names, wherever each was given:
// the first unasked or not held, and every value no board can mean, though the file and the
// questions take them in the dialogue's order.
TEST(CarriedSettings, ProblemsAreToldInTheOrderOfTheirNames) {
    DriverSettings older;
    older.signature = 0x6160;
    const std::string refused = "kormix-install: TARNWICK.COM: ";
    const std::string warned = "kormix-install: TARNWICK.COM: warning: ";
    const std::string goes_on = "; the run goes on (--strict refuses such a value)\n";
    const struct {
        const char* name;
        std::vector<uint8_t> driver;
        std::map<std::string, std::string> settings;  // from --set
        std::string file;
        std::string errors;  // up to the first line's end
    } cases[] = {
        {"unasked",
         build_driver(older),
         {{"screen.border", "1"}},
         "drawing.5=3\nvector=7B\n",
         refused + "my.conf:1: drawing.5: no question of this run asks for it"},
        {"unasked, --set first",
         build_driver(older),
         {{"drawing.5", "3"}},
         "screen.border=1\n",
         refused + "--set drawing.5: no question of this run asks for it"},
        {"not held",
         build_sample_driver(),
         {},
         "screen.border=[20]\ndrawing.5=[20]\n",
         refused + "my.conf:2: drawing.5: once the questions are over this driver holds"},
        {"outside",
         build_sample_driver(),
         {{"screen.cursor", "99"}, {"drawing.200", "40"}},
         "screen.border=20\ndrawing.5=30\n",
         warned + "--set drawing.200: stored as 40, outside the colours 0 to 15" + goes_on +
             warned + "my.conf:2: drawing.5: stored as 30, outside the colours 0 to 15" + goes_on +
             warned + "my.conf:1: screen.border: stored as 20, outside the colours 0 to 15" +
             goes_on + warned + "--set screen.cursor: stored as 99, outside the colours 0 to 15" +
             goes_on},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const testing::NamedRun run = run_by_name(c.driver, c.settings, c.file);
        EXPECT_EQ(run.errors.substr(0, c.errors.size()), c.errors) << run.errors;
    }
}

}  // namespace
}  // namespace kormix
