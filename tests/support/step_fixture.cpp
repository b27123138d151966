/*
 * Sets up an installer so that one step can be called by itself, and hands back the text and image
 * bytes it leaves. Given settings, it builds a driver and loads it straight into the image.
 */
#include "support/step_fixture.h"

#include <algorithm>

#include "driver_file/driver_file_steps.h"
#include "support/run_fixture.h"

namespace kormix::testing {

StepFixture::StepFixture(std::string answers) : bytes_(std::move(answers)) {}

StepFixture::StepFixture(const DriverSettings& settings, std::string answers)
    : StepFixture(std::move(answers)) {
    const std::vector<uint8_t> driver = build_driver(settings);
    // A driver longer than the image is cut to fit, and loaded_length records what was really
    // copied.
    const size_t length = std::min(driver.size(), DriverImage::size);
    std::copy(driver.begin(), driver.begin() + static_cast<long>(length), run.image.data());
    run.image.loaded_length = length;
    // The signature is read out of the image, so the copy has to come first.
    run.image.signature = run.image.image_word(header::signature);
    resolve_header(run);
}

std::string StepFixture::plain() const {
    return strip_markers(transcript());
}

std::vector<uint8_t> StepFixture::image_bytes() const {
    return std::vector<uint8_t>(run.image.data(), run.image.data() + DriverImage::size);
}

std::vector<uint8_t> block_bytes(const DriverImage& image, size_t offset, size_t length) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < length; ++i) {
        bytes.push_back(image.byte(offset + i));
    }
    return bytes;
}

}  // namespace kormix::testing
