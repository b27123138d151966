#pragma once

#include <string>

namespace kormix::testing {

// Whole-run transcripts and answers live under tests/golden/. After a deliberate change to the
// dialogue, run the tests with KORMIX_UPDATE_GOLDEN=1 to rewrite them, then read the diff.
std::string read_golden(const std::string& name);
void expect_golden(const std::string& name, const std::string& actual);

}  // namespace kormix::testing
