#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kormix {

// Where the console's characters end up. The console hands over ordinary characters with their
// attribute, and the two teletype moves; a screen decides what they look like.
class Screen {
public:
    virtual ~Screen() = default;

    // Writes ordinary characters (never 13 or 10) at the cursor, each moving it one column right.
    virtual void write_run(const char* text, size_t length, uint8_t attribute) = 0;
    // Teletype carriage return: column 0 of the same row.
    virtual void carriage_return() = 0;
    // Teletype carriage return and line feed, scrolling at the bottom row.
    virtual void line_break() = 0;
    // Called before every line read and key wait, so typed answers echo in the terminal's colours.
    virtual void prepare_for_input() {}
    // The line just read, as the PC's console echoed it where the operator typed it. Stream
    // screens show nothing: there the terminal, or nobody, echoes the typing.
    virtual void echo_input(const char* /*line*/) {}
    // An answer that came from elsewhere than the keyboard (without control characters), shown
    // where it would have been typed, with its Enter, as the typing would have echoed.
    virtual void show_given_answer(const char* line) {
        write_run(line, std::strlen(line), 7);
        line_break();
    }
    // Pushes buffered output out; called before input blocks and at the end of the run.
    virtual void flush() {}
    // False while nothing handed over would be shown, so that no text need be made for it.
    virtual bool shows_text() const { return true; }
    // False where a fatal stop's message is told elsewhere (on standard error) and not shown.
    virtual bool shows_stops() const { return shows_text(); }
};

// A byte sink for the stream screens: a file descriptor in the program, a string in tests.
class TextSink {
public:
    virtual ~TextSink() = default;
    virtual void write(const char* data, size_t length) = 0;
    virtual void flush() {}
    // Flushes and gives the stream up at the end of the program: 0 when everything written has
    // reached it, else the system's error number of the first loss.
    virtual int finish() {
        flush();
        return 0;
    }
};

}  // namespace kormix
