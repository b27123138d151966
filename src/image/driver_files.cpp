#include "image/driver_files.h"

#include "image/name_lookup.h"

namespace kormix {

NameStatus DriverFiles::look_at(const std::string& name) {
    NameStatus found;
    look_up_name(
        name, [this](const std::string& folder) { return folder_names(folder); },
        [&](const std::string& path) {
            found = look_at_exactly(path);
            return !found.path.empty();
        });
    return found;
}

}  // namespace kormix
