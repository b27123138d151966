#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace kormix {

// How the host runs the module: a page shows the PC's text screen cell by cell; node is a console.
struct WebRun {
    bool page = false;
    // Under node: whether standard output is a terminal, and the environment's colour words.
    bool output_is_terminal = false;
    std::optional<std::string> no_color;
    std::optional<std::string> term;
};

class WebPlatform : public Platform {
public:
    // Hands the host the driver files that changed. Called once the run is over; false, with
    // the reason on the errors, when one could not be given back.
    virtual bool put_back_files() = 0;
};

std::unique_ptr<WebPlatform> make_web_platform(const WebRun& run);

}  // namespace kormix
