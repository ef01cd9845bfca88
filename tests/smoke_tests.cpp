/*
 * Pins one image layout constant, so changing kFirstPayloadOffset from 528 fails here.
 */
#include <gtest/gtest.h>

#include "startup/image_format.h"

TEST(ImageFormat, FirstPayloadFollowsTheSectionTable) { EXPECT_EQ(kFirstPayloadOffset, 528); }
