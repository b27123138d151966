/*
 * Checks how many bytes one key press takes from a stream of input, and that waiting for a press
 * puts the terminal's mode back. A table feeds measure_key_press directly, while the other tests
 * run a TerminalInput over an FdByteSource that reads a pseudo-terminal's slave end or a pipe.
 * They don't look at a result of wait_key: what the press took is judged by the line read next,
 * where a byte left over or taken too many would show. Tests that need a pseudo-terminal skip
 * where none can be had.
 */
#include "platform/posix/terminal_input.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/pseudo_terminal.h"

namespace kormix {
namespace {

using testing::PseudoTerminal;
using testing::same_mode;

struct KeyCase {
    const char* name;
    // What has been read so far, which may end in the middle of a press or run on into later
    // typing.
    std::string bytes;
    // Bytes that belong to the first press; in the incomplete cases this is all the bytes there
    // are.
    size_t length;
    // False where more bytes could still belong to the press, so a caller has to read on before it
    // can tell.
    bool complete;
};

// Text after a press shows that the count stops in time: "\x1b[Bq" measures 3 and leaves the q. A
// control byte that breaks a sequence is not counted, so "\x1b[1\n" gives 3 and the newline stays.
// When adding a case, mind that a hex escape swallows every hex digit after it, so the letter that
// follows one must be no hex digit, such as z.
const std::vector<KeyCase> key_cases = {
    {"letter", "a", 1, true},
    {"letter with typing after it", "ab\n", 1, true},
    {"enter", "\n", 1, true},
    {"arrow", "\x1b[A", 3, true},
    {"arrow then a letter", "\x1b[Bq", 3, true},
    {"control arrow", "\x1b[1;5C", 6, true},
    {"page down", "\x1b[6~", 4, true},
    {"function key, application mode", "\x1bOP", 3, true},
    {"function key, Linux console", "\x1b[[A", 4, true},
    {"alt and a letter", "\x1bx", 2, true},
    {"alt and an arrow", "\x1b\x1b[A", 4, true},
    {"alt and a sequence cut short", "\x1b\x1b[", 3, false},
    {"escape alone so far", "\x1b", 1, false},
    {"sequence cut short", "\x1b[1;", 4, false},
    {"sequence cut before its final byte", "\x1b[15", 4, false},
    {"final byte at the low end", "\x1b[@x", 3, true},
    {"Linux console key cut before its letter", "\x1b[[", 3, false},
    {"Linux console key then a letter", "\x1b[[Bq", 4, true},
    {"application mode cut short", "\x1bO", 2, false},
    {"sequence broken by a control byte", "\x1b[1\n", 3, true},
    {"sequence broken by a delete", "\x1b[1\x7f", 3, true},
    {"intermediate blank before the final byte", "\x1b[1 qx", 5, true},
    {"private parameter byte", "\x1b[?5~x", 5, true},
    {"two-byte character", "\xc3\xa9z", 2, true},
    {"two-byte character of the first lead byte", "\xc2\xa0z", 2, true},
    {"two-byte character of the last two-byte lead", "\xdf\xbfz", 2, true},
    {"three-byte character of the first three-byte lead", "\xe0\xa0\x80z", 3, true},
    {"three-byte character", "\xe2\x82\xac", 3, true},
    {"three-byte character of the last three-byte lead", "\xef\xbf\xbdz", 3, true},
    {"four-byte character of the first four-byte lead", "\xf0\x90\x80\x80z", 4, true},
    {"four-byte character", "\xf0\x9f\x98\x80!", 4, true},
    {"last character there is", "\xf4\x8f\xbf\xbf!", 4, true},
    {"byte past the last lead byte", "\xf5\x80\x80\x80", 1, true},
    {"overlong lead byte before the first", "\xc1\x81", 1, true},
    {"character cut short", "\xe2\x82", 2, false},
    {"lead byte without its continuation", "\xc3z", 1, true},
    {"stray continuation byte", "\x80z", 1, true},
};

TEST(MeasureKeyPress, OnePressWhateverItSends) {
    for (const KeyCase& c : key_cases) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(c.bytes.data());
        const KeyPress press = measure_key_press(bytes, c.bytes.size());
        EXPECT_EQ(press.length, c.length) << c.name;
        EXPECT_EQ(press.complete, c.complete) << c.name;
    }
}

// A terminal's input for the code under test, from the slave end of a pseudo-terminal.
class TerminalInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!pty.ok()) {
            GTEST_SKIP() << "no pseudo-terminal here";
        }
        // Taken before any wait, as the mode each later comparison expects back.
        before = pty.mode();
    }

    std::string line() {
        char buffer[80];
        input.read_line(buffer, sizeof buffer);
        return buffer;
    }

    // Declaration order matters here: the source is built from the terminal's slave end, and the
    // input from the source.
    PseudoTerminal pty;
    FdByteSource source{pty.slave()};
    TerminalInput input{source};
    termios before{};
};

struct PressCase {
    const char* name;
    std::string keys;
};

TEST_F(TerminalInputTest, AKeyPressIsTakenWholeAndTheModeComesBack) {
    const std::vector<PressCase> cases = {
        {"letter", "k"},
        {"arrow", "\x1b[A"},
        {"function key", "\x1b[15~"},
        {"accented letter", "\xc3\xa9"},
    };
    for (const PressCase& c : cases) {
        pty.type(c.keys);
        input.wait_key();
        EXPECT_TRUE(same_mode(pty.mode(), before)) << c.name;
        // Typed only now, so a byte left from the press would stand in front of it: a stray k
        // would give "knext".
        pty.type("next\n");
        EXPECT_EQ(line(), "next") << c.name;
    }
}

// A terminal that hands over one byte a read: a press that arrives in pieces is put together
// from the bytes read so far, and what follows it stays for the next answer.
class ByteAtATimeSource : public FdByteSource {
public:
    using FdByteSource::FdByteSource;
    size_t read(uint8_t* buffer, size_t capacity) override {
        // A capacity of 0 stays 0, so the caller's buffer is never overrun.
        return FdByteSource::read(buffer, capacity > 0 ? 1 : 0);
    }
};

TEST(TerminalInputInPieces, APressSplitAcrossReadsIsTakenWhole) {
    PseudoTerminal pty;
    if (!pty.ok()) {
        GTEST_SKIP() << "no pseudo-terminal here";
    }
    ByteAtATimeSource source(pty.slave());
    TerminalInput input(source);
    for (const std::string keys : {"\x1b[15~", "\xe2\x82\xac", "\x1bOP"}) {
        pty.type(keys + "next\n");
        input.wait_key();
        char buffer[80];
        input.read_line(buffer, sizeof buffer);
        EXPECT_STREQ(buffer, "next") << "after a press of " << keys.size() << " bytes";
    }
}

// A terminal that hands over all but the last byte of the press in its first read, then the
// rest: the press is finished by the second read, at its last byte.
class AllButTheLastSource : public FdByteSource {
public:
    AllButTheLastSource(int fd, size_t first) : FdByteSource(fd), first_(first) {}
    size_t read(uint8_t* buffer, size_t capacity) override {
        // Only the first call is cut down. For "\x1b[15~" it hands over at most 4 bytes, which
        // measure as an incomplete press, and the next call may bring the "~" together with the
        // line after it.
        const size_t most = reads_++ == 0 ? std::min(capacity, first_) : capacity;
        return FdByteSource::read(buffer, most);
    }

private:
    size_t first_;
    int reads_ = 0;
};

TEST(TerminalInputInPieces, APressCutBeforeItsLastByteIsTakenWhole) {
    PseudoTerminal pty;
    if (!pty.ok()) {
        GTEST_SKIP() << "no pseudo-terminal here";
    }
    for (const std::string keys :
         {"\x1b[15~", "\x1b[[A", "\x1bOP", "\x1b[1;5C", "\x1b\x1b[A", "\xe2\x82\xac"}) {
        // A new source for each press, since the count of reads must start at 0 for the cut to
        // happen again.
        AllButTheLastSource source(pty.slave(), keys.size() - 1);
        TerminalInput input(source);
        pty.type(keys + "next\n");
        input.wait_key();
        char buffer[80];
        input.read_line(buffer, sizeof buffer);
        EXPECT_STREQ(buffer, "next") << "after a press of " << keys.size() << " bytes";
    }
}

// The press comes while the wait is on, as at a real terminal, and leaves no trace on the screen.
TEST_F(TerminalInputTest, ThePressIsNotEchoed) {
    std::thread typist([this] {
        // Cleared ICANON is the sign that the wait has begun. The tries are bounded, and the key
        // is typed even when they run out, so that wait_key can return and the thread can be
        // joined.
        for (int tries = 0; tries < 10000 && (pty.mode().c_lflag & ICANON) != 0; ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        pty.type("k");
    });
    input.wait_key();
    typist.join();
    ::fcntl(pty.master(), F_SETFL, ::fcntl(pty.master(), F_GETFL) | O_NONBLOCK);
    char shown[64];
    // The master no longer blocks, so with nothing echoed this read returns at once with no bytes
    // instead of hanging.
    const ssize_t got = ::read(pty.master(), shown, sizeof shown);
    EXPECT_LE(got, 0) << std::string(shown, got > 0 ? static_cast<size_t>(got) : 0);
    EXPECT_TRUE(same_mode(pty.mode(), before));
}

TEST_F(TerminalInputTest, TypingAfterThePressStaysForTheNextAnswer) {
    pty.type("y5\n");
    input.wait_key();
    EXPECT_EQ(line(), "5");
    EXPECT_TRUE(same_mode(pty.mode(), before));
}

TEST_F(TerminalInputTest, AnEscapeWithNothingAfterItIsOnePress) {
    pty.type("\x1b");
    input.wait_key();  // must not wait for a sequence that never comes
    EXPECT_TRUE(same_mode(pty.mode(), before));
    // Were the escape still pending, the "a" would join it as an Alt press and the line would be
    // "fter".
    pty.type("after\n");
    EXPECT_EQ(line(), "after");
}

TEST_F(TerminalInputTest, TheKeyWaitFlushesTheScreenFirst) {
    int flushes = 0;
    // The key is typed before the wait starts, so the hook has to run once even when a press is
    // ready.
    input.set_before_wait([&] { ++flushes; });
    pty.type("k");
    input.wait_key();
    EXPECT_EQ(flushes, 1);
}

TEST_F(TerminalInputTest, AGoneTerminalEndsTheWaitAndTheInput) {
    pty.close_master();
    input.wait_key();
    // A second wait shows that the end is lasting: it must return as well, not block for a key.
    input.wait_key();
    EXPECT_EQ(line(), "");
}

// Bytes already read with a line belong to the stream; the press is taken from them, without a
// read of the terminal.
TEST(TerminalInputOnAPipe, ThePressComesFromBytesAlreadyRead) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // Reading the first line may take all of this from the pipe at once. The arrow's 3 bytes then
    // go as one press, and "second" is left.
    const std::string typed = "first\n\x1b[Asecond\n";
    ASSERT_EQ(::write(fds[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    ::close(fds[1]);
    FdByteSource source(fds[0]);
    TerminalInput input(source);
    char buffer[80];
    input.read_line(buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "first");
    input.wait_key();
    input.read_line(buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "second");
    ::close(fds[0]);
}

// Where standard input is no terminal after all, a press is one byte of the stream.
TEST(TerminalInputOnAPipe, WithoutATerminalAPressIsOneByte) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    FdByteSource source(fds[0]);
    TerminalInput input(source);
    // No line is read first, so nothing is held yet: the wait takes just the escape, and "[A" is
    // left as text.
    const std::string typed = "\x1b[A\n";
    ASSERT_EQ(::write(fds[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    ::close(fds[1]);
    input.wait_key();
    char buffer[80];
    input.read_line(buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "[A");
    ::close(fds[0]);
}

}  // namespace
}  // namespace kormix
