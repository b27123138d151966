// kormix-disk-server: serves the disk inside a qcow2 image or a dynamic VHD to kormix-install and
// its simulator, which read and write it through this program rather than link libnbd
// themselves (the installer is linked whole and starts in a fraction of what the library's own
// start costs). libnbd starts qemu-nbd on the image and ends it when this program ends.
//
//   kormix-disk-server FORMAT rw|ro IMAGE     standard input and output: the caller's socket
//
// The first answer is the byte 0 and the disk's size (8 bytes, least significant first), or the
// byte 1 and what went wrong. Then each request is a letter (R read, W write, F flush), the
// offset (8 bytes) and the length (4 bytes), the bytes of a write after it; each answer a status
// byte (0 done), the error number (4 bytes), and the bytes of a read. It ends at the end of its
// input.
#include <libnbd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t largest_request = 1 << 20;

bool put(const void* bytes, size_t length) {
    const char* at = static_cast<const char*>(bytes);
    while (length > 0) {
        const ssize_t done = ::send(1, at, length, MSG_NOSIGNAL);
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done <= 0) {
            return false;
        }
        at += done;
        length -= static_cast<size_t>(done);
    }
    return true;
}

// False at the end of the input, or when it breaks off.
bool take(void* bytes, size_t length) {
    char* at = static_cast<char*>(bytes);
    while (length > 0) {
        const ssize_t done = ::read(0, at, length);
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done <= 0) {
            return false;
        }
        at += done;
        length -= static_cast<size_t>(done);
    }
    return true;
}

uint64_t number_at(const uint8_t* in, int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        value |= static_cast<uint64_t>(in[i]) << (8 * i);
    }
    return value;
}

bool answer(bool done, int error) {
    uint8_t out[5] = {static_cast<uint8_t>(done ? 0 : 1)};
    const uint32_t number = done ? 0 : static_cast<uint32_t>(error != 0 ? error : EIO);
    for (int i = 0; i < 4; ++i) {
        out[1 + i] = static_cast<uint8_t>(number >> (8 * i));
    }
    return put(out, sizeof out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        return 2;
    }
    const std::string format = argv[1];
    const bool writable = std::strcmp(argv[2], "rw") == 0;
    nbd_handle* handle = nbd_create();
    if (handle == nullptr) {
        const std::string said = std::string("\1") + nbd_get_error();
        put(said.data(), said.size());
        return 1;
    }
    std::vector<std::string> words{"qemu-nbd", "--format=" + format, "--cache=writeback"};
    if (!writable) {
        words.emplace_back("--read-only");
    }
    words.emplace_back("--");
    words.emplace_back(argv[3]);
    std::vector<char*> command;
    for (std::string& word : words) {
        command.push_back(word.data());
    }
    command.push_back(nullptr);
    if (nbd_connect_systemd_socket_activation(handle, command.data()) != 0) {
        const char* why = nbd_get_error();
        const std::string said = std::string("\1qemu-nbd could not serve it: ") +
                                 (why != nullptr ? why : "no reason given");
        put(said.data(), said.size());
        nbd_close(handle);
        return 1;
    }
    const int64_t size = nbd_get_size(handle);
    uint8_t hello[9] = {0};
    for (int i = 0; i < 8; ++i) {
        hello[1 + i] = static_cast<uint8_t>(static_cast<uint64_t>(size) >> (8 * i));
    }
    if (size < 0 || !put(hello, sizeof hello)) {
        nbd_close(handle);
        return 1;
    }
    std::vector<uint8_t> buffer;
    uint8_t request[13];
    while (take(request, sizeof request)) {
        const char what = static_cast<char>(request[0]);
        const uint64_t offset = number_at(request + 1, 8);
        const size_t length = static_cast<size_t>(number_at(request + 9, 4));
        if (length > largest_request) {
            break;
        }
        buffer.resize(length);
        int done = -1;
        if (what == 'R') {
            done = nbd_pread(handle, buffer.data(), length, offset, 0);
        } else if (what == 'W') {
            if (!take(buffer.data(), length)) {
                break;
            }
            done = nbd_pwrite(handle, buffer.data(), length, offset, 0);
        } else if (what == 'F') {
            done = nbd_flush(handle, 0);
        } else {
            break;
        }
        if (!answer(done == 0, done == 0 ? 0 : nbd_get_errno()) ||
            (what == 'R' && done == 0 && !put(buffer.data(), length))) {
            break;
        }
    }
    // Asks qemu-nbd to finish its writes and end, and waits for it.
    nbd_shutdown(handle, 0);
    nbd_close(handle);
    return 0;
}
