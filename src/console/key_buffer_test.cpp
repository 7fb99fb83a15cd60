/*
 * Checks that keys leave the key buffer whole and in order, at the limit of 255 codes and across
 * the wrap of the ring. The tests fill a fresh buffer through put and read it back through take or
 * takeAll, comparing the keys and the number of codes left. Some two-code keys are put one code at
 * a time, as separate arrivals.
 */
#include "console/key_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quelvane {
namespace {

// Stops at the first empty answer, so a first code still waiting for its second stays in the
// buffer.
std::vector<std::string> takeAll(KeyBuffer& buffer) {
  std::vector<std::string> keys;
  while (std::optional<KeyCodes> key = buffer.take()) {
    keys.emplace_back(key->view());
  }
  return keys;
}

TEST(KeyBuffer, TakesWholeKeysInTheOrderTheyWerePut) {
  KeyBuffer buffer;
  // The zero code needs its explicit length: a view made from the bare literal would end before it
  // and hold nothing.
  const std::string_view keys[] = {
      "a",  "\x93\x8c", "\xb1",    std::string_view("\0L", 2),
      "\r", "\x03",     "\x81\x40"};
  for (std::string_view codes : keys) {
    ASSERT_TRUE(buffer.put(codes));
  }
  EXPECT_EQ(takeAll(buffer), (std::vector<std::string>{
                                 "a", "\x93\x8c", "\xb1", std::string("\0L", 2),
                                 "\r", "\x03", "\x81\x40"}));
  EXPECT_TRUE(buffer.empty());
  EXPECT_FALSE(buffer.keyWaits());
}

TEST(KeyBuffer, HoldsTwoHundredFiftyFiveCodes) {
  KeyBuffer buffer;
  for (int i = 0; i < 255; ++i) {
    ASSERT_TRUE(buffer.put(KeyCodes(static_cast<unsigned char>('0' + i % 10))))
        << i;
  }
  EXPECT_EQ(buffer.size(), 255u);
  EXPECT_FALSE(buffer.put(KeyCodes('x')));
  EXPECT_EQ(buffer.size(), 255u);
  std::vector<std::string> keys = takeAll(buffer);
  ASSERT_EQ(keys.size(), 255u);
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(keys[i], std::string(1, static_cast<char>('0' + i % 10))) << i;
  }
}

TEST(KeyBuffer, AKeyThatDoesNotFitWholeIsRefusedWhole) {
  // The limit counts codes, not keys: 253 + 2 = 255 still fits, 254 + 2 = 256 does not, though a
  // one-code key still does at 254.
  struct Case {
    size_t filled;
    KeyCodes key;
    bool stored;
  } cases[] = {
      {253, KeyCodes(0x93, 0x8c), true},
      {254, KeyCodes(0x93, 0x8c), false},
      {254, KeyCodes::editing(EditingKey::kLeft), false},
      {254, KeyCodes('a'), true},
      {255, KeyCodes('a'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filled);
    KeyBuffer buffer;
    for (size_t i = 0; i < c.filled; ++i) {
      ASSERT_TRUE(buffer.put(KeyCodes('z')));
    }
    EXPECT_EQ(buffer.put(c.key), c.stored);
    EXPECT_EQ(buffer.size(), c.filled + (c.stored ? c.key.size() : 0));
    std::vector<std::string> keys = takeAll(buffer);
    ASSERT_EQ(keys.size(), c.filled + (c.stored ? 1 : 0));
    if (c.stored) {
      EXPECT_EQ(keys.back(), c.key.view());
    }
    // Nothing of a refused key is left behind to be taken later.
    EXPECT_TRUE(buffer.empty());
  }
}

TEST(KeyBuffer, ATwoCodeKeyWaitsForItsSecondCode) {
  const std::string_view firsts[] = {"\x93", "\xe0", std::string_view("\0", 1)};
  for (std::string_view first : firsts) {
    SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(first[0])));
    KeyBuffer buffer;
    ASSERT_TRUE(buffer.put("a"));
    // The lone first code goes in behind a complete key, so the takes below show that it holds
    // back only itself.
    ASSERT_TRUE(buffer.put(first));
    EXPECT_EQ(buffer.take(), KeyCodes('a'));
    EXPECT_FALSE(buffer.keyWaits());
    EXPECT_EQ(buffer.take(), std::nullopt);
    EXPECT_EQ(buffer.size(), 1u);
    ASSERT_TRUE(buffer.put("\x8c"));
    EXPECT_TRUE(buffer.keyWaits());
    EXPECT_EQ(buffer.take(),
              KeyCodes(static_cast<unsigned char>(first[0]), 0x8c));
    EXPECT_TRUE(buffer.empty());
  }
}

TEST(KeyBuffer, RoomComesBackAsKeysAreTakenAcrossTheRingsEnd) {
  KeyBuffer buffer;
  // Walk the ring round several times, keeping it nearly full, with
  // two-code keys landing on every position, the last and first included.
  std::vector<std::string> put;
  std::vector<std::string> taken;
  for (int i = 0; i < 253; ++i) {
    ASSERT_TRUE(buffer.put("-"));
    put.push_back("-");
  }
  // These 1000 keys are 334 of two codes and 666 of one, 1334 codes in all, a little over five
  // rounds of the ring.
  for (int i = 0; i < 1000; ++i) {
    std::string key =
        i % 3 == 0 ? std::string("\x82") + static_cast<char>(0x40 + i % 60)
                   : std::string(1, static_cast<char>('a' + i % 26));
    // A refused put stores nothing, so the same key can be tried again after each take. At lowest
    // the level falls from 254 to 252, for a two-code key, which brings it back to 254.
    while (!buffer.put(key)) {
      std::optional<KeyCodes> next = buffer.take();
      ASSERT_TRUE(next);
      taken.emplace_back(next->view());
    }
    put.push_back(key);
    ASSERT_GE(buffer.size(), 253u);
  }
  std::vector<std::string> rest = takeAll(buffer);
  taken.insert(taken.end(), rest.begin(), rest.end());
  EXPECT_EQ(taken, put);
}

TEST(KeyBuffer, ClearDropsEverythingAndFreesTheRoom) {
  KeyBuffer buffer;
  for (int i = 0; i < 254; ++i) ASSERT_TRUE(buffer.put("a"));
  ASSERT_TRUE(buffer.put("\x93"));  // a first code without its second
  buffer.clear();
  EXPECT_TRUE(buffer.empty());
  EXPECT_FALSE(buffer.keyWaits());
  EXPECT_EQ(buffer.take(), std::nullopt);
  ASSERT_TRUE(buffer.put("\x40"));
  // A code that could have been the second of the dropped one is a key of
  // its own now.
  EXPECT_EQ(buffer.take(), KeyCodes(0x40));
  // All 255 fit only if clear and the take above gave back every code.
  for (int i = 0; i < 255; ++i) ASSERT_TRUE(buffer.put("b")) << i;
}

}  // namespace
}  // namespace quelvane
