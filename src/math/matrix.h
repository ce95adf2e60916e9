// A 4×4 single-precision matrix and its product.
#pragma once

namespace lv {

// Row-vector convention: m[row][column], _11 = m[0][0], _43 = m[3][2].
struct Matrix {
  float m[4][4] = {};
};

// a × b, each element summed left to right in single precision.
Matrix Multiply(const Matrix& a, const Matrix& b);

}  // namespace lv
