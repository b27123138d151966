#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "console/gated_screen.h"
#include "console/sinks.h"
#include "dialogue/installer.h"
#include "driver_file/driver_file_steps.h"
#include "run/command_line.h"
#include "run/named_settings.h"

namespace kormix {

constexpr int exit_completed = 0;
constexpr int exit_fatal_stop = 1;
// The driver file was saved (or needed no change), but the resident copy in a running PC could
// not be updated: the status the simulator gives a memory image it could not write.
constexpr int exit_resident_not_updated = 3;

// Where in a run the PC's memory failed (MemoryFailure).
enum class MemoryStage {
    probe,      // before the save: the run stopped, nothing written
    update,     // after the save: the driver file saved, the resident copy not updated
    unchanged,  // the driver file needed no change; the resident copy was to be brought up to date
};

void show_banner(Installer& run);

// The face of a program in a run: what it tells outside the screen, and whether the answers come
// by name. Each hook does nothing by default, which suits a dialogue whose screen shows all.
class RunFace {
public:
    virtual ~RunFace() = default;
    // Settings given by name answer the questions: the run lists what changed before the
    // success line, and writes nothing when nothing changed.
    virtual bool by_name() const { return false; }
    // Once the driver file is found and loaded, before any question: false ends the run with
    // exit_bad_arguments, nothing written, the face having said why.
    virtual bool driver_loaded(const Installer& /*run*/) { return true; }
    // Once the questions are over, before anything is written. False ends the run with
    // exit_bad_arguments, the face having said why.
    virtual bool questions_over(const Installer& /*run*/) { return true; }
    // Answers by name left every byte of the driver as it was, and a resident copy, if any,
    // holds the same settings: nothing was written, neither the driver nor its backup nor the
    // resident copy. (A resident copy that differs is brought up to date, and this is not
    // called.)
    virtual void left_unchanged() {}
    // Right before the save opens the driver file to write it.
    virtual void save_begins() {}
    // A fatal stop's message, and the driver file it concerns (as found, or as named when none
    // was); for a file refused as no driver, a second call says what its signature reads.
    virtual void stopped(const std::string& /*message*/, const std::string& /*file*/) {}
    // The input failed (a read error, not its end), with the system's reason: the run stops with
    // exit_fatal_stop before anything is written.
    virtual void input_failed(const std::string& /*reason*/) {}
    // What the load found and put right beside the driver file (an earlier run's interrupted
    // save), told outside the dialogue.
    virtual void noted(const std::string& /*note*/, const std::string& /*file*/) {}
    // The PC's memory could not be reached, or its resident copy not worked on safely; `file`
    // is the driver file of the run.
    virtual void memory_failed(const MemoryFailure& /*failure*/, MemoryStage /*stage*/,
                               const std::string& /*file*/) {}
};

// The dialogue of kormix-install and of its simulator: the start of the save is noted for the
// signal and console-close handlers (console/driver_save_notes.h), and a failed input or memory
// is told on standard error.
class ProgramFace : public RunFace {
public:
    ProgramFace(Program program, TextSink& errors) : program_(program), errors_(errors) {}
    void left_unchanged() override { unchanged_ = true; }
    void save_begins() override;
    void input_failed(const std::string& reason) override;
    void noted(const std::string& note, const std::string& file) override;
    bool driver_loaded(const Installer& run) override;
    // A program's own check of the files it writes besides the driver (the simulator's memory
    // file and picture), once the driver is known: what is wrong, or nothing.
    std::function<std::string(const Installer&)> own_files;
    void memory_failed(const MemoryFailure& failure, MemoryStage stage,
                       const std::string& file) override;
    // Whether the run ended with nothing to write (see RunFace::left_unchanged).
    bool unchanged() const { return unchanged_; }

protected:
    void tell(const std::string& line);
    Program program() const { return program_; }

private:
    Program program_;
    TextSink& errors_;
    bool unchanged_ = false;
};

// A run by name (--set, --settings): `named` answers the questions and `gate` keeps the dialogue
// off the screen until they are over. A setting the run cannot use is refused, or warned about,
// on standard error, named as it was given and with the driver file (the same --set can suit one
// driver of a loop and not another); so is every fatal stop, after the questions too, when the
// screen shows it as well.
class NamedFace : public ProgramFace {
public:
    NamedFace(Program program, const CommandLine& command_line, const SettingsInput& named,
              GatedScreen& gate, TextSink& errors)
        : ProgramFace(program, errors),
          named_(named),
          carried_(command_line.carried),
          strict_(command_line.strict),
          gate_(gate) {}
    bool by_name() const override { return true; }
    bool questions_over(const Installer& run) override;
    void stopped(const std::string& message, const std::string& file) override;

private:
    std::string named_as(const std::string& key) const;
    bool tell_problem(const NamedProblem& problem, const std::string& file);

    const SettingsInput& named_;
    const CarriedSettings& carried_;
    bool strict_;
    GatedScreen& gate_;
};

// The face a command line asks for: by name when it gives settings (`named` and `gate` are then
// the run's), the dialogue's otherwise.
std::unique_ptr<ProgramFace> program_face(Program program, const CommandLine& command_line,
                                          const SettingsInput* named, GatedScreen* gate,
                                          TextSink& errors);

// The fourteen steps, once each, in their fixed order, over the run's state. Returns the exit
// status. Without a face, the face that does nothing.
int run_installation(Installer& run, const RunOptions& options, RunFace& face);
int run_installation(Installer& run, const RunOptions& options = {});

}  // namespace kormix
