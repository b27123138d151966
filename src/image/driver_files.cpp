/*
 * Two lookups that share one search over a name and its letter-case variants, given by
 * look_up_name, and differ in when a path is accepted. One accepts a path that opens and notes why
 * none did; the other accepts whatever entry is there.
 */
#include "image/driver_files.h"

#include <cerrno>

#include "image/name_lookup.h"

namespace kormix {

std::optional<std::string> DriverFiles::find_by_letter_case(
    const std::string& name,
    const std::function<std::optional<Refusal>(const std::string&)>& opens) {
    const auto missing = [](const Refusal& why) {
        return why.kind.empty() && (why.error == ENOENT || why.error == ENOTDIR);
    };
    Refusal told{ENOENT, ""};
    std::string told_path = name;
    const std::optional<std::string> found = look_up_name(
        name, [this](const std::string& folder) { return folder_names(folder); },
        [&](const std::string& path) {
            const std::optional<Refusal> why = opens(path);
            // Only absence is replaced: after ENOENT, EACCES and a FIFO in turn, the EACCES is
            // kept and noted.
            if (why && missing(told) && !missing(*why)) {
                told = *why;
                told_path = path;
            }
            return !why;
        });
    if (!found) {
        if (!told.kind.empty()) {
            note_not_regular(told_path, told.kind);
        } else {
            note_error(told.error, told_path);
        }
    }
    return found;
}

NameStatus DriverFiles::look_at(const std::string& name) {
    NameStatus found;
    look_up_name(
        name, [this](const std::string& folder) { return folder_names(folder); },
        [&](const std::string& path) {
            // Each try overwrites the last, so `found` ends as the accepted entry's status, its
            // path not empty.
            found = look_at_exactly(path);
            return !found.path.empty();
        });
    return found;
}

}  // namespace kormix
