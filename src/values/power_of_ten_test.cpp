#include "values/power_of_ten.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace quelvane {
namespace {

// A non-negative integer of any size, little-endian 32-bit limbs: just enough
// arithmetic to compare each constant with the exact power of ten.
class Big {
 public:
  explicit Big(uint64_t v = 0) {
    limbs_ = {static_cast<uint32_t>(v), static_cast<uint32_t>(v >> 32)};
    trim();
  }
  static Big powerOfTen(int k) {
    Big b(1);
    for (int i = 0; i < k; ++i) b.multiplySmall(10);
    return b;
  }
  static Big powerOfTwo(int n) { return Big(1).shiftedLeft(n); }

  void multiplySmall(uint32_t m) {
    uint64_t carry = 0;
    for (uint32_t& limb : limbs_) {
      uint64_t t = uint64_t{limb} * m + carry;
      limb = static_cast<uint32_t>(t);
      carry = t >> 32;
    }
    if (carry) limbs_.push_back(static_cast<uint32_t>(carry));
    trim();
  }
  Big times(const Big& o) const {
    Big r;
    r.limbs_.assign(limbs_.size() + o.limbs_.size(), 0);
    for (size_t i = 0; i < limbs_.size(); ++i) {
      uint64_t carry = 0;
      for (size_t j = 0; j < o.limbs_.size(); ++j) {
        uint64_t t =
            uint64_t{limbs_[i]} * o.limbs_[j] + r.limbs_[i + j] + carry;
        r.limbs_[i + j] = static_cast<uint32_t>(t);
        carry = t >> 32;
      }
      r.limbs_[i + o.limbs_.size()] += static_cast<uint32_t>(carry);
    }
    r.trim();
    return r;
  }
  Big shiftedLeft(int n) const {
    Big r = *this;
    for (int i = 0; i < n; ++i) r.multiplySmall(2);
    return r;
  }
  // |a - b|
  static Big distance(const Big& a, const Big& b) {
    const Big& hi = compare(a, b) >= 0 ? a : b;
    const Big& lo = compare(a, b) >= 0 ? b : a;
    Big r = hi;
    int64_t borrow = 0;
    for (size_t i = 0; i < r.limbs_.size(); ++i) {
      int64_t t = int64_t{r.limbs_[i]} - borrow -
                  (i < lo.limbs_.size() ? int64_t{lo.limbs_[i]} : 0);
      borrow = t < 0;
      r.limbs_[i] =
          static_cast<uint32_t>(t + (borrow ? (int64_t{1} << 32) : 0));
    }
    r.trim();
    return r;
  }
  static int compare(const Big& a, const Big& b) {
    if (a.limbs_.size() != b.limbs_.size())
      return a.limbs_.size() < b.limbs_.size() ? -1 : 1;
    for (size_t i = a.limbs_.size(); i-- > 0;)
      if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
    return 0;
  }

 private:
  void trim() {
    while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
  }
  std::vector<uint32_t> limbs_;
};

// The power of two of a constant's last place: value = significand * 2^q.
int lastPlaceExponent(const ExtendedReal& x) {
  return int{x.biasedExponent()} - 16383 - 63;
}

const PowerOfTen& row(int k) {
  return *std::find_if(kPowerOfTenTable.begin(), kPowerOfTenTable.end(),
                       [k](const PowerOfTen& p) { return p.k == k; });
}

TEST(PowerOfTenTable, OrderAndForm) {
  int expected = 256;
  for (const PowerOfTen& p : kPowerOfTenTable) {
    EXPECT_EQ(p.k, expected);
    expected /= 2;
    for (const ExtendedReal& x : {p.positive, p.negative}) {
      EXPECT_FALSE(x.isNegative()) << p.k;
      EXPECT_NE(x.significand >> 63, 0u) << "not normalized: " << p.k;
    }
  }
}

TEST(PowerOfTenTable, SmallPositivePowersAreExact) {
  for (int k : {1, 2, 4, 8, 16}) {
    const ExtendedReal& p = row(k).positive;
    int q = lastPlaceExponent(p);
    ASSERT_LT(q, 0) << k;
    // significand * 2^q == 10^k  <=>  significand == 10^k * 2^-q
    EXPECT_EQ(
        Big::compare(Big(p.significand), Big::powerOfTen(k).shiftedLeft(-q)), 0)
        << k;
  }
}

// P(k) is `ulpsBelow` units in the last place below the nearest value to
// 10^k: (significand + ulpsBelow) * 2^q is within half a unit of 10^k.
void expectPositiveOffset(int k, uint64_t ulpsBelow) {
  const ExtendedReal& p = row(k).positive;
  int q = lastPlaceExponent(p);
  ASSERT_GT(q, 0) << k;
  uint64_t nearest = p.significand + ulpsBelow;
  ASSERT_GE(nearest, p.significand) << "leaves the binade: " << k;
  Big twiceError = Big::distance(Big(nearest).shiftedLeft(q + 1),
                                 Big::powerOfTen(k).shiftedLeft(1));
  EXPECT_LT(Big::compare(twiceError, Big::powerOfTwo(q)), 0) << k;
}

TEST(PowerOfTenTable, LargePositivePowersAgainstNearest) {
  expectPositiveOffset(32, 0);
  expectPositiveOffset(64, 0);
  expectPositiveOffset(128, 1);
  expectPositiveOffset(256, 2);
}

// N(k) is `ulpsAbove` units in the last place above the nearest value to
// 10^-k: with value = significand * 2^q (q < 0), (significand - ulpsAbove)
// times 10^k is within half of 10^k of 2^-q.
void expectNegativeOffset(int k, uint64_t ulpsAbove) {
  const ExtendedReal& n = row(k).negative;
  int q = lastPlaceExponent(n);
  ASSERT_LT(q, 0) << k;
  uint64_t nearest = n.significand - ulpsAbove;
  ASSERT_GE(nearest >> 63, 1u) << "leaves the binade: " << k;
  Big tenK = Big::powerOfTen(k);
  Big twiceError = Big::distance(Big(nearest).times(tenK).shiftedLeft(1),
                                 Big::powerOfTwo(1 - q));
  EXPECT_LT(Big::compare(twiceError, tenK), 0) << k;
}

TEST(PowerOfTenTable, NegativePowersAgainstNearest) {
  const std::pair<int, uint64_t> offsets[] = {
      {1, 0},   {2, 1},   {4, 2},    {8, 4},     {16, 11},
      {32, 20}, {64, 32}, {128, 83}, {256, 144},
  };
  for (auto [k, ulps] : offsets) expectNegativeOffset(k, ulps);
}

}  // namespace
}  // namespace quelvane
