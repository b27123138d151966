/*
 * Returns KORMIX_VERSION, which the build must define for this to compile.
 */
#include "run/program_version.h"

namespace kormix {

const char* program_version() {
    return KORMIX_VERSION;
}

}  // namespace kormix
