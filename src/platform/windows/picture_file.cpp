#include "platform/picture_file.h"

#include <windows.h>

#include <algorithm>

#include "platform/windows/windows_console_control.h"
#include "platform/windows/windows_driver_files.h"
#include "platform/windows/windows_text.h"

namespace kormix {

namespace {

bool identity_of_handle(HANDLE file, FileIdentity& identity) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file, &info)) {
        return false;
    }
    identity = identity_from_information(info.dwVolumeSerialNumber, info.nFileIndexHigh,
                                         info.nFileIndexLow, info.nFileSizeHigh, info.nFileSizeLow);
    return true;
}

// Why what is now at `path` must not be replaced; empty when it may (or nothing is there).
std::string refusal(const std::string& path, const std::vector<KeptFile>& kept) {
    const DWORD attributes = ::GetFileAttributesW(wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return {};
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return "it is not a regular file";
    }
    const HANDLE file =
        ::CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return {};
    }
    FileIdentity target;
    const bool disk = ::GetFileType(file) == FILE_TYPE_DISK && identity_of_handle(file, target);
    ::CloseHandle(file);
    if (!disk) {
        return "it is not a regular file";
    }
    for (const KeptFile& one : kept) {
        if (target.same_file(one.identity)) {
            return "it is the " + one.what;
        }
    }
    return {};
}

}  // namespace

std::optional<FileIdentity> identity_of(const std::string& path) {
    const HANDLE file =
        ::CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    FileIdentity identity;
    const bool known = identity_of_handle(file, identity);
    ::CloseHandle(file);
    if (!known) {
        return std::nullopt;
    }
    return identity;
}

namespace {

class WindowsPictureFile : public PictureFile {
public:
    // With path `a.pic` and process 1234 the temporary is `a.pic.1234.tmp`, in the target's own
    // folder, so the final move stays a rename.
    explicit WindowsPictureFile(std::string path)
        : path_(std::move(path)),
          temporary_(path_ + "." + std::to_string(::GetCurrentProcessId()) + ".tmp") {}

    // The probe goes with its handle, so that a console close meanwhile leaves nothing behind.
    bool prepare(std::string& problem) override {
        const HANDLE file =
            ::CreateFileW(wide(temporary_).c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            problem =
                "cannot write the picture " + path_ + ": " + windows_error_text(::GetLastError());
            return false;
        }
        ::CloseHandle(file);
        return true;
    }

    bool commit(const std::string& picture, const std::vector<KeptFile>& kept,
                std::string& problem) override {
        const auto fail = [&](const std::string& reason) {
            problem = "cannot write the picture " + path_ + ": " + reason;
            return false;
        };
        // Ctrl-C or a closed console meanwhile waits until the new file has its name or is gone.
        const std::shared_ptr<void> deferred = defer_console_control();
        std::string why = refusal(path_, kept);
        if (!why.empty()) {
            return fail(why);
        }
        const HANDLE file = ::CreateFileW(wide(temporary_).c_str(), GENERIC_WRITE, 0, nullptr,
                                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            return fail(windows_error_text(::GetLastError()));
        }
        bool written = true;
        size_t done = 0;
        while (written && done < picture.size()) {
            DWORD put = 0;
            const DWORD asked =
                static_cast<DWORD>(std::min<size_t>(picture.size() - done, 1 << 20));
            written =
                ::WriteFile(file, picture.data() + done, asked, &put, nullptr) != 0 && put > 0;
            done += put;
        }
        written = written && ::FlushFileBuffers(file) != 0;
        DWORD error = written ? 0 : ::GetLastError();
        if (!::CloseHandle(file) && written) {
            written = false;
            error = ::GetLastError();
        }
        if (written) {
            why = refusal(path_, kept);
            if (why.empty() && ::MoveFileExW(wide(temporary_).c_str(), wide(path_).c_str(),
                                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
                return true;
            }
            error = ::GetLastError();
        }
        ::DeleteFileW(wide(temporary_).c_str());
        return fail(why.empty() ? windows_error_text(error) : why);
    }

private:
    // Must stay declared before `temporary_`, which is initialised from it.
    std::string path_;
    std::string temporary_;
};

}  // namespace

std::unique_ptr<PictureFile> make_picture_file(const std::string& path) {
    return std::make_unique<WindowsPictureFile>(path);
}

}  // namespace kormix
