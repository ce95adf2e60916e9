// The AVX2 pixel pipelines: eight pixels per step. Only this file is built
// for AVX2, and only after the processor has been asked whether it has it.
#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "platform/device/span_pipeline.h"

namespace lv::gfx::raster {

bool CpuHasAvx2() { return __builtin_cpu_supports("avx2"); }

}  // namespace lv::gfx::raster

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#include "platform/device/span_simd.h"

namespace lv::gfx::raster {
namespace {

struct Avx2 {
  using F = __m256;
  using I = __m256i;
  static constexpr int kLanes = 8;

  static I Zero() { return _mm256_setzero_si256(); }
  static F Set1(float f) { return _mm256_set1_ps(f); }
  static I Set1i(int32_t v) { return _mm256_set1_epi32(v); }
  static I Set2i(uint32_t lo, uint32_t hi) {
    return _mm256_set1_epi64x(static_cast<int64_t>((static_cast<uint64_t>(hi) << 32) | lo));
  }
  static I Lanes() { return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7); }
  static uint32_t Lane0(I v) { return static_cast<uint32_t>(_mm256_cvtsi256_si32(v)); }

  static F Add(F a, F b) { return _mm256_add_ps(a, b); }
  static F Sub(F a, F b) { return _mm256_sub_ps(a, b); }
  static F Mul(F a, F b) { return _mm256_mul_ps(a, b); }
  static F Div(F a, F b) { return _mm256_div_ps(a, b); }
  static F FromInt(I v) { return _mm256_cvtepi32_ps(v); }
  static I Round(F v) { return _mm256_cvtps_epi32(v); }
  static I Floor(F v) {
    const I t = _mm256_cvttps_epi32(v);
    return _mm256_add_epi32(t, _mm256_castps_si256(_mm256_cmp_ps(_mm256_cvtepi32_ps(t), v, _CMP_GT_OQ)));
  }

  static I Add32(I a, I b) { return _mm256_add_epi32(a, b); }
  static I Sub32(I a, I b) { return _mm256_sub_epi32(a, b); }
  static I MAdd16(I a, I b) { return _mm256_madd_epi16(a, b); }
  static I And(I a, I b) { return _mm256_and_si256(a, b); }
  static I Or(I a, I b) { return _mm256_or_si256(a, b); }
  static I Xor(I a, I b) { return _mm256_xor_si256(a, b); }
  static bool IsZero(I v) { return _mm256_testz_si256(v, v) != 0; }
  static I Srli32_8(I v) { return _mm256_srli_epi32(v, 8); }
  static I Slli32_16(I v) { return _mm256_slli_epi32(v, 16); }
  static I Sll32(I v, int n) { return _mm256_sll_epi32(v, _mm_cvtsi32_si128(n)); }
  // Eight loads rather than vpgatherdd, which is slower than they are on
  // many processors (and under the microcode that guards it).
  static I Gather(const uint32_t* base, I index) {
    // Two indices per 64-bit move: half the extractions of one per lane.
    const __m128i lo = _mm256_castsi256_si128(index), hi = _mm256_extracti128_si256(index, 1);
    const auto a = static_cast<uint64_t>(_mm_cvtsi128_si64(lo)), b = static_cast<uint64_t>(_mm_extract_epi64(lo, 1));
    const auto c = static_cast<uint64_t>(_mm_cvtsi128_si64(hi)), d = static_cast<uint64_t>(_mm_extract_epi64(hi, 1));
    const auto at = [base](uint64_t pair, int half) { return TexelOfPair(base, pair, half); };
    return _mm256_setr_epi32(at(a, 0), at(a, 1), at(b, 0), at(b, 1), at(c, 0), at(c, 1), at(d, 0), at(d, 1));
  }
  // Aligned to a whole vector.
  static F LoadF(const float* p) { return _mm256_load_ps(p); }
  static void StoreF(float* p, F v) { _mm256_store_ps(p, v); }
  // Lanes of a where mask is set, of b elsewhere.
  static I Select(I mask, I a, I b) { return _mm256_blendv_epi8(b, a, mask); }
  static I Load(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static void Store(uint32_t* p, I v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  // The first n (1..7) pixels; the others read as zero or stay untouched.
  static I FirstN(int n) { return _mm256_cmpgt_epi32(_mm256_set1_epi32(n), Lanes()); }
  static I LoadN(const uint32_t* p, int n) { return _mm256_maskload_epi32(reinterpret_cast<const int*>(p), FirstN(n)); }
  static void StoreN(uint32_t* p, I v, int n) { _mm256_maskstore_epi32(reinterpret_cast<int*>(p), FirstN(n), v); }

  static I Add16(I a, I b) { return _mm256_add_epi16(a, b); }
  static I Sub16(I a, I b) { return _mm256_sub_epi16(a, b); }
  static I Mul16(I a, I b) { return _mm256_mullo_epi16(a, b); }
  static I MulHiU16(I a, I b) { return _mm256_mulhi_epu16(a, b); }
  static I Srli16_8(I v) { return _mm256_srli_epi16(v, 8); }
  static I Slli16_8(I v) { return _mm256_slli_epi16(v, 8); }
  static I Min16(I a, I b) { return _mm256_min_epi16(a, b); }
  static I Max16(I a, I b) { return _mm256_max_epi16(a, b); }
  static I PackS32(I a, I b) { return _mm256_packs_epi32(a, b); }
  static I Pack16(I lo, I hi) { return _mm256_packus_epi16(lo, hi); }
  static I Unpack8Lo(I v) { return _mm256_unpacklo_epi8(v, _mm256_setzero_si256()); }
  static I Unpack8Hi(I v) { return _mm256_unpackhi_epi8(v, _mm256_setzero_si256()); }
  static I Unpack16Lo(I a, I b) { return _mm256_unpacklo_epi16(a, b); }
  static I Unpack16Hi(I a, I b) { return _mm256_unpackhi_epi16(a, b); }
  static I Unpack32Lo(I a, I b) { return _mm256_unpacklo_epi32(a, b); }
  static I Unpack32Hi(I a, I b) { return _mm256_unpackhi_epi32(a, b); }
  static I AddsU8(I a, I b) { return _mm256_adds_epu8(a, b); }
  static I SpreadAlpha(I v) { return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(v, 0xFF), 0xFF); }
};

// Built for AVX2 like everything above: only called once the processor has
// said it has it.
SpanFunction SelectAvx2(const SpanSetup& setup) { return simd::Select<Avx2>(setup); }

}  // namespace
}  // namespace lv::gfx::raster

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

namespace lv::gfx::raster {

SpanFunction SelectSpanAvx2(const SpanSetup& setup) { return CpuHasAvx2() ? SelectAvx2(setup) : nullptr; }

}  // namespace lv::gfx::raster
