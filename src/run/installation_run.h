#pragma once

#include <functional>
#include <optional>
#include <string>

#include "console/gated_screen.h"
#include "dialogue/installer.h"
#include "run/command_line.h"
#include "run/named_settings.h"

namespace kormix {

constexpr int exit_completed = 0;
constexpr int exit_fatal_stop = 1;

void show_banner(Installer& run);

// What the command line changes in a run; the defaults are the plain dialogue.
struct RunOptions {
    std::optional<std::string> driver;  // the answer to the name question, not read then
    bool dry_run = false;               // no save and no resident update: a list of changes
    bool backup = false;                // the whole file saved beside it before the save
    // Called right before the save opens the driver file to write it.
    std::function<void()> save_begins;

    // Answers given by name: once the questions are over, and before anything is written, the run
    // checks that a question took each of them; a setting none took is handed to `refuse`, with why
    // the dialogue did not ask it (empty when it did not say) and the driver file, and ends the
    // run with exit_bad_arguments. Only then is `questions_over` called (the caller's
    // screen shows from there on), and the changes are listed before the success line.
    const SettingsInput* named = nullptr;
    std::function<void(const std::string& key, const std::string& why, const std::string& file)>
        refuse;
    // Settings read from a file: once the questions are over, the driver must hold each value
    // asked for; one it does not hold is handed to `refuse_carried` with why and the driver file,
    // and ends the run with exit_bad_arguments.
    const CarriedSettings* carried = nullptr;
    std::function<void(const std::string& key, const std::string& why, const std::string& file)>
        refuse_carried;
    // A setting given by name that the run stored as a value no board can mean (see
    // outside_board_range): handed the key, the value as stored with the range, and the driver
    // file, once the questions are over. It returns true for a warning, after which the run goes
    // on, and false for a refusal, which ends the run with exit_bad_arguments before anything is
    // written.
    std::function<bool(const std::string& key, const std::string& why, const std::string& file)>
        outside_range;
    // Called when answers by name leave every byte of the driver as it was and a resident copy,
    // if any, holds the same settings: nothing is written then, neither the driver nor its
    // backup nor the resident copy. (A resident copy that differs is brought up to date, and
    // this is not called.)
    std::function<void()> unchanged;
    std::function<void()> questions_over;
    // A fatal stop's message and the driver file it concerns (as found, or as named when none
    // was), for a caller whose screen does not show the dialogue: also after the questions,
    // when the screen shows the outcome, so that standard error tells every failure.
    std::function<void(const std::string& message, const std::string& file)> stopped;
    // The input failed (a read error, not its end): the run stops with exit_fatal_stop before
    // anything is written, and this is told the system's reason.
    std::function<void(const std::string& reason)> input_failed;
};

// The options of a run as the command line asks for it. With settings given by name, `named`
// answers the questions and `gate` keeps the dialogue off the screen until they are over;
// refusals and fatal stops are then said on `errors`.
RunOptions run_options_for(Program program, const CommandLine& command_line,
                           const SettingsInput* named, GatedScreen* gate, TextSink& errors);

// The fourteen steps, once each, in their fixed order. Returns the exit status.
int run_installation(Installer& run, const RunOptions& options = {});

}  // namespace kormix
