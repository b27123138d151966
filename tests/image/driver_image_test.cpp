#include "image/driver_image.h"

#include <gtest/gtest.h>

namespace kormix {
namespace {

// The header's pointers come from the file, so any of them may point past the image's bytes:
// a read there gives 0 and a write there changes nothing.
TEST(DriverImage, AccessesPastItsBytesReadZeroAndWriteNothing) {
    DriverImage image;
    image.set_byte(DriverImage::size - 1, 7);
    image.set_byte(DriverImage::size, 9);
    EXPECT_EQ(image.byte(DriverImage::size - 1), 7);
    EXPECT_EQ(image.byte(DriverImage::size), 0);
    EXPECT_EQ(image.image_word(DriverImage::size - 1), 7);  // its high byte lies past the end
}

}  // namespace
}  // namespace kormix
