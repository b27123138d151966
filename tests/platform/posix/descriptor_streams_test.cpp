#include "platform/posix/descriptor_streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "console/sinks.h"
#include "support/closed_standard_input.h"
#include "support/program_run.h"

namespace kormix {
namespace {

using testing::ClosedStandardInput;
using testing::TempFolder;
using testing::write_file;

std::string read_all_of(ByteSource& source) {
    std::string bytes;
    uint8_t buffer[7];
    while (const size_t got = source.read(buffer, sizeof buffer)) {
        bytes.append(reinterpret_cast<const char*>(buffer), got);
    }
    return bytes;
}

// A settings file is read whole whatever descriptor it gets, 0 too when the run has no standard
// input; a folder or a missing name gives no source and says why.
TEST(OpenFileSource, ReadsAFileWhateverItsDescriptorAndRefusesWhatIsNone) {
    TempFolder dir;
    const std::string text = "vector=61\ncolors=7\n";
    write_file(dir.file("s.txt"), std::vector<uint8_t>(text.begin(), text.end()));
    std::filesystem::create_directory(dir.file("folder"));
    struct Case {
        const char* name;
        bool stdin_closed;
        const char* file;
        int error;  // 0: opened
    };
    const Case cases[] = {
        {"a file", false, "s.txt", 0},
        {"a file, standard input closed", true, "s.txt", 0},
        {"a folder", false, "folder", EISDIR},
        {"a folder, standard input closed", true, "folder", EISDIR},
        {"no such file", false, "gone.txt", ENOENT},
    };
    for (const Case& c : cases) {
        std::unique_ptr<ClosedStandardInput> closed;
        if (c.stdin_closed) {
            closed = std::make_unique<ClosedStandardInput>();
        }
        int error = 0;
        std::unique_ptr<ByteSource> source = open_file_source(dir.file(c.file), error);
        if (c.error != 0) {
            EXPECT_EQ(source, nullptr) << c.name;
            EXPECT_EQ(error, c.error) << c.name;
            continue;
        }
        ASSERT_NE(source, nullptr) << c.name << ": " << std::strerror(error);
        EXPECT_EQ(read_all_of(*source), text) << c.name;
    }
}

// Output waits in the sink for its flush, one write for many; what would overfill the buffer
// first sends what the buffer holds.
TEST(FdSinkOnADescriptor, HoldsOutputUntilItsFlushOrAFullBuffer) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::fcntl(fds[0], F_SETFL, O_NONBLOCK), 0);
    char buffer[64];
    {
        FdSink sink(fds[1]);
        const std::string filling(FdSink::capacity - 3, 'f');
        sink.write(filling.data(), filling.size());
        sink.write("ab", 2);
        sink.write("c", 1);  // exactly full
        EXPECT_EQ(::read(fds[0], buffer, sizeof buffer), -1) << "written before its flush";
        sink.write(std::string(20000, 'x').data(), 20000);
        std::string sent;
        for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) {
            sent.append(buffer, static_cast<size_t>(n));
        }
        EXPECT_EQ(sent, filling + "abc") << "the large write sent too soon, or the rest not";
        sink.flush();
        // The write larger than the buffer arrives whole, and no more.
        sent.clear();
        for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) {
            sent.append(buffer, static_cast<size_t>(n));
        }
        EXPECT_EQ(sent, std::string(20000, 'x'));
    }
    ::close(fds[0]);
    ::close(fds[1]);
}

// A descriptor left non-blocking by whoever made it is waited for, never taken as failed: output
// larger than a pipe holds goes whole while the reader catches up, and input read before any is
// there arrives.
TEST(NonBlockingDescriptors, AreWaitedForUntilTheOtherEndIsReady) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::fcntl(fds[1], F_SETFL, O_NONBLOCK), 0);
    // Bytes that tell their place, so that a piece written twice or left out shows.
    std::string text(1 << 20, '\0');
    for (size_t i = 0; i < text.size(); ++i) {
        text[i] = static_cast<char>('a' + i % 23);
    }
    std::string got;
    std::thread reader([&] {
        char buffer[4096];
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let the pipe fill first
        for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) {
            got.append(buffer, static_cast<size_t>(n));
        }
    });
    EXPECT_EQ(write_to_descriptor(fds[1], text.data(), text.size()), 0);
    ::close(fds[1]);
    reader.join();
    ::close(fds[0]);
    EXPECT_TRUE(got == text) << got.size() << " bytes of " << text.size();

    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::fcntl(fds[0], F_SETFL, O_NONBLOCK), 0);
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(::write(fds[1], "abc", 3), 3);
        ::close(fds[1]);
    });
    FdByteSource source(fds[0]);
    EXPECT_EQ(read_all_of(source), "abc");
    writer.join();
    ::close(fds[0]);
}

// The sink's end closes its descriptor: the reader sees the end of the output then, not once the
// program has gone, and a failure that only the close reports (here, of a descriptor that is no
// longer open) is the sink's error. A second end changes nothing, even after more output.
TEST(FdSinkOnADescriptor, ItsEndClosesTheDescriptorAndTellsWhatTheCloseSaid) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::fcntl(fds[0], F_SETFL, O_NONBLOCK), 0);
    FdSink sink(fds[1]);
    sink.write("abc", 3);
    EXPECT_EQ(sink.finish(), 0);
    char buffer[8];
    EXPECT_EQ(::read(fds[0], buffer, sizeof buffer), 3);
    EXPECT_EQ(::read(fds[0], buffer, sizeof buffer), 0) << "no end of output: " << errno;
    sink.write("late", 4);  // output after the end is dropped, not an error of its own
    EXPECT_EQ(sink.finish(), 0);
    ::close(fds[0]);

    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    ::close(fds[1]);
    FdSink gone(fds[1]);
    EXPECT_EQ(gone.finish(), EBADF);
    EXPECT_EQ(gone.finish(), EBADF);

    // Descriptor 0 is a descriptor like the others (output put there with standard input closed).
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::fcntl(fds[0], F_SETFL, O_NONBLOCK), 0);
    {
        testing::ClosedStandardInput closed;
        ASSERT_EQ(::dup(fds[1]), 0);
        ::close(fds[1]);
        FdSink zero(0);
        zero.write("z", 1);
        EXPECT_EQ(zero.finish(), 0);
        EXPECT_EQ(::read(fds[0], buffer, sizeof buffer), 1);
        EXPECT_EQ(::read(fds[0], buffer, sizeof buffer), 0) << "no end of output: " << errno;
    }
    ::close(fds[0]);
}

}  // namespace
}  // namespace kormix
