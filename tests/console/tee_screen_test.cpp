/*
 * Proves that a tee drives two screens as if each were written to directly. One script of console
 * calls runs on an attribute log and on a text-mode model alone, then on both through the tee, and
 * the results are compared. A second test uses a screen that marks the calls which leave no text
 * of their own.
 */
#include "console/tee_screen.h"

#include <gtest/gtest.h>

#include "console/console_input.h"
#include "console/sinks.h"
#include "console/stream_screens.h"
#include "console/text_console.h"
#include "console/text_mode_screen.h"

namespace kormix {
namespace {

// The same writes on a screen alone and through the tee must leave both screens alike.
void write_sample(Screen& screen) {
    // The source is built anew on each call, since a shared one would be used up by the first
    // screen.
    StringByteSource source("answer\n");
    StreamInput input(source);
    TextConsole console(screen, input);
    console.write_text("one\n");
    console.set_text_attribute(9);
    console.write_text("two\rTW");
    console.read_input_line();
    console.set_text_attribute(15);
    console.write_text("three\n");
}

TEST(TeeScreen, BothScreensGetEveryCall) {
    StringSink alone_log;
    AttributeLogScreen log_alone(alone_log);
    write_sample(log_alone);
    TextModeScreen model_alone;
    write_sample(model_alone);

    StringSink tee_log;
    AttributeLogScreen log(tee_log);
    TextModeScreen model;
    TeeScreen tee(log, model);
    write_sample(tee);

    EXPECT_EQ(tee_log.text(), alone_log.text());
    for (int row = 0; row < TextModeScreen::rows; ++row) {
        EXPECT_EQ(model.row_text(row), model_alone.row_text(row));
        // Row text carries no colours, so attributes are compared cell by cell.
        for (int column = 0; column < TextModeScreen::columns; ++column) {
            EXPECT_EQ(model.cell(row, column).attribute, model_alone.cell(row, column).attribute);
        }
    }
    EXPECT_EQ(model.cursor_row(), 2);
    EXPECT_EQ(model.cursor_column(), 0);
}

// Flush and the reset before input reach the second screen too.
TEST(TeeScreen, InputPreparationAndFlushReachBothScreens) {
    StringSink first_sink;
    StringSink second_sink;
    PlainStreamScreen first(first_sink);
    // Writing the markers into the same sink as the text also shows the order of the calls.
    class Recording : public PlainStreamScreen {
    public:
        using PlainStreamScreen::PlainStreamScreen;
        void prepare_for_input() override { sink_.write("<in>", 4); }
        void flush() override { sink_.write("<flush>", 7); }
    } second(second_sink);
    TeeScreen tee(first, second);
    tee.write_run("a", 1, 7);
    tee.prepare_for_input();
    tee.flush();
    EXPECT_EQ(first_sink.text(), "a");
    EXPECT_EQ(second_sink.text(), "a<in><flush>");
}

}  // namespace
}  // namespace kormix
