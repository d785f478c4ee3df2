/*
 * Exercises the framework's CMap through its public calls: one operation at a time, then random
 * churn, then string values under pointer keys. The churn test applies the same steps to a
 * std::map and compares the two, so the standard container decides what is right. Each test builds
 * its own map and shares no state with the others.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "afxtempl.h"

namespace {

using WordMap = CMap<unsigned short, unsigned short, int, int>;

TEST(CMap, InsertReplaceLookupRemove) {
  WordMap map(10);
  int v = -1;
  EXPECT_FALSE(map.Lookup(3, v));
  EXPECT_FALSE(map.RemoveKey(3));
  map.SetAt(3, 30);
  map.SetAt(0x104, 1040);
  map.SetAt(3, 31);  // a later value under the same key replaces the earlier
  EXPECT_EQ(map.GetCount(), 2);
  ASSERT_TRUE(map.Lookup(3, v));
  EXPECT_EQ(v, 31);
  EXPECT_EQ(map[0x104], 1040);
  EXPECT_TRUE(map.RemoveKey(3));
  EXPECT_FALSE(map.Lookup(3, v));
  EXPECT_EQ(map.GetCount(), 1);
  EXPECT_EQ(map[9], 0);  // made on first use
  EXPECT_EQ(map.GetCount(), 2);
}

// Random inserts and removals beyond several blocks, checked against the
// standard map, including a full iteration after every step batch.
TEST(CMap, AgreesWithStandardMapUnderChurn) {
  WordMap map(4);
  map.InitHashTable(7);
  std::map<unsigned short, int> model;
  // The fixed seed repeats the same steps on every run, so a failure can be reproduced.
  std::mt19937 rng(1234);
  for (int step = 0; step < 3000; ++step) {
    auto key = static_cast<unsigned short>(rng() % 200);
    if (rng() % 3 == 0) {
      EXPECT_EQ(map.RemoveKey(key) != 0, model.erase(key) == 1);
    } else {
      map.SetAt(key, step);
      model[key] = step;
    }
    if (step % 250 == 0) {
      std::map<unsigned short, int> seen;
      for (POSITION pos = map.GetStartPosition(); pos;) {
        unsigned short k;
        int value;
        map.GetNextAssoc(pos, k, value);
        // Comparing the finished maps would hide a key visited twice, so emplace must report each
        // key as new.
        EXPECT_TRUE(seen.emplace(k, value).second);
      }
      EXPECT_EQ(seen, model);
    }
  }
  EXPECT_EQ(map.GetCount(), static_cast<int>(model.size()));
  map.RemoveAll();
  EXPECT_TRUE(map.IsEmpty());
  EXPECT_EQ(map.GetStartPosition(), nullptr);
  map.SetAt(5, 50);  // usable again after RemoveAll
  int v = 0;
  EXPECT_TRUE(map.Lookup(5, v));
  EXPECT_EQ(v, 50);
}

TEST(CMap, HoldsStringValuesAndPointerKeys) {
  CMap<const void*, const void*, CStringA, const char*> names;
  int a = 0, b = 0;
  names.SetAt(&a, "first");
  names[&b] = "second";
  // The key leaves and returns, so a stale value would show as "first" instead of "again".
  names.RemoveKey(&a);
  names.SetAt(&a, "again");
  CStringA s;
  ASSERT_TRUE(names.Lookup(&a, s));
  EXPECT_EQ(s, "again");
  ASSERT_TRUE(names.Lookup(&b, s));
  EXPECT_EQ(s, "second");
}

}  // namespace
