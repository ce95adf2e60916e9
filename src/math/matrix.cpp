/*
 * Multiplies two 4×4 matrices into a separate result, so the caller may assign the product back to
 * either operand.
 */
#include "math/matrix.h"

namespace lv {

Matrix Multiply(const Matrix& a, const Matrix& b) {
  Matrix product;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      float sum = a.m[i][0] * b.m[0][j];
      sum = sum + a.m[i][1] * b.m[1][j];
      sum = sum + a.m[i][2] * b.m[2][j];
      sum = sum + a.m[i][3] * b.m[3][j];
      product.m[i][j] = sum;
    }
  }
  return product;
}

}  // namespace lv
