/*
 * Gives a run the files inside a disk image when the command line names one, and lists the drivers
 * such an image holds. open_image_files turns the options into an ImageChoice and prepares the
 * files; list_image_drivers starts from the same call, while tell_image_detail comes after a run
 * and needs its exit status. Found drivers go to standard output, messages to standard error
 * behind the program's name.
 */
#include "run/image_start.h"

#include <string>
#include <vector>

#include "platform/disk_image_services.h"
#include "run/installation_run.h"

namespace kormix {

namespace {

void tell(TextSink& sink, Program program, const std::string& text) {
    const std::string line = std::string(program_name(program)) + ": " + text + "\n";
    sink.write(line.data(), line.size());
    sink.flush();
}

}  // namespace

std::unique_ptr<ImageDriverFiles> open_image_files(Program program, Platform& platform,
                                                   const CommandLine& command_line,
                                                   std::optional<int>& status) {
    const std::optional<std::string>& image =
        command_line.image ? command_line.image : command_line.find_image;
    // Null with `status` left unset means no image was named; null with it set means preparing
    // failed. A caller has to look at both.
    if (!image) {
        return nullptr;
    }
    ImageChoice choice;
    choice.image = *image;
    choice.partition = command_line.partition;
    choice.driver = command_line.run.driver;
    choice.writing = !command_line.show && !command_line.run.dry_run && !command_line.find_image;
    auto files = std::make_unique<ImageDriverFiles>(platform.files(), choice, image_services());
    std::string problem;
    std::vector<std::string> notes;
    const bool ready = files->prepare(problem, notes);
    // The notes are told before `ready` is looked at, so they come out even when preparing fails.
    for (const std::string& note : notes) {
        tell(platform.errors(), program, note);
    }
    if (!ready) {
        tell(platform.errors(), program, problem);
        status = exit_fatal_stop;
        return nullptr;
    }
    return files;
}

int list_image_drivers(Program program, Platform& platform, const CommandLine& command_line) {
    std::optional<int> status;
    const std::unique_ptr<ImageDriverFiles> files =
        open_image_files(program, platform, command_line, status);
    if (!files) {
        // The caller must have set find_image: then null can only mean a failed prepare, which has
        // filled `status`.
        return *status;
    }
    std::vector<std::string> problems;
    const std::vector<FoundDriver> drivers = files->find_drivers(problems);
    TextSink& out = platform.out();
    for (const FoundDriver& driver : drivers) {
        std::string line = driver.signature == 0x4032 ? "current" : "older  ";
        const std::string size = std::to_string(driver.size);
        // Sizes are right-aligned in eight columns: 6144 gets four blanks. A longer size gets
        // none, since the unsigned 8 - size.size() would wrap round.
        line += "  " + std::string(size.size() < 8 ? 8 - size.size() : 0, ' ') + size + "  " +
                driver.path;
        // A volume DOS gives no letter is named by its partition.
        if (driver.partition != 0) {
            line += "  (--partition " + std::to_string(driver.partition) + ")";
        }
        line += "\n";
        out.write(line.data(), line.size());
    }
    for (const std::string& problem : problems) {
        tell(platform.errors(), program, problem);
    }
    if (drivers.empty() && problems.empty()) {
        tell(platform.errors(), program, "no driver file was found in " + *command_line.find_image);
    }
    // One problem is enough for exit_fatal_stop, even when drivers were listed above.
    return drivers.empty() || !problems.empty() ? exit_fatal_stop : exit_completed;
}

void tell_image_detail(Program program, TextSink& errors, const ImageDriverFiles* files,
                       int status) {
    if (files != nullptr && status == exit_fatal_stop && !files->damage().empty()) {
        tell(errors, program, files->damage());
    }
}

}  // namespace kormix
