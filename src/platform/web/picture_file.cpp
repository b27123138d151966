#include "platform/picture_file.h"

#include <cerrno>
#include <cstring>

#include "platform/web/web_host.h"

namespace kormix {

namespace {

// Why the file now at `path` must not be replaced; empty when it may (or nothing is there).
std::string refusal(const std::string& path, const std::vector<KeptFile>& kept) {
    web_host::Status status;
    if (!web_host::examine_path(path.c_str(), status)) {
        return {};
    }
    if (!status.regular) {
        return "it is not a regular file";
    }
    for (const KeptFile& file : kept) {
        if (FileIdentity{status.device, status.inode, status.size}.same_file(file.identity)) {
            return "it is the " + file.what;
        }
    }
    return {};
}

}  // namespace

std::optional<FileIdentity> identity_of(const std::string& path) {
    web_host::Status status;
    if (!web_host::examine_path(path.c_str(), status)) {
        return std::nullopt;
    }
    return FileIdentity{status.device, status.inode, status.size};
}

// The host puts the new file in place whole, under a temporary name first.
bool write_picture_file(const std::string& path, const std::string& picture,
                        const std::vector<KeptFile>& kept, std::string& problem) {
    const std::string why = refusal(path, kept);
    if (!why.empty()) {
        problem = "cannot write the picture " + path + ": " + why;
        return false;
    }
    if (!web_host::write_file(path, std::vector<uint8_t>(picture.begin(), picture.end()), false)) {
        problem = "cannot write the picture " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace kormix
