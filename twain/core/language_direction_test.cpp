#include "core/language_direction.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Only the two ids themselves: other Arabic sublanguages (2049, 3073) are
// mapped onto 1025 by the data source before it asks, and the connection
// tool asks with the user's id as it stands.
TEST(IsRightToLeftLanguage, ArabicAndUrduByTheirExactId) {
  EXPECT_TRUE(IsRightToLeftLanguage(1025));
  EXPECT_TRUE(IsRightToLeftLanguage(1056));
  for (uint32_t id : {0u, 1033u, 1037u, 1041u, 1065u, 2049u, 2052u, 3073u, 1025u + 65536u})
    EXPECT_FALSE(IsRightToLeftLanguage(id)) << id;
}

}  // namespace
