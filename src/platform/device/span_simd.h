// The SIMD pixel pipeline, written once over a small vector interface V and
// compiled for SSE2 (4 pixels per step) and AVX2 (8 pixels per step). It
// follows the arithmetic of span_pipeline.h step for step, so that it agrees
// with the scalar reference bit for bit.
//
// Colour work happens on 16-bit channels: a group of pixels is split into a
// "lo" and a "hi" half by unpacking bytes to words, and packed back in the
// same order, so the lane layout of AVX2 never matters.
//
// This file is included by span_sse2.cpp and span_avx2.cpp after each has
// chosen its target and defined its V; it includes nothing itself.
#pragma once

namespace lv::gfx::raster::simd {

template <class V>
inline typename V::I Mul255v(typename V::I x, typename V::I y) {
  // (p * 257) >> 16 with p = x * y + 128 equals (p + (p >> 8)) >> 8 for all
  // 8-bit x and y.
  const typename V::I p = V::Add16(V::Mul16(x, y), V::Set1i(0x00800080));
  return V::MulHiU16(p, V::Set1i(0x01010101));
}

template <class V>
inline typename V::I Lerp16(typename V::I a, typename V::I b, typename V::I w, typename V::I iw) {
  return V::Srli16_8(V::Add16(V::Add16(V::Mul16(a, iw), V::Mul16(b, w)), V::Set1i(0x00800080)));
}

// Weights of 8 bits per pixel spread over that pixel's four 16-bit channels.
template <class V>
inline void SpreadWeights(typename V::I w, typename V::I& lo, typename V::I& hi) {
  const typename V::I both = V::Or(w, V::Slli32_16(w));
  lo = V::Unpack32Lo(both, both);
  hi = V::Unpack32Hi(both, both);
}

// Texturing of a pipeline: none, any texture (four gathers per step), or a
// grey texture through its packed 2x2 neighbourhoods (one gather per step).
enum TexMode { kNoTexture = 0, kColourTexture = 1, kGreyTexture = 2 };

template <class V, BlendKind kBlend, int kTex, bool kGouraud, bool kPersp>
void ShadeSpans(const SpanSetup& s, const Span* spans, int count) {
  using F = typename V::F;
  using I = typename V::I;
  constexpr int kN = V::kLanes;

  const I rgbMask = V::Set1i(0x00FFFFFF);
  const I zero = V::Zero();
  const I c255 = V::Set1i(0x00FF00FF);

  // Constant colour as 16-bit channels b, g, r, a and its alpha spread.
  const uint32_t cc = s.constantColour;
  const I const16 = V::Set2i((cc & 255u) | (((cc >> 8) & 255u) << 16), ((cc >> 16) & 255u) | ((cc >> 24) << 16));
  const I constAlpha16 = V::Set1i(static_cast<int32_t>((cc >> 24) * 0x00010001u));

  if constexpr (kTex == kNoTexture && !kGouraud) {
    // One colour over the whole span: the products with the source are
    // hoisted, and the cases that reduce to a fill or to nothing skipped.
    const uint32_t alpha = cc >> 24;
    const bool fill = kBlend == BlendKind::Replace || (kBlend == BlendKind::Alpha && alpha == 255);
    if (fill) {
      const I value = V::Set1i(static_cast<int32_t>(cc & 0x00FFFFFFu));
      for (int i = 0; i < count; ++i) {
        uint32_t* const row = s.target + static_cast<int64_t>(spans[i].y) * s.pitch;
        const int32_t x1 = spans[i].x1;
        int32_t x = spans[i].x0;
        for (; x + kN <= x1; x += kN) V::Store(row + x, value);
        if (x < x1) V::StoreN(row + x, value, x1 - x);
      }
      return;
    }
    const I sa16 = Mul255v<V>(const16, constAlpha16);
    const I sa = V::Pack16(sa16, sa16);
    if (kBlend == BlendKind::Alpha && alpha == 0) return;
    if (kBlend == BlendKind::Additive && (V::Lane0(sa) & 0x00FFFFFFu) == 0) return;
    const I inv16 = V::Sub16(c255, constAlpha16);
    const auto blendConst = [&](I dst) -> I {
      I out;
      if constexpr (kBlend == BlendKind::Additive) {
        out = V::AddsU8(dst, sa);
      } else {
        const I lo = V::Add16(sa16, Mul255v<V>(V::Unpack8Lo(dst), inv16));
        const I hi = V::Add16(sa16, Mul255v<V>(V::Unpack8Hi(dst), inv16));
        out = V::Pack16(lo, hi);
      }
      return V::And(out, rgbMask);
    };
    for (int i = 0; i < count; ++i) {
      uint32_t* const row = s.target + static_cast<int64_t>(spans[i].y) * s.pitch;
      const int32_t x1 = spans[i].x1;
      int32_t x = spans[i].x0;
      for (; x + kN <= x1; x += kN) V::Store(row + x, blendConst(V::Load(row + x)));
      if (x < x1) {
        const int n = x1 - x;
        uint32_t* const p = row + x;
        if (x + kN <= s.width) {
          // Inside the row as a whole step, the pixels past the span stored
          // back as they were.
          const I dst = V::Load(p);
          V::Store(p, V::Select(V::FirstN(n), blendConst(dst), dst));
        } else {
          V::StoreN(p, blendConst(V::LoadN(p, n)), n);
        }
      }
    }
    return;
  }

  const F one = V::Set1(1.0f);
  const F aQ = V::Set1(s.q.a), aU = V::Set1(s.u.a), aV = V::Set1(s.v.a);
  F aC[4];
  for (int k = 0; k < 4; ++k) aC[k] = V::Set1(s.colour[k].a);
  const F uScale = V::Set1(s.uScale), vScale = V::Set1(s.vScale), half = V::Set1(128.0f);
  const I uMask = V::Set1i(s.texWidth * 256 - 1), vMask = V::Set1i(s.texHeight * 256 - 1);
  const I wMask = V::Set1i(s.texWidth - 1), hMask = V::Set1i(s.texHeight - 1);
  const I low8 = V::Set1i(255), one32 = V::Set1i(1), opaque = V::Set1i(static_cast<int32_t>(0xFF000000u));
  const I c256 = V::Set1i(0x01000100);
  const I c256x = V::Set1i(256), c128x = V::Set1i(128);
  const I alphaLane = V::Set2i(0, 0x00FF0000u);
  const I lanes = V::Lanes();
  const F laneStep = V::Set1(static_cast<float>(kN));
  constexpr int kRun = 64;  // pixels sampled before they are blended

  // The bilinear texel at (u, v): for a grey texture its level in the low
  // byte of each pixel, otherwise the four channels packed as stored.
  const auto sample = [&](F u, F v) -> I {
    const I tu = V::And(V::Floor(V::Sub(V::Mul(u, uScale), half)), uMask);
    const I tv = V::And(V::Floor(V::Sub(V::Mul(v, vScale), half)), vMask);
    const I ix = V::Srli32_8(tu), iy = V::Srli32_8(tv);
    const I r0 = V::Sll32(iy, s.texShiftW);
    if constexpr (kTex == kGreyTexture) {
      // Bytes t00, t10, t01, t11 of each pixel; both lerps by pairwise
      // multiply-add, which is exactly Lerp8 on 16-bit products.
      const I quad = V::Gather(s.greyQuads, V::Add32(r0, ix));
      const I wx = V::And(tu, low8), wy = V::And(tv, low8);
      const I wxPair = V::Or(V::Sub32(c256x, wx), V::Slli32_16(wx));
      const I wyPair = V::Or(V::Sub32(c256x, wy), V::Slli32_16(wy));
      const I hLo = V::Srli32_8(V::Add32(V::MAdd16(V::Unpack8Lo(quad), V::Unpack32Lo(wxPair, wxPair)), c128x));
      const I hHi = V::Srli32_8(V::Add32(V::MAdd16(V::Unpack8Hi(quad), V::Unpack32Hi(wxPair, wxPair)), c128x));
      return V::Srli32_8(V::Add32(V::MAdd16(V::PackS32(hLo, hHi), wyPair), c128x));
    } else {
      const I ix1 = V::And(V::Add32(ix, one32), wMask), iy1 = V::And(V::Add32(iy, one32), hMask);
      const I r1 = V::Sll32(iy1, s.texShiftW);
      const I t00 = V::Or(V::Gather(s.texels, V::Add32(r0, ix)), opaque);
      const I t10 = V::Or(V::Gather(s.texels, V::Add32(r0, ix1)), opaque);
      const I t01 = V::Or(V::Gather(s.texels, V::Add32(r1, ix)), opaque);
      const I t11 = V::Or(V::Gather(s.texels, V::Add32(r1, ix1)), opaque);
      I wxLo, wxHi, wyLo, wyHi;
      SpreadWeights<V>(V::And(tu, low8), wxLo, wxHi);
      SpreadWeights<V>(V::And(tv, low8), wyLo, wyHi);
      const I iwxLo = V::Sub16(c256, wxLo), iwxHi = V::Sub16(c256, wxHi);
      const I iwyLo = V::Sub16(c256, wyLo), iwyHi = V::Sub16(c256, wyHi);
      const I h0Lo = Lerp16<V>(V::Unpack8Lo(t00), V::Unpack8Lo(t10), wxLo, iwxLo);
      const I h0Hi = Lerp16<V>(V::Unpack8Hi(t00), V::Unpack8Hi(t10), wxHi, iwxHi);
      const I h1Lo = Lerp16<V>(V::Unpack8Lo(t01), V::Unpack8Lo(t11), wxLo, iwxLo);
      const I h1Hi = Lerp16<V>(V::Unpack8Hi(t01), V::Unpack8Hi(t11), wxHi, iwxHi);
      // Every lerp lies in 0..255, so packing to bytes loses nothing.
      return V::Pack16(Lerp16<V>(h0Lo, h1Lo, wyLo, iwyLo), Lerp16<V>(h0Hi, h1Hi, wyHi, iwyHi));
    }
  };
  // The texel modulated by the diffuse colour, as 16-bit channels.
  const auto modulate = [&](I texel, I dlo, I dhi, I& slo, I& shi) {
    if constexpr (kTex == kGreyTexture) {
      I gLo, gHi;
      SpreadWeights<V>(texel, gLo, gHi);
      slo = Mul255v<V>(V::Or(gLo, alphaLane), dlo);
      shi = Mul255v<V>(V::Or(gHi, alphaLane), dhi);
    } else {
      slo = Mul255v<V>(V::Unpack8Lo(texel), dlo);
      shi = Mul255v<V>(V::Unpack8Hi(texel), dhi);
    }
  };
  // The source blended over dst, top bytes cleared.
  const auto blend = [&](I dst, I slo, I shi) -> I {
    I out;
    if constexpr (kBlend == BlendKind::Replace) {
      out = V::Pack16(slo, shi);
    } else {
      I aLo = constAlpha16, aHi = constAlpha16;
      if constexpr (kGouraud) {
        aLo = V::SpreadAlpha(slo);
        aHi = V::SpreadAlpha(shi);
      }
      if constexpr (kBlend == BlendKind::Additive) {
        out = V::AddsU8(dst, V::Pack16(Mul255v<V>(slo, aLo), Mul255v<V>(shi, aHi)));
      } else {
        const I lo = V::Add16(Mul255v<V>(slo, aLo), Mul255v<V>(V::Unpack8Lo(dst), V::Sub16(c255, aLo)));
        const I hi = V::Add16(Mul255v<V>(shi, aHi), Mul255v<V>(V::Unpack8Hi(dst), V::Sub16(c255, aHi)));
        out = V::Pack16(lo, hi);
      }
    }
    return V::And(out, rgbMask);
  };
  // Blends the source over the pixels of mask at p, a whole step inside the
  // row; the others are stored back as they were.
  const auto blendStoreMasked = [&](uint32_t* p, I mask, I slo, I shi) {
    const I dst = V::Load(p);
    V::Store(p, V::Select(mask, blend(dst, slo, shi), dst));
  };
  // Blends the source over the n (1..kN) pixels from x on in row and stores
  // them.
  const auto blendStore = [&](uint32_t* row, int32_t x, int n, I slo, I shi) {
    uint32_t* const p = row + x;
    if (n == kN) {
      V::Store(p, blend(kBlend == BlendKind::Replace ? zero : V::Load(p), slo, shi));
    } else if (x + kN <= s.width) {
      blendStoreMasked(p, V::FirstN(n), slo, shi);
    } else {
      V::StoreN(p, blend(kBlend == BlendKind::Replace ? zero : V::LoadN(p, n), slo, shi), n);
    }
  };
  // The texels of pixels x .. x + steps * kN - 1 of a row into texels (the
  // divisions of perspective through us and vs).
  alignas(32) uint32_t texels[kRun];
  alignas(32) float us[kPersp ? kRun : 1], vs[kPersp ? kRun : 1];
  const auto sampleRun = [&](int32_t x, int32_t steps, F rowQ, F rowU, F rowV) {
    // Pixel offsets stay below 2^24 (Select sees to it), so stepping them in
    // float is exact.
    F fx = V::FromInt(V::Add32(V::Set1i(x - s.originX), lanes));
    const int32_t run = steps * kN;
    if constexpr (kPersp) {
      // The divisions get a pass of their own as well.
      for (int32_t k = 0; k < run; k += kN, fx = V::Add(fx, laneStep)) {
        const F w = V::Div(one, V::Add(rowQ, V::Mul(aQ, fx)));
        V::StoreF(us + k, V::Mul(V::Add(rowU, V::Mul(aU, fx)), w));
        V::StoreF(vs + k, V::Mul(V::Add(rowV, V::Mul(aV, fx)), w));
      }
      for (int32_t k = 0; k < run; k += kN) V::Store(texels + k, sample(V::LoadF(us + k), V::LoadF(vs + k)));
    } else {
      for (int32_t k = 0; k < run; k += kN, fx = V::Add(fx, laneStep)) {
        V::Store(texels + k, sample(V::Add(rowU, V::Mul(aU, fx)), V::Add(rowV, V::Mul(aV, fx))));
      }
    }
  };

  // Whether the n pixels from x on in row are all saturated white
  // (0x00FFFFFF), which an additive blend leaves as they are: then the run
  // needs neither texels nor stores. In the glows of a heavy storm about a
  // third of the runs are white already.
  const I white = V::Set1i(0x00FFFFFF);
  const auto whiteRun = [&](const uint32_t* row, int32_t x, int32_t n) -> bool {
    I differ = zero;
    for (int32_t k = 0; k < n; k += kN) {
      const uint32_t* const p = row + x + k;
      const int32_t left = n - k;
      if (left >= kN) {
        differ = V::Or(differ, V::Xor(V::Load(p), white));
      } else {
        // Past the run's end the lanes count as white.
        const I dst = x + k + kN <= s.width ? V::Load(p) : V::LoadN(p, left);
        differ = V::Or(differ, V::And(V::FirstN(left), V::Xor(dst, white)));
      }
    }
    return V::IsZero(differ);
  };
  // A grey texel added in one colour: per channel Mul255(Mul255(grey,
  // colour), alpha), the same products as modulating and blending, worked
  // out for two steps of pixels at once on the three colour channels alone
  // (16-bit lanes of grey levels), then interleaved into pixels with a zero
  // top byte: lo holds the pixels of t0, hi those of t1.
  const I colourB = V::Set1i(static_cast<int32_t>((cc & 255u) * 0x00010001u));
  const I colourG = V::Set1i(static_cast<int32_t>(((cc >> 8) & 255u) * 0x00010001u));
  const I colourR = V::Set1i(static_cast<int32_t>(((cc >> 16) & 255u) * 0x00010001u));
  const auto addedGrey = [&](I t0, I t1, I& lo, I& hi) {
    const I grey = V::PackS32(t0, t1);
    const I b = Mul255v<V>(Mul255v<V>(grey, colourB), constAlpha16);
    const I g = Mul255v<V>(Mul255v<V>(grey, colourG), constAlpha16);
    const I r = Mul255v<V>(Mul255v<V>(grey, colourR), constAlpha16);
    const I bg = V::Or(b, V::Slli16_8(g));
    lo = V::Unpack16Lo(bg, r);
    hi = V::Unpack16Hi(bg, r);
  };
  // Adds src to the n (1..kN) pixels from x on in row, top bytes cleared.
  const auto addStore = [&](uint32_t* row, int32_t x, int n, I src) {
    uint32_t* const p = row + x;
    if (n == kN) {
      V::Store(p, V::And(V::AddsU8(V::Load(p), src), rgbMask));
    } else if (x + kN <= s.width) {
      const I dst = V::Load(p);
      V::Store(p, V::Select(V::FirstN(n), V::And(V::AddsU8(dst, src), rgbMask), dst));
    } else {
      V::StoreN(p, V::And(V::AddsU8(V::LoadN(p, n), src), rgbMask), n);
    }
  };

  if constexpr (kTex != kNoTexture && !kGouraud) {
    // A textured span of one colour in two passes over runs of up to kRun
    // pixels: first the texels, then modulation, blending and stores. Each
    // pass is a short chain of work, so the processor keeps more steps of
    // it in flight than of the whole chain at once.
    for (int i = 0; i < count; ++i) {
      const int32_t y = spans[i].y, x1 = spans[i].x1;
      uint32_t* const row = s.target + static_cast<int64_t>(y) * s.pitch;
      const float fy = static_cast<float>(y - s.originY);
      const F rowQ = V::Set1(s.q.c + s.q.b * fy);
      const F rowU = V::Set1(s.u.c + s.u.b * fy);
      const F rowV = V::Set1(s.v.c + s.v.b * fy);
      for (int32_t x = spans[i].x0; x < x1; x += kRun) {
        const int32_t run = x1 - x < kRun ? x1 - x : kRun;
        if constexpr (kBlend == BlendKind::Additive) {
          // Its first pixel tells most runs apart at once.
          if (row[x] == 0x00FFFFFFu && whiteRun(row, x, run)) continue;
        }
        sampleRun(x, (run + kN - 1) / kN, rowQ, rowU, rowV);
        if constexpr (kTex == kGreyTexture && kBlend == BlendKind::Additive) {
          for (int32_t k = 0; k < run; k += 2 * kN) {
            const bool two = k + kN < run;
            I lo, hi;
            addedGrey(V::Load(texels + k), two ? V::Load(texels + k + kN) : zero, lo, hi);
            addStore(row, x + k, run - k < kN ? run - k : kN, lo);
            if (two) addStore(row, x + k + kN, run - k - kN < kN ? run - k - kN : kN, hi);
          }
          continue;
        }
        for (int32_t k = 0; k < run; k += kN) {
          I slo, shi;
          modulate(V::Load(texels + k), const16, const16, slo, shi);
          blendStore(row, x + k, run - k < kN ? run - k : kN, slo, shi);
        }
      }
    }
    return;
  }

  for (int i = 0; i < count; ++i) {
    const int32_t y = spans[i].y, x1 = spans[i].x1;
    uint32_t* const row = s.target + static_cast<int64_t>(y) * s.pitch;
    const float fy = static_cast<float>(y - s.originY);
    const F rowQ = V::Set1(s.q.c + s.q.b * fy);
    const F rowU = V::Set1(s.u.c + s.u.b * fy);
    const F rowV = V::Set1(s.v.c + s.v.b * fy);
    F rowC[4];
    for (int k = 0; k < 4; ++k) {
      if constexpr (kGouraud) rowC[k] = V::Set1(s.colour[k].c + s.colour[k].b * fy);
    }
    F fx = V::FromInt(V::Add32(V::Set1i(spans[i].x0 - s.originX), lanes));
    for (int32_t x = spans[i].x0; x < x1; x += kN, fx = V::Add(fx, laneStep)) {
      const int n = x1 - x < kN ? x1 - x : kN;
      F w = one;
      if constexpr (kPersp) w = V::Div(one, V::Add(rowQ, V::Mul(aQ, fx)));

      I dlo = const16, dhi = const16;
      if constexpr (kGouraud) {
        I ch[4];
        for (int k = 0; k < 4; ++k) {
          F value = V::Add(rowC[k], V::Mul(aC[k], fx));
          if constexpr (kPersp) value = V::Mul(value, w);
          ch[k] = V::Round(value);
        }
        const I bg = V::PackS32(ch[kBlue], ch[kGreen]);
        const I ra = V::PackS32(ch[kRed], ch[kAlpha]);
        const I l = V::Unpack16Lo(bg, ra), h = V::Unpack16Hi(bg, ra);
        dlo = V::Min16(V::Max16(V::Unpack16Lo(l, h), zero), c255);
        dhi = V::Min16(V::Max16(V::Unpack16Hi(l, h), zero), c255);
      }

      I slo = dlo, shi = dhi;
      if constexpr (kTex != kNoTexture) {
        F u = V::Add(rowU, V::Mul(aU, fx));
        F v = V::Add(rowV, V::Mul(aV, fx));
        if constexpr (kPersp) {
          u = V::Mul(u, w);
          v = V::Mul(v, w);
        }
        modulate(sample(u, v), dlo, dhi, slo, shi);
      }
      blendStore(row, x, n, slo, shi);
    }
  }
}

template <class V, BlendKind kBlend, int kTex, bool kGouraud>
SpanFunction PickPerspective(bool perspective) {
  if constexpr (kTex == kNoTexture && !kGouraud) {
    return &ShadeSpans<V, kBlend, kNoTexture, false, false>;
  } else {
    return perspective ? &ShadeSpans<V, kBlend, kTex, kGouraud, true> : &ShadeSpans<V, kBlend, kTex, kGouraud, false>;
  }
}

template <class V, BlendKind kBlend>
SpanFunction PickAttributes(const SpanSetup& s) {
  if (s.textured && s.greyQuads != nullptr) {
    return s.gouraud ? PickPerspective<V, kBlend, kGreyTexture, true>(s.perspective)
                     : PickPerspective<V, kBlend, kGreyTexture, false>(s.perspective);
  }
  if (s.textured) {
    return s.gouraud ? PickPerspective<V, kBlend, kColourTexture, true>(s.perspective)
                     : PickPerspective<V, kBlend, kColourTexture, false>(s.perspective);
  }
  return s.gouraud ? PickPerspective<V, kBlend, kNoTexture, true>(s.perspective)
                   : PickPerspective<V, kBlend, kNoTexture, false>(s.perspective);
}

template <class V>
SpanFunction Select(const SpanSetup& s) {
  if (s.textured && !s.texPow2) return nullptr;
  // Pixel offsets are stepped in float, exact only up to 2^24.
  if (s.width > (1 << 24) - 64) return nullptr;
  switch (s.blend) {
    case BlendKind::Replace:
      return PickAttributes<V, BlendKind::Replace>(s);
    case BlendKind::Additive:
      return PickAttributes<V, BlendKind::Additive>(s);
    case BlendKind::Alpha:
      return PickAttributes<V, BlendKind::Alpha>(s);
    case BlendKind::Generic:
      return nullptr;
  }
  return nullptr;
}

}  // namespace lv::gfx::raster::simd
