#include "platform/video/yuv_conversion.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace lv {
namespace {

// Fixed point with 15 fraction bits, so that every coefficient is an int16
// for the vector path; a chroma sum of four pixels takes two bits more. Both
// paths do the same integer arithmetic and give the same bytes.
constexpr int16_t Fix(double x) { return static_cast<int16_t>(x * 32768.0 + (x >= 0 ? 0.5 : -0.5)); }

constexpr double kR = 0.2126, kG = 0.7152, kB = 0.0722;
constexpr double kLuma = 219.0 / 255.0, kChroma = 224.0 / 255.0;
constexpr int16_t kYr = Fix(kR * kLuma), kYg = Fix(kG * kLuma), kYb = Fix(kB * kLuma);
constexpr int16_t kUr = Fix(-kR / (2 * (1 - kB)) * kChroma), kUg = Fix(-kG / (2 * (1 - kB)) * kChroma),
                  kUb = Fix(0.5 * kChroma);
constexpr int16_t kVr = Fix(0.5 * kChroma), kVg = Fix(-kG / (2 * (1 - kR)) * kChroma),
                  kVb = Fix(-kB / (2 * (1 - kR)) * kChroma);
constexpr int32_t kYOffset = (16 << 15) + (1 << 14);
constexpr int32_t kCOffset = (128 << 17) + (1 << 16);

inline int32_t R(uint32_t p) { return static_cast<int32_t>((p >> 16) & 0xFF); }
inline int32_t G(uint32_t p) { return static_cast<int32_t>((p >> 8) & 0xFF); }
inline int32_t B(uint32_t p) { return static_cast<int32_t>(p & 0xFF); }
inline uint8_t Luma(uint32_t p) { return static_cast<uint8_t>((kYr * R(p) + kYg * G(p) + kYb * B(p) + kYOffset) >> 15); }

// One 2 x 2 block: four luma samples and its chroma pair.
inline void Block(const uint32_t* top, const uint32_t* bottom, int32_t x, uint8_t* lumaTop, uint8_t* lumaBottom,
                  uint8_t* cb, uint8_t* cr) {
  const uint32_t a = top[x], b = top[x + 1], c = bottom[x], d = bottom[x + 1];
  lumaTop[x] = Luma(a);
  lumaTop[x + 1] = Luma(b);
  lumaBottom[x] = Luma(c);
  lumaBottom[x + 1] = Luma(d);
  const int32_t r = R(a) + R(b) + R(c) + R(d);
  const int32_t g = G(a) + G(b) + G(c) + G(d);
  const int32_t bl = B(a) + B(b) + B(c) + B(d);
  cb[x / 2] = static_cast<uint8_t>((kUr * r + kUg * g + kUb * bl + kCOffset) >> 17);
  cr[x / 2] = static_cast<uint8_t>((kVr * r + kVg * g + kVb * bl + kCOffset) >> 17);
}

#ifdef __SSE2__
// Sums of neighbouring int32 lanes: [a0+a1, a2+a3, b0+b1, b2+b3].
inline __m128i PairSums(__m128i a, __m128i b) {
  const __m128 fa = _mm_castsi128_ps(a), fb = _mm_castsi128_ps(b);
  return _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(2, 0, 2, 0))),
                       _mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(3, 1, 3, 1))));
}

// Luma of four pixels given as int16 channels (B, G, R, X) of two pixels each.
inline __m128i Luma4(__m128i lo, __m128i hi) {
  const __m128i coefficients = _mm_setr_epi16(kYb, kYg, kYr, 0, kYb, kYg, kYr, 0);
  const __m128i sums = PairSums(_mm_madd_epi16(lo, coefficients), _mm_madd_epi16(hi, coefficients));
  return _mm_srai_epi32(_mm_add_epi32(sums, _mm_set1_epi32(kYOffset)), 15);
}

// Cb and Cr of two 2 x 2 blocks, [cb0, cb1, cr0, cr1], from the int16
// channels of their top and bottom pixels.
inline __m128i Chroma2(__m128i topLo, __m128i topHi, __m128i bottomLo, __m128i bottomHi) {
  const __m128i lo = _mm_add_epi16(topLo, bottomLo);  // block 0: pixels 0 and 1
  const __m128i hi = _mm_add_epi16(topHi, bottomHi);  // block 1: pixels 2 and 3
  const __m128i blocks = _mm_unpacklo_epi64(_mm_add_epi16(lo, _mm_srli_si128(lo, 8)),
                                            _mm_add_epi16(hi, _mm_srli_si128(hi, 8)));
  const __m128i u = _mm_madd_epi16(blocks, _mm_setr_epi16(kUb, kUg, kUr, 0, kUb, kUg, kUr, 0));
  const __m128i v = _mm_madd_epi16(blocks, _mm_setr_epi16(kVb, kVg, kVr, 0, kVb, kVg, kVr, 0));
  return _mm_srai_epi32(_mm_add_epi32(PairSums(u, v), _mm_set1_epi32(kCOffset)), 17);
}
#endif

}  // namespace

void XrgbToYuv420(const uint32_t* pixels, int32_t pitch, int32_t width, int32_t height, const YuvPlanes& out) {
  for (int32_t y = 0; y + 1 < height; y += 2) {
    const uint32_t* top = pixels + static_cast<int64_t>(y) * pitch;
    const uint32_t* bottom = top + pitch;
    uint8_t* lumaTop = out.y + static_cast<int64_t>(y) * out.yPitch;
    uint8_t* lumaBottom = lumaTop + out.yPitch;
    uint8_t* cb = out.u + static_cast<int64_t>(y / 2) * out.uPitch;
    uint8_t* cr = out.v + static_cast<int64_t>(y / 2) * out.vPitch;
    int32_t x = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    for (; x + 8 <= width; x += 8) {
      __m128i t[4], b[4];  // int16 channels of two pixels each
      for (int i = 0; i < 2; ++i) {
        const __m128i top4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + x + 4 * i));
        const __m128i bottom4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + x + 4 * i));
        t[2 * i] = _mm_unpacklo_epi8(top4, zero);
        t[2 * i + 1] = _mm_unpackhi_epi8(top4, zero);
        b[2 * i] = _mm_unpacklo_epi8(bottom4, zero);
        b[2 * i + 1] = _mm_unpackhi_epi8(bottom4, zero);
      }
      const __m128i lumaT = _mm_packs_epi32(Luma4(t[0], t[1]), Luma4(t[2], t[3]));
      const __m128i lumaB = _mm_packs_epi32(Luma4(b[0], b[1]), Luma4(b[2], b[3]));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(lumaTop + x), _mm_packus_epi16(lumaT, lumaT));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(lumaBottom + x), _mm_packus_epi16(lumaB, lumaB));
      // [cb0 cb1 cr0 cr1 cb2 cb3 cr2 cr3] as bytes.
      const __m128i chroma = _mm_packs_epi32(Chroma2(t[0], t[1], b[0], b[1]), Chroma2(t[2], t[3], b[2], b[3]));
      const __m128i bytes = _mm_packus_epi16(chroma, chroma);
      const uint32_t first = static_cast<uint32_t>(_mm_cvtsi128_si32(bytes));
      const uint32_t second = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(bytes, 4)));
      uint8_t* u = cb + x / 2;
      uint8_t* v = cr + x / 2;
      u[0] = static_cast<uint8_t>(first);
      u[1] = static_cast<uint8_t>(first >> 8);
      v[0] = static_cast<uint8_t>(first >> 16);
      v[1] = static_cast<uint8_t>(first >> 24);
      u[2] = static_cast<uint8_t>(second);
      u[3] = static_cast<uint8_t>(second >> 8);
      v[2] = static_cast<uint8_t>(second >> 16);
      v[3] = static_cast<uint8_t>(second >> 24);
    }
#endif
    for (; x + 1 < width; x += 2) Block(top, bottom, x, lumaTop, lumaBottom, cb, cr);
  }
}

}  // namespace lv
