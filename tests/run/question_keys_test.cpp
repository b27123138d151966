// Every question of the dialogue names itself, so that answers can be given by name. The names
// are checked here against the questions as the operator sees them on the screen.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "console/console_input.h"
#include "console/sinks.h"
#include "console/stream_screens.h"
#include "console/text_console.h"
#include "driver_builder.h"
#include "image/memory_driver_files.h"
#include "memory/real_mode_memory.h"
#include "run/installation_run.h"
#include "support/question_labels.h"

namespace kormix {
namespace {

// Answers every colour section's question yes and the rest empty (or as scripted), noting the
// name each read was given and the screen line it was asked on.
class NotingInput : public ConsoleInput {
public:
    NotingInput(const StringSink& screen, std::vector<std::pair<std::string, std::string>> script)
        : screen_(screen), script_(std::move(script)) {}

    void next_question(const char* key) override { key_ = key; }
    void read_line(char* buffer, size_t capacity) override {
        before_wait();  // the question is on the screen once the console has flushed
        const std::string& text = screen_.text();
        const size_t line_start = text.rfind('\n');
        asked.emplace_back(key_, text.substr(line_start == std::string::npos ? 0 : line_start + 1));
        std::string answer;
        for (const auto& [key, value] : script_) {
            if (key == key_) {
                answer = value;
            }
        }
        if (key_ == "screen" || key_ == "palette" || key_ == "drawing") {
            answer = "y";
        }
        std::snprintf(buffer, capacity, "%s", answer.c_str());
        key_.clear();
    }
    void wait_key() override {}

    std::vector<std::pair<std::string, std::string>> asked;  // name given, line on the screen

private:
    const StringSink& screen_;
    std::vector<std::pair<std::string, std::string>> script_;
    std::string key_;
};

std::vector<std::pair<std::string, std::string>> questions_of_a_run(
    std::vector<std::pair<std::string, std::string>> script) {
    MemoryDriverFiles files;
    files.add_file("TARNWICK.COM", build_sample_driver());
    StringSink sink;
    PlainStreamScreen screen(sink);
    NotingInput input(sink, std::move(script));
    TextConsole console(screen, input);
    NoResidentMemory memory;
    Installer run(console, memory, files);
    EXPECT_EQ(run_installation(run), 0);
    return input.asked;
}

// What the operator is asked, in order, and the name each question must carry.
std::vector<std::pair<std::string, std::string>> expected_questions(int palette_entries,
                                                                    bool color_model) {
    std::vector<std::pair<std::string, std::string>> q = {
        {"name", "Enter name of driver to be modified [TARNWICK.COM ]:"},
        {"vector", "Input desired interrupt vector no [7A]:"},
        {"resolution", "Enter selection [ 0]:"},
        {"autoshade", "Enter selection [ 0]:"},
    };
    if (color_model) {
        q.push_back({"color-model", "Enter selection [ 0]:"});
    }
    q.push_back({"prompt-lines", "Enter desired number of Command Prompt Lines   [  3]:"});
    q.push_back({"screen", "Do you want to modify the Screen Colors [N] ? "});
    for (const auto& [words, name] : testing::screen_questions) {
        q.push_back({std::string("screen.") + name, words});
    }
    q.push_back({"palette", "Do you want to modify the Palette Colors [N] ? "});
    for (int i = 0; i < palette_entries; ++i) {
        char words[40];
        std::snprintf(words, sizeof words,
                      palette_entries == 16 ? "palette color index %2d in Hex"
                                            : "Enter color index %2d in Hex",
                      i);
        q.push_back({"palette." + std::to_string(i), words});
    }
    q.push_back({"drawing", "Do you want to modify the 256 Color Settings [N] ? "});
    q.push_back({"drawing.background", "Enter drawing Background color"});
    for (int n = 1; n < 256; ++n) {
        q.push_back({"drawing." + std::to_string(n), "Enter drawing color " + std::to_string(n)});
    }
    return q;
}

void expect_names(const std::vector<std::pair<std::string, std::string>>& asked,
                  const std::vector<std::pair<std::string, std::string>>& expected) {
    ASSERT_EQ(asked.size(), expected.size());
    for (size_t i = 0; i < asked.size(); ++i) {
        EXPECT_EQ(asked[i].first, expected[i].first) << "question " << i << ": " << asked[i].second;
        EXPECT_NE(asked[i].second.find(expected[i].second), std::string::npos)
            << "question " << i << " named " << asked[i].first << " is \"" << asked[i].second
            << "\", expected \"" << expected[i].second << "\"";
    }
}

TEST(QuestionNames, EveryQuestionOfASixteenColorRunNamesItself) {
    expect_names(questions_of_a_run({}), expected_questions(16, true));
}

TEST(QuestionNames, TheFourColorModeAsksFourPaletteEntriesAndNoColorModel) {
    expect_names(questions_of_a_run({{"resolution", "6"}}), expected_questions(4, false));
}

}  // namespace
}  // namespace kormix
