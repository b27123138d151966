// Settings given by name answer the very questions of the dialogue: a run answered by name must
// leave every byte of the file and of the memory as the dialogue answered by hand does.
#include "run/named_settings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "console/sinks.h"
#include "console/stream_screens.h"
#include "console/text_console.h"
#include "driver_builder.h"
#include "image/driver_image.h"
#include "image/memory_driver_files.h"
#include "memory/flat_memory.h"
#include "modes/mode_tables.h"
#include "run/installation_run.h"
#include "support/question_labels.h"
#include "support/random_settings.h"
#include "support/resident_copy.h"

namespace kormix {
namespace {

using testing::random_driver;
using testing::random_settings;

// One row of the table: a setting given by name and the line that must be typed at its question.
// The two differ where the value is a name for a menu row, as "800x600" stands for "5".
struct AnswerCase {
    const char* key;
    const char* value;
    const char* line;  // nullptr: refused
};

// The rows sit on both sides of each limit. A menu takes its row number or a size, with the colour
// count optional, but a count that does not match the row is refused. The colour model goes by its
// own numbers, so "9" gives line "1" while "1" itself is refused. Decimal numbers fit in two
// characters with their sign, which lets "-9" through and stops "-10". Indexes in keys have no
// leading zero.
TEST(AnswerForSetting, TakesWhatTheQuestionTakesWholeAndRefusesTheRest) {
    const AnswerCase cases[] = {
        {"vector", "7a", "7a"},
        {"vector", "F", "F"},
        {"vector", "7G", nullptr},
        {"vector", "-1", nullptr},
        {"vector", "100", nullptr},
        {"vector", "", nullptr},
        {"resolution", "5", "5"},
        {"resolution", "7", "7"},
        {"resolution", "8", nullptr},
        {"resolution", "0", nullptr},
        {"resolution", "05", nullptr},
        // Far past the last row, though its low 32 bits would name row 1.
        {"resolution", "4294967297", nullptr},
        {"resolution", "800x600", "5"},
        {"resolution", "800x600x16", "5"},
        {"resolution", "800x600x256", nullptr},
        {"resolution", "801x600", nullptr},
        {"resolution", "800x600 ", nullptr},
        {"autoshade", "2", "2"},
        {"autoshade", "5", "5"},
        {"autoshade", "6", nullptr},
        {"autoshade", "640x400", "2"},
        {"autoshade", "640x400x256", nullptr},
        {"color-model", "9", "1"},
        {"color-model", "10", "2"},
        {"color-model", "1", nullptr},
        {"prompt-lines", "3", "3"},
        {"prompt-lines", "99", "99"},
        {"prompt-lines", "100", nullptr},
        {"prompt-lines", "7x", nullptr},
        {"screen.border", "-9", "-9"},
        {"screen.border", "-10", nullptr},
        {"screen.border", "+5", "+5"},
        {"screen.border", " 5", nullptr},
        {"screen.dialog-line", "15", "15"},
        {"screen.nothing", "1", nullptr},
        {"palette.0", "3F", "3F"},
        {"palette.15", "ff", "ff"},
        {"palette.16", "1", nullptr},
        {"palette.01", "1", nullptr},
        {"palette.3", "3G", nullptr},
        {"palette.3", "100", nullptr},
        {"drawing.background", "0", "0"},
        {"drawing.1", "12", "12"},
        {"drawing.255", "12", "12"},
        {"drawing.0", "12", nullptr},
        {"drawing.256", "12", nullptr},
        {"drawing.12", "a", nullptr},
        {"name", "X.COM", nullptr},
        {"screen", "y", nullptr},
        {"colour-model", "9", nullptr},
    };
    for (const AnswerCase& c : cases) {
        const SettingAnswer answer = answer_for_setting(c.key, c.value);
        if (c.line == nullptr) {
            // For a refusal the test asks for some error text and leaves both its wording and the
            // answer's line open.
            EXPECT_FALSE(answer.error.empty()) << c.key << "=" << c.value;
        } else {
            EXPECT_EQ(answer.error, "") << c.key << "=" << c.value;
            EXPECT_EQ(answer.line, c.line) << c.key << "=" << c.value;
        }
    }
}

// The dialogue as an operator answers it from the screen: each question is recognised by its
// words (and a menu by the heading above it), and answered with the setting of that name, the
// yes/no questions yes where a setting of their section is given, the menus 0 when unnamed.
class OperatorInput : public ConsoleInput {
public:
    // Both arguments are kept by reference. The screen must be the very sink the console prints
    // to, as the questions are read back from it, and both must outlive this object.
    OperatorInput(const StringSink& screen, const std::map<std::string, std::string>& lines)
        : screen_(screen), lines_(lines) {}

    void read_line(char* buffer, size_t capacity) override {
        before_wait();  // the question is on the screen once the console has flushed
        const std::string key = question_on_screen();
        std::string answer;
        if (lines_.count(key) != 0) {
            answer = lines_.at(key);
            answered.push_back(key);
        } else if (key == "resolution" || key == "autoshade" || key == "color-model") {
            answer = "0";
        } else if (key == "screen" || key == "palette" || key == "drawing") {
            // In the sorted map the first key not below "palette." is a palette setting if there
            // is one. With "palette.2" given the answer is yes; with just "prompt-lines" the
            // search lands on that key, the prefix check fails and the answer stays empty.
            const auto next = lines_.lower_bound(key + ".");
            if (next != lines_.end() && next->first.rfind(key + ".", 0) == 0) {
                answer = "y";
            }
        }
        // snprintf cuts the answer to the room given and ends it with a null, so a long answer
        // cannot run past the buffer.
        std::snprintf(buffer, capacity, "%s", answer.c_str());
    }
    void wait_key() override {}

    // The keys in the order they were answered. The test subtracts them from the settings typed to
    // find those that were not asked for.
    std::vector<std::string> answered;

private:
    // Cuts the current question out of the screen text and turns it into a setting's key. The
    // menus come first because their prompt is the same for all three, then the fixed phrases,
    // then the questions that carry a number.
    std::string question_on_screen() const {
        const std::string& text = screen_.text();
        // Answers are not echoed here, so the questions before this one on its line stay there.
        size_t from = text.rfind('\n');
        // With no line break on the screen yet, the question starts at the beginning of the text.
        from = from == std::string::npos ? 0 : from + 1;
        for (const char* end : {"]:", "? "}) {
            // The search starts three characters from the end to pass over the ending of the
            // current question itself. In "A [1]:B [2]:", 12 characters long, it starts at 9,
            // finds the "]:" at 4 and moves the start to 6, leaving "B [2]:". Of the two kinds of
            // ending, the later one wins.
            const size_t before = text.rfind(end, text.size() - 3);
            if (before != std::string::npos && before + 2 > from && before + 2 < text.size()) {
                from = before + 2;
            }
        }
        const std::string line = text.substr(from);
        int number = -1;
        if (line.find("Enter selection") != std::string::npos) {
            const size_t resolution = text.rfind("Resolution Data");
            const size_t autoshade = text.rfind("AutoShade 256 Color Rendering");
            const size_t model = text.rfind("AutoCAD Color Model");
            // Adding 1 turns npos into 0, so a heading that has not been printed ranks below any
            // that has. Without it npos, the largest size_t, would win.
            const size_t latest = std::max({resolution + 1, autoshade + 1, model + 1});
            return latest == model + 1       ? "color-model"
                   : latest == autoshade + 1 ? "autoshade"
                                             : "resolution";
        }
        const std::pair<const char*, const char*> words[] = {
            {"Input desired interrupt vector", "vector"},
            {"Command Prompt Lines", "prompt-lines"},
            {"modify the Screen Colors", "screen"},
            {"modify the Palette Colors", "palette"},
            {"modify the 256 Color Settings", "drawing"},
            {"Enter drawing Background color", "drawing.background"},
        };
        // The first phrase found decides, wherever it stands in the line, so a new phrase must not
        // also occur in another question.
        for (const auto& [said, key] : words) {
            if (line.find(said) != std::string::npos) {
                return key;
            }
        }
        for (const auto& [said, name] : testing::screen_questions) {
            if (line.find(said) != std::string::npos) {
                return std::string("screen.") + name;
            }
        }
        // Unlike the searches above, sscanf matches from the start of the line, past any blanks,
        // so the earlier questions must have been cut off. Both wordings lead to a palette key:
        // index 3 gives "palette.3".
        if (std::sscanf(line.c_str(), " Enter palette color index %d", &number) == 1 ||
            std::sscanf(line.c_str(), " Enter color index %d", &number) == 1) {
            return "palette." + std::to_string(number);
        }
        if (std::sscanf(line.c_str(), " Enter drawing color %d", &number) == 1) {
            return "drawing." + std::to_string(number);
        }
        return "";  // the name question, or one no setting answers
    }

    const StringSink& screen_;
    const std::map<std::string, std::string>& lines_;
};

// What one run leaves behind, for comparing two ways of answering. The status of -1 stands until
// the run has returned its own.
struct Outcome {
    int status = -1;
    std::vector<uint8_t> file;
    std::vector<uint8_t> memory;
};

// Gives both ways of answering the same start: a new set of files with the driver in it and a new
// memory built from the bytes passed in. Nothing the first run changes can reach the second.
Outcome run_with(const std::vector<uint8_t>& driver, const FlatMemory& memory_before,
                 ConsoleInput& input, StringSink& sink) {
    MemoryDriverFiles files;
    files.add_file("TARNWICK.COM", driver);
    PlainStreamScreen screen(sink);
    TextConsole console(screen, input);
    FlatMemory memory(memory_before.bytes());
    Installer run(console, memory, files);
    Outcome outcome;
    outcome.status = run_installation(run);
    outcome.file = files.contents("TARNWICK.COM");
    outcome.memory = memory.bytes();
    return outcome;
}

// A setting's line read into too little room is cut to fit with its end, as a typed one is;
// no room at all stores nothing.
TEST(SettingsInput, ALineReadIntoTooLittleRoomIsCutToFit) {
    const std::map<std::string, std::string> lines = {{"vector", "7B"}};
    SettingsInput input(lines);
    // The buffer is shared by all the rows, so the row with no room must come first: it expects
    // the "xyz" that the later rows overwrite.
    char buffer[8] = "xyz";
    for (const auto& [room, stored] : {std::pair<size_t, const char*>{0, "xyz"},
                                       {1, ""},
                                       {2, "7"},
                                       {3, "7B"},
                                       {sizeof buffer, "7B"}}) {
        input.next_question("vector");
        input.read_line(buffer, room);
        EXPECT_STREQ(buffer, stored) << "room " << room;
    }
}

TEST(NamedSettings, AnsweringByNameEqualsTheDialogueAnsweredByHand) {
    // The seed is fixed, so the round number in a failure message can be found again. An extra
    // draw anywhere in the loop changes the rounds after it.
    std::mt19937 random(20261222);
    int refused_runs = 0;
    for (int round = 0; round < 600; ++round) {
        uint16_t signature = 0;
        const std::vector<uint8_t> driver = random_driver(random, signature);
        FlatMemory memory;
        // About one round in three has a resident copy in memory, active or not, so the comparison
        // also covers questions and memory changes that depend on it.
        if (random() % 3 == 0) {
            testing::ResidentCopy copy;
            copy.signature = random() % 2 ? 0x4032 : 0x6160;
            copy.active_word = static_cast<uint16_t>(random() % 2);
            testing::place_resident(memory, copy, driver);
        }
        // The same settings in two forms: values as given by name, typed as the operator enters
        // them at the question. They are not compared directly; a difference in meaning has to
        // show in the screen, the file or the memory.
        std::map<std::string, std::string> values;
        std::map<std::string, std::string> typed;
        random_settings(random, values, typed);

        std::map<std::string, std::string> lines;
        for (const auto& [key, value] : values) {
            const SettingAnswer answer = answer_for_setting(key, value);
            ASSERT_EQ(answer.error, "") << key << "=" << value;
            lines[key] = answer.line;
        }
        SettingsInput by_name(lines);
        StringSink named_screen;
        const Outcome named = run_with(driver, memory, by_name, named_screen);

        // This one sink serves as the operator's eyes and as the console's output. With two
        // separate sinks the operator would see no questions.
        StringSink hand_screen;
        OperatorInput operator_input(hand_screen, typed);
        const Outcome dialogue = run_with(driver, memory, operator_input, hand_screen);

        std::string context = "round " + std::to_string(round) + ":";
        for (const auto& [key, value] : values) {
            context += " " + key + "=" + value;
        }
        ASSERT_EQ(named.status, dialogue.status) << context;
        ASSERT_EQ(named_screen.text(), hand_screen.text()) << context;
        // Puts the first differing byte into the message before the check that fails on it. The
        // loop stops at the shorter file, and a difference in length alone is caught by the
        // comparison below.
        for (size_t i = 0; i < named.file.size() && i < dialogue.file.size(); ++i) {
            if (named.file[i] != dialogue.file[i]) {
                context += "; first difference at " + std::to_string(i) + ": " +
                           std::to_string(named.file[i]) + " by name, " +
                           std::to_string(dialogue.file[i]) + " by hand";
                break;
            }
        }
        ASSERT_EQ(named.file, dialogue.file) << context;
        ASSERT_TRUE(named.memory == dialogue.memory) << context;
        ASSERT_EQ(named_screen.text(), hand_screen.text()) << context;

        // The settings that no question took are exactly those the operator never typed.
        std::vector<std::string> not_typed;
        // The map is walked in key order, so the list comes out sorted, and the comparison with
        // unasked() holds the order as well as the keys.
        for (const auto& [key, line] : typed) {
            if (std::find(operator_input.answered.begin(), operator_input.answered.end(), key) ==
                operator_input.answered.end()) {
                not_typed.push_back(key);
            }
        }
        ASSERT_EQ(by_name.unasked(), not_typed) << context;
        // Counts rounds, not settings: a round with three settings left over adds one, the same as
        // a round with a single one.
        refused_runs += not_typed.empty() ? 0 : 1;
    }
    // Both kinds of run must have come up: some settings unasked (an older driver, a 4-colour
    // mode, an active resident driver), most taken.
    EXPECT_GT(refused_runs, 0);
    // The bound is the number of rounds in the loop above and must change with it. Staying below
    // it means at least one round had every setting taken.
    EXPECT_LT(refused_runs, 600);
}

}  // namespace
}  // namespace kormix
