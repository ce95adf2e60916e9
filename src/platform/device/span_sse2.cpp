// The SSE2 pixel pipelines: four pixels per step. SSE2 is part of every
// x86-64 processor, so these need no run-time check.
#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "platform/device/span_pipeline.h"
#include "platform/device/span_simd.h"

namespace lv::gfx::raster {
namespace {

// Gives the templates of span_simd.h their four-lane vector type: SelectSpanSse2 passes it to
// simd::Select, which returns a ShadeSpans instantiation built from these wrappers. Pixels travel
// as 32-bit lanes, are widened to 16-bit channels by the Unpack8 pair for the arithmetic, and go
// back through Pack16. The struct holds no state, and its lane order must stay consistent across
// Lanes, FirstN, the unpacks and the packs, as ShadeSpans relies on it.
struct Sse2 {
  using F = __m128;
  using I = __m128i;
  static constexpr int kLanes = 4;

  static I Zero() { return _mm_setzero_si128(); }
  static F Set1(float f) { return _mm_set1_ps(f); }
  static I Set1i(int32_t v) { return _mm_set1_epi32(v); }
  // Arguments run from high lane to low, so lanes 0 and 2 get lo: a colour of 0x80FF4020 passed as
  // const16 does becomes the words 0x20, 0x40, 0xFF, 0x80 for each of two pixels.
  static I Set2i(uint32_t lo, uint32_t hi) {
    return _mm_set_epi32(static_cast<int32_t>(hi), static_cast<int32_t>(lo), static_cast<int32_t>(hi),
                         static_cast<int32_t>(lo));
  }
  static I Lanes() { return _mm_setr_epi32(0, 1, 2, 3); }
  static uint32_t Lane0(I v) { return static_cast<uint32_t>(_mm_cvtsi128_si32(v)); }

  static F Add(F a, F b) { return _mm_add_ps(a, b); }
  static F Sub(F a, F b) { return _mm_sub_ps(a, b); }
  static F Mul(F a, F b) { return _mm_mul_ps(a, b); }
  static F Div(F a, F b) { return _mm_div_ps(a, b); }
  static F FromInt(I v) { return _mm_cvtepi32_ps(v); }
  // Follows the current rounding mode, by default nearest with ties to even: 2.5 gives 2.
  static I Round(F v) { return _mm_cvtps_epi32(v); }
  // SSE2 has no floor instruction. Truncation moves negatives up, and the comparison's all-ones
  // result is -1 exactly there: -1.25 truncates to -1, which is greater, so the sum is -2; 3.0
  // stays 3.
  static I Floor(F v) {
    const I t = _mm_cvttps_epi32(v);
    return _mm_add_epi32(t, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(t), v)));
  }

  static I Add32(I a, I b) { return _mm_add_epi32(a, b); }
  static I Sub32(I a, I b) { return _mm_sub_epi32(a, b); }
  // In the grey lerp, levels 100 and 200 with weight 64 give 100 * 192 + 200 * 64 = 32000, and
  // (32000 + 128) >> 8 is 125.
  static I MAdd16(I a, I b) { return _mm_madd_epi16(a, b); }
  static I And(I a, I b) { return _mm_and_si128(a, b); }
  static I Or(I a, I b) { return _mm_or_si128(a, b); }
  static I Xor(I a, I b) { return _mm_xor_si128(a, b); }
  static bool IsZero(I v) { return _mm_movemask_epi8(_mm_cmpeq_epi32(v, _mm_setzero_si128())) == 0xFFFF; }
  static I Srli32_8(I v) { return _mm_srli_epi32(v, 8); }
  static I Slli32_16(I v) { return _mm_slli_epi32(v, 16); }
  static I Sll32(I v, int n) { return _mm_sll_epi32(v, _mm_cvtsi32_si128(n)); }
  static I Gather(const uint32_t* base, I index) {
    // Two indices per 64-bit move.
    const auto a = static_cast<uint64_t>(_mm_cvtsi128_si64(index));
    const auto b = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(index, index)));
    const auto at = [base](uint64_t pair, int half) { return TexelOfPair(base, pair, half); };
    return _mm_setr_epi32(at(a, 0), at(a, 1), at(b, 0), at(b, 1));
  }
  // Aligned to a whole vector.
  static F LoadF(const float* p) { return _mm_load_ps(p); }
  static void StoreF(float* p, F v) { _mm_store_ps(p, v); }
  // Lanes of a where mask is set, of b elsewhere.
  static I Select(I mask, I a, I b) { return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b)); }
  // For n = 3 the lanes 0, 1, 2 become all ones and lane 3 zero, the full-width masks that the
  // bitwise Select needs.
  static I FirstN(int n) { return _mm_cmpgt_epi32(_mm_set1_epi32(n), Lanes()); }
  static I Load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static void Store(uint32_t* p, I v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  // The first n (1..3) pixels; the others read as zero or stay untouched.
  static I LoadN(const uint32_t* p, int n) {
    // Two pixels are read as one 8-byte load and a single one alone, so nothing past p[n - 1] is
    // touched, even at the end of a row.
    const I first =
        n >= 2 ? _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)) : _mm_cvtsi32_si128(static_cast<int32_t>(p[0]));
    return n == 3 ? _mm_unpacklo_epi64(first, _mm_cvtsi32_si128(static_cast<int32_t>(p[2]))) : first;
  }
  static void StoreN(uint32_t* p, I v, int n) {
    if (n >= 2) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
      // The shift by 8 bytes brings the third pixel down to lane 0.
      if (n == 3) p[2] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(v, 8)));
    } else {
      p[0] = static_cast<uint32_t>(_mm_cvtsi128_si32(v));
    }
  }

  static I Add16(I a, I b) { return _mm_add_epi16(a, b); }
  static I Sub16(I a, I b) { return _mm_sub_epi16(a, b); }
  static I Mul16(I a, I b) { return _mm_mullo_epi16(a, b); }
  // Must be unsigned: Mul255v passes products up to 255 * 255 + 128 = 65153, which are negative as
  // signed words.
  static I MulHiU16(I a, I b) { return _mm_mulhi_epu16(a, b); }
  static I Srli16_8(I v) { return _mm_srli_epi16(v, 8); }
  static I Slli16_8(I v) { return _mm_slli_epi16(v, 8); }
  static I Min16(I a, I b) { return _mm_min_epi16(a, b); }
  static I Max16(I a, I b) { return _mm_max_epi16(a, b); }
  // Saturates to signed 16 bits, so a Gouraud channel far out of range keeps its sign and the
  // Max16 and Min16 that follow still clamp it to 0..255.
  static I PackS32(I a, I b) { return _mm_packs_epi32(a, b); }
  static I Pack16(I lo, I hi) { return _mm_packus_epi16(lo, hi); }
  static I Unpack8Lo(I v) { return _mm_unpacklo_epi8(v, _mm_setzero_si128()); }
  static I Unpack8Hi(I v) { return _mm_unpackhi_epi8(v, _mm_setzero_si128()); }
  static I Unpack16Lo(I a, I b) { return _mm_unpacklo_epi16(a, b); }
  static I Unpack16Hi(I a, I b) { return _mm_unpackhi_epi16(a, b); }
  static I Unpack32Lo(I a, I b) { return _mm_unpacklo_epi32(a, b); }
  static I Unpack32Hi(I a, I b) { return _mm_unpackhi_epi32(a, b); }
  static I AddsU8(I a, I b) { return _mm_adds_epu8(a, b); }
  // Selector 0xFF picks word 3, the alpha, for all four words of each half, one pixel per half.
  static I SpreadAlpha(I v) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xFF), 0xFF); }
};

}  // namespace

// Null for a Generic blend, a texture without texPow2 or a target too wide for exact float
// stepping.
SpanFunction SelectSpanSse2(const SpanSetup& setup) { return simd::Select<Sse2>(setup); }

}  // namespace lv::gfx::raster
