#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "console/console_input.h"
#include "image/driver_image.h"
#include "run/carried_settings.h"
#include "settings/setting_keys.h"

namespace kormix {

// The line typed at a question for the setting KEY=VALUE, or why the setting is refused: an
// unknown key (with the keys it was most likely meant to be), or a value that the question would
// not take whole and as typed. (For a key of the table, found already, answer_for_setting of
// settings/setting_keys.h.)
SettingAnswer answer_for_setting(const std::string& key, const std::string& value);

// Whether `text` begins with `prefix`.
bool has_prefix(const std::string& text, const char* prefix);

// Answers the dialogue's questions by name. A question whose setting was given gets its line; a
// colour section's yes/no question is answered yes exactly when a setting of that section was
// given; every other question gets an empty answer, which leaves its value as it is (a menu's
// too: an empty selection is 0, no change).
class SettingsInput : public ConsoleInput {
public:
    // Each key's answer line, kept by reference: the lines outlive the run that asks them.
    explicit SettingsInput(const std::map<std::string, std::string>& lines) : lines_(lines) {}
    explicit SettingsInput(std::map<std::string, std::string>&&) = delete;

    // Settings read from a file (none of them a key of the lines) ask for a value rather than
    // give an answer: a question whose driver holds that value already keeps it (so a copy that
    // holds it keeps it byte for byte, even where no answer gives it), any other is answered with
    // the setting's line.
    void carry(const CarriedSettings& carried, const DriverImage& image);

    void next_question(const char* key) override { key_ = key; }
    void read_line(char* buffer, size_t capacity) override;
    void wait_key() override {}
    void question_passed_over(const char* key, const char* reason) override;

    // The settings, given or carried, that no question of the run took, in the order of their
    // names.
    std::vector<std::string> unasked() const;
    // The settings given on the command line, by key, with the line that answers each question.
    const std::map<std::string, std::string>& given() const { return lines_; }
    // Why the run did not ask the question `key`, as the dialogue told it when it went past the
    // question or its whole section; empty when it told nothing.
    std::string why_not_asked(const std::string& key) const;

private:
    // The line for the question `key_` from the settings carried, if one is.
    std::optional<std::string> carried_line();

    const std::map<std::string, std::string>& lines_;
    std::vector<const std::string*> asked_;           // the keys of lines_ that a question took
    std::map<std::string, std::string> passed_over_;  // question or "section." -> why
    std::string key_;
    const CarriedSettings* carried_ = nullptr;
    std::vector<bool> carried_asked_;  // by place in the key table: a question took it
    KeyCursor questions_;              // the questions come in the key table's order
    const DriverImage* image_ = nullptr;
};

// A setting given by name that the run cannot use as it stands, once its questions are over.
struct NamedProblem {
    enum class Kind {
        not_asked,      // no question of the run took it; `why` is the dialogue's reason, if any
        not_held,       // the driver does not hold the value a settings file asked for
        outside_range,  // stored as a value no board can mean (see outside_board_range)
    };
    Kind kind;
    std::string key;
    std::string why;
};

// What a run by name makes of its settings once the questions are over, before anything is
// written, in the order they are told: the first setting no question took (a value from the
// file that the driver holds already needs no question: the vector while a resident copy is
// active, say), else the first value from the file that the driver does not hold, else each
// value no board can mean. Empty when every setting stands.
std::vector<NamedProblem> named_problems(const SettingsInput& named, const CarriedSettings& carried,
                                         const DriverImage& image);

}  // namespace kormix
