#pragma once

#include <sys/resource.h>

#include <csignal>

namespace kormix::testing {

// A limit on the size of the files this process writes, for as long as it lives, with SIGXFSZ
// ignored meanwhile: a write past the limit fails with EFBIG, as on a full disk, rather than
// ending the process. Both are given back afterwards.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, &signal_before_);
        ::getrlimit(RLIMIT_FSIZE, &before_);
        rlimit limited = before_;
        limited.rlim_cur = bytes;
        ok_ = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &before_);
        ::sigaction(SIGXFSZ, &signal_before_, nullptr);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool ok() const { return ok_; }

private:
    struct sigaction signal_before_ {};
    rlimit before_{};
    bool ok_ = false;
};

}  // namespace kormix::testing
