/*
 * Runs the whole installer against files held in memory and gathers what it leaves. run_dialogue
 * lays out the driver and any backup, feeds the answers in through a byte source, collects the
 * screen in a StringSink, and copies status, transcript and files into the result once the run is
 * over.
 */
#include "support/run_fixture.h"

#include "console/console_input.h"
#include "console/sinks.h"
#include "console/stream_screens.h"
#include "console/text_console.h"
#include "driver_file/driver_backup.h"
#include "run/installation_run.h"

namespace kormix::testing {

namespace {

// The answers, then a read error where their end would be.
class FailingByteSource : public StringByteSource {
public:
    FailingByteSource(std::string bytes, std::optional<std::string> failure)
        : StringByteSource(std::move(bytes)), failure_(std::move(failure)) {}
    size_t read(uint8_t* buffer, size_t capacity) override {
        const size_t got = StringByteSource::read(buffer, capacity);
        // A read that gives nothing marks the end of the answers, so the failure comes only after
        // all of them are handed over. With no failure set, the 0 goes back as an ordinary end of
        // input.
        if (got == 0 && failure_) {
            throw InputFailure{*failure_};
        }
        return got;
    }

private:
    std::optional<std::string> failure_;
};

}  // namespace

RunResult run_dialogue(const RunSetup& setup) {
    MemoryDriverFiles files;
    files.add_file(setup.file_name, setup.driver);
    const std::string backup = backup_name(setup.file_name);
    if (setup.earlier_backup) {
        files.add_file(backup, *setup.earlier_backup);
    }
    if (setup.prepare) {
        setup.prepare(files);
    }
    // Faults and the open hook are put in after the files are added and prepared, so neither is in
    // force during the setup. The hook's references to files and setup hold because both outlive
    // the run.
    files.faults = setup.faults;
    if (setup.before_open) {
        files.before_open = [&](int number) { setup.before_open(files, number); };
    }
    StringSink sink;
    AttributeLogScreen screen(sink);
    FailingByteSource bytes(setup.answers, setup.input_failure);
    StreamInput input(bytes);
    TextConsole console(screen, input);
    NoResidentMemory no_memory;
    Installer run(console, setup.memory ? *setup.memory : no_memory, files);
    RunResult result;
    RunFace quiet;
    result.status = run_installation(run, setup.options, setup.face ? *setup.face : quiet);
    result.transcript = sink.text();
    result.file = files.contents(setup.file_name);
    result.file_operations = files.operations();
    result.names = files.names();
    for (const std::string& name : result.names) {
        result.contents[name] = files.contents(name);
    }
    result.inode = files.inode_of(setup.file_name);
    // Without a backup the optional stays unset, which keeps a missing backup apart from an empty
    // one.
    if (files.has_file(backup)) {
        result.backup = files.contents(backup);
    }
    return result;
}

std::string strip_markers(const std::string& transcript) {
    std::string plain;
    for (size_t i = 0; i < transcript.size(); ++i) {
        // A marker is four characters with braces at both ends, and the loop's own step passes the
        // last one: "A{1F}B" becomes "AB". A brace with no partner three places on is kept as
        // text.
        if (transcript[i] == '{' && i + 3 < transcript.size() && transcript[i + 3] == '}') {
            i += 3;
            continue;
        }
        plain.push_back(transcript[i]);
    }
    return plain;
}

}  // namespace kormix::testing
