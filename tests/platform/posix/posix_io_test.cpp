#include "platform/posix/posix_io.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <utility>
#include <vector>

namespace kormix {
namespace {

// A call is made again only when a signal cut it short: a result of 0 or more is the call's
// own answer, whatever errno held before it, and any other failure is given back at once.
TEST(RetryInterrupted, MakesAgainOnlyACallASignalCutShort) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> calls;  // each call's result and the errno it leaves
        int result;
    };
    const Case cases[] = {
        {"cut short twice", {{-1, EINTR}, {-1, EINTR}, {5, 0}}, 5},
        {"an end with a stale EINTR", {{0, EINTR}}, 0},
        {"a count with a stale EINTR", {{3, EINTR}}, 3},
        {"another failure", {{-1, EIO}}, -1},
    };
    for (const Case& c : cases) {
        size_t made = 0;
        const int result = retry_interrupted([&] {
            const auto [value, error] = c.calls.at(made++);
            errno = error;
            return value;
        });
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(made, c.calls.size()) << c.name;
    }
}

}  // namespace
}  // namespace kormix
