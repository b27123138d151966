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

namespace {

// The host puts the new file in place whole, under a temporary name first; before the run the
// picture's folder is looked at, since the host makes its temporary file only as it writes. A
// symbolic link is followed, so that the link stays and the picture goes where it leads.
class WebPictureFile : public PictureFile {
public:
    explicit WebPictureFile(std::string path) : path_(std::move(path)) {}

    bool prepare(std::string& problem) override {
        const std::string target = web_host::resolved(path_);
        const size_t slash = target.find_last_of('/');
        const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
        web_host::Status status;
        if (!web_host::examine_path(folder.c_str(), status)) {
            problem = "cannot write the picture " + path_ + ": " + std::strerror(errno);
            return false;
        }
        if (status.regular) {
            problem = "cannot write the picture " + path_ + ": " + std::strerror(ENOTDIR);
            return false;
        }
        return true;
    }

    bool commit(const std::string& picture, const std::vector<KeptFile>& kept,
                std::string& problem) override {
        const std::string target = web_host::resolved(path_);
        const std::string why = refusal(target, kept);
        if (!why.empty()) {
            problem = "cannot write the picture " + path_ + ": " + why;
            return false;
        }
        if (!web_host::write_file(target, std::vector<uint8_t>(picture.begin(), picture.end()),
                                  false)) {
            problem = "cannot write the picture " + path_ + ": " + std::strerror(errno);
            return false;
        }
        return true;
    }

private:
    std::string path_;
};

}  // namespace

std::unique_ptr<PictureFile> make_picture_file(const std::string& path) {
    return std::make_unique<WebPictureFile>(path);
}

}  // namespace kormix
