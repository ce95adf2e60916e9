#include "math/matrix.h"

#include <gtest/gtest.h>

namespace lv {
namespace {

TEST(Matrix, MultiplyAddsTheFourProductsInOrder) {
  Matrix a, b;
  // Row 0 of a against column 0 of b: ((1e8 + 1) - 1e8) + 1 = 1 in float,
  // where another order gives 2 or 0.
  a.m[0][0] = 1e8f;
  a.m[0][1] = 1.0f;
  a.m[0][2] = -1e8f;
  a.m[0][3] = 1.0f;
  for (int k = 0; k < 4; ++k) b.m[k][0] = 1.0f;
  b.m[1][2] = 2.0f;
  b.m[3][3] = 5.0f;
  const Matrix p = Multiply(a, b);
  EXPECT_EQ(p.m[0][0], 1.0f);
  EXPECT_EQ(p.m[0][2], 2.0f);  // a[0][1] × b[1][2]
  EXPECT_EQ(p.m[0][3], 5.0f);  // a[0][3] × b[3][3]
  EXPECT_EQ(p.m[1][0], 0.0f);
}

}  // namespace
}  // namespace lv
