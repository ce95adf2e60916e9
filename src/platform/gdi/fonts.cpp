/*
 * Turns a font request into a FreeType face that draws UTF-8 text onto a pixel image. OpenFont
 * checks the request, takes fontconfig's candidates in order of preference and keeps the first one
 * that opens and can be sized; styles the face lacks are imitated on its outlines. Drawing and
 * measuring both decode the text and fetch glyphs through GlyphFor, which renders a code point
 * once and then serves it from the cache, so measured and drawn advances agree.
 */
#include "platform/gdi/fonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace lv::gdi {

namespace {

// Decodes one code point from text at i and advances i; malformed bytes
// give U+FFFD one byte at a time.
uint32_t NextCodePoint(std::string_view text, size_t& i) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  const uint8_t lead = byte(i);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  int extra = 0;
  uint32_t cp = 0;
  // The smallest value that needs this many bytes. C0 80 decodes to 0, below 0x80, and is refused
  // as overlong.
  uint32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, cp = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, cp = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, cp = lead & 0x07, minimum = 0x10000;
  } else {
    ++i;
    return 0xFFFD;
  }
  // The sequence would run past the end of text. Only the lead byte is consumed, so the bytes
  // after it are decoded afresh.
  if (i + static_cast<size_t>(extra) >= text.size()) {
    ++i;
    return 0xFFFD;
  }
  for (int k = 1; k <= extra; ++k) {
    const uint8_t b = byte(i + static_cast<size_t>(k));
    if ((b & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    // Each continuation byte adds six bits: E3 81 82 gives 3, then 0xC1, then 0x3042.
    cp = (cp << 6) | (b & 0x3F);
  }
  // Overlong forms, values beyond Unicode and surrogate halves are malformed even when their bytes
  // have the right shape.
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += static_cast<size_t>(extra) + 1;
  return cp;
}

// A rendered glyph in whole pixels. A default one has no bitmap and no advance, so it draws
// nothing and moves nothing.
struct Glyph {
  int32_t left = 0;     // from the pen position to the first bitmap column
  int32_t top = 0;      // from the baseline up to the first bitmap row
  int32_t width = 0;
  int32_t rows = 0;
  int32_t advance = 0;  // whole pixels
  // width * rows bytes, top row first without padding; 0 leaves the pixel alone, 255 replaces it.
  std::vector<uint8_t> coverage;
};

// Blends coverage (0..255) of colour over one pixel, per channel, rounded.
uint32_t Blend(uint32_t dst, uint32_t colour, uint32_t cov) {
  if (cov >= 255) return colour & 0xFFFFFFu;
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const uint32_t d = (dst >> shift) & 0xFF;
    const uint32_t c = (colour >> shift) & 0xFF;
    // Adding 127 before the division rounds to nearest: 255 over 0 at coverage 128 gives (32640 +
    // 127) / 255 = 128.
    out |= ((c * cov + d * (255 - cov) + 127) / 255) << shift;
  }
  return out;
}

// Owns its library and its face. The bold, oblique and width settings are fixed at construction,
// which lets cached glyphs stay valid for the life of the font.
class FreeTypeFont final : public Font {
 public:
  FreeTypeFont(FT_Library library, FT_Face face, int32_t cellHeight, int32_t ascent, FT_Pos boldStrength,
               bool oblique, int32_t widthPercent)
      : library_(library), face_(face), cellHeight_(cellHeight), ascent_(ascent), boldStrength_(boldStrength),
        oblique_(oblique), widthPercent_(widthPercent) {}

  ~FreeTypeFont() override {
    // The face goes first, since FT_Done_FreeType destroys the faces still belonging to its
    // library.
    FT_Done_Face(face_);
    FT_Done_FreeType(library_);
  }

  FreeTypeFont(const FreeTypeFont&) = delete;
  FreeTypeFont& operator=(const FreeTypeFont&) = delete;

  int32_t CellHeight() const override { return cellHeight_; }

  int32_t TextWidth(std::string_view utf8) const override {
    int32_t width = 0;
    for (size_t i = 0; i < utf8.size();) width += GlyphFor(NextCodePoint(utf8, i)).advance;
    return width;
  }

  void DrawText(PixelImage& image, int32_t x, int32_t y, std::string_view utf8, uint32_t colour) const override {
    if (image.pixels == nullptr || image.width <= 0 || image.height <= 0 || image.pitch < image.width) return;
    int64_t penX = x;
    // y is the top of the cell while glyphs hang from the baseline, so the ascent is added; 64-bit
    // positions keep far-off coordinates from overflowing before they are clipped.
    const int64_t baseline = static_cast<int64_t>(y) + ascent_;
    for (size_t i = 0; i < utf8.size();) {
      const Glyph& g = GlyphFor(NextCodePoint(utf8, i));
      const int64_t gx = penX + g.left;
      const int64_t gy = baseline - g.top;
      for (int32_t row = 0; row < g.rows; ++row) {
        const int64_t py = gy + row;
        if (py < 0 || py >= image.height) continue;
        uint32_t* line = image.pixels + py * image.pitch;
        const uint8_t* cov = g.coverage.data() + static_cast<size_t>(row) * static_cast<size_t>(g.width);
        for (int32_t col = 0; col < g.width; ++col) {
          const int64_t px = gx + col;
          if (px < 0 || px >= image.width || cov[col] == 0) continue;
          line[px] = Blend(line[px], colour, cov[col]);
        }
      }
      penX += g.advance;
    }
  }

 private:
  // The reference stays good while later glyphs are added, because an unordered_map does not move
  // its elements when it rehashes. Failed renderings are cached too and not tried again.
  const Glyph& GlyphFor(uint32_t codePoint) const {
    auto it = cache_.find(codePoint);
    if (it != cache_.end()) return it->second;
    return cache_.emplace(codePoint, Render(codePoint)).first->second;
  }

  // Loads the glyph, restyles its outline, then rasterises it. A failed load returns an empty
  // glyph, and a failed rasterisation one that still has its advance. A code point the face lacks
  // has index 0, the face's missing-glyph shape.
  Glyph Render(uint32_t codePoint) const {
    Glyph g;
    const FT_UInt index = FT_Get_Char_Index(face_, codePoint);
    // Embedded bitmaps are refused for scalable faces because the styling below works on outlines
    // only.
    const FT_Int32 flags = FT_IS_SCALABLE(face_) ? FT_LOAD_NO_BITMAP : FT_LOAD_DEFAULT;
    if (FT_Load_Glyph(face_, index, flags) != 0) return g;
    FT_GlyphSlot slot = face_->glyph;
    FT_Pos advance = slot->advance.x;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
      if (boldStrength_ > 0) {
        // Widen the strokes horizontally only, keeping the left bearing, and
        // give the glyph the extra width in its advance, as overstruck bold does.
        FT_Outline_EmboldenXY(&slot->outline, boldStrength_, 0);
        FT_Outline_Translate(&slot->outline, boldStrength_ / 2, 0);
        advance += boldStrength_;
      }
      // Narrowing follows emboldening, so the added stroke width and advance shrink as well. At 80
      // percent the scale is 52428, and an advance of 640 (10 pixels) becomes 512 (8 pixels).
      if (widthPercent_ != 100) {
        const FT_Fixed scale = static_cast<FT_Fixed>(widthPercent_) * 0x10000 / 100;
        FT_Matrix narrow{scale, 0, 0, 0x10000};
        FT_Outline_Transform(&slot->outline, &narrow);
        advance = FT_MulFix(advance, scale);
      }
      if (oblique_) {
        // Shear by about 12 degrees around the baseline.
        FT_Matrix shear{0x10000, 0x0366A, 0, 0x10000};
        // A point 10 pixels above the baseline moves about 2.1 pixels right and one on it stays;
        // the advance is left as it was.
        FT_Outline_Transform(&slot->outline, &shear);
      }
    }
    // From 26.6 fixed point to the nearest pixel: 607 (about 9.48) gives 9. This comes before
    // rasterising so that a failure there keeps the spacing.
    g.advance = static_cast<int32_t>((advance + 32) >> 6);
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return g;
    const FT_Bitmap& bm = slot->bitmap;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = static_cast<int32_t>(bm.width);
    g.rows = static_cast<int32_t>(bm.rows);
    g.coverage.assign(static_cast<size_t>(g.width) * static_cast<size_t>(g.rows), 0);
    for (int32_t row = 0; row < g.rows; ++row) {
      // pitch is the byte distance between rows and may exceed the width, so rows are copied one
      // by one into the packed coverage.
      const unsigned char* src = bm.buffer + static_cast<ptrdiff_t>(row) * bm.pitch;
      for (int32_t col = 0; col < g.width; ++col) {
        uint8_t c = 0;
        if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
          // Grey levels are stretched to 0..255; with 16 levels the highest, 15, becomes 255.
          c = bm.num_grays == 256 ? src[col]
                                  : static_cast<uint8_t>(src[col] * 255 / std::max<int>(1, bm.num_grays - 1));
        } else if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
          // One bit per pixel, the leftmost in the highest bit of each byte.
          c = (src[col / 8] & (0x80 >> (col % 8))) ? 255 : 0;
        }
        g.coverage[static_cast<size_t>(row) * static_cast<size_t>(g.width) + static_cast<size_t>(col)] = c;
      }
    }
    return g;
  }

  FT_Library library_;
  FT_Face face_;
  int32_t cellHeight_;
  int32_t ascent_;
  FT_Pos boldStrength_;
  bool oblique_;
  int32_t widthPercent_;
  // Mutable because the const measuring and drawing methods fill it. No lock guards it, so calls
  // on one font must not overlap.
  mutable std::unordered_map<uint32_t, Glyph> cache_;
};

// Sizes face so that ascent + descent fill cellHeight pixels, the way a cell
// height selects a font; returns the ascent in pixels, or -1.
int32_t SetCellHeight(FT_Face face, int32_t cellHeight) {
  // A bitmap-only face cannot be scaled, so the strike nearest in height is selected; on a tie the
  // earlier one stays.
  if (!FT_IS_SCALABLE(face)) {
    if (face->num_fixed_sizes <= 0) return -1;
    int best = 0;
    for (int i = 1; i < face->num_fixed_sizes; ++i) {
      if (std::abs(face->available_sizes[i].height - cellHeight) <
          std::abs(face->available_sizes[best].height - cellHeight)) {
        best = i;
      }
    }
    if (FT_Select_Size(face, best) != 0) return -1;
    return static_cast<int32_t>((face->size->metrics.ascender + 32) >> 6);
  }
  int64_t ascent = face->ascender;
  int64_t descent = -static_cast<int64_t>(face->descender);
  // The OS/2 Windows metrics, when present, replace the face's own ascender and descender; version
  // 0xFFFF marks a missing table.
  if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
      os2 != nullptr && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
    ascent = os2->usWinAscent;
    descent = os2->usWinDescent;
  }
  const int64_t units = ascent + descent;
  if (units <= 0 || face->units_per_EM == 0) return -1;
  // Em size in 26.6 pixels, rounded.
  const int64_t em = (static_cast<int64_t>(cellHeight) * 64 * face->units_per_EM + units / 2) / units;
  // At 72 dpi a point is a pixel, so em is taken as pixels. With cell height 16, 1000 units per
  // em, ascent 900 and descent 300, em is 853, about 13.3 pixels, and the ascent returned is 12.
  if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::max<int64_t>(em, 1)), 72, 72) != 0) return -1;
  return static_cast<int32_t>((ascent * cellHeight + units / 2) / units);
}

std::string MissingFontMessage(const FontRequest& request) {
  // A prefix test, so "ja-JP" counts as Japanese too.
  const bool japanese = request.language.rfind("ja", 0) == 0;
  std::string text = "No installed font can draw ";
  text += japanese ? "Japanese text" : "text";
  text += " for the request \"" + request.family + "\"; install the Debian package ";
  text += japanese ? "fonts-ipafont-gothic" : "fonts-dejavu-core";
  text += " (apt-get install ";
  text += japanese ? "fonts-ipafont-gothic" : "fonts-dejavu-core";
  text += ").";
  return text;
}

// A font file and the face's index within it, with the weight and slant it really has, which
// OpenFont compares with the request to see what to imitate.
struct Candidate {
  std::string file;
  int index = 0;
  int weight = FC_WEIGHT_REGULAR;
  int slant = FC_SLANT_ROMAN;
};

// The sorted fontconfig matches for request: the first that supports the
// language and, when asked, has fixed or dual pitch; else the first that
// supports the language.
std::vector<Candidate> Candidates(const FontRequest& request) {
  std::vector<Candidate> preferred, others;
  if (!FcInit()) return {};
  FcPattern* pattern = FcPatternCreate();
  if (pattern == nullptr) return {};
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(request.family.c_str()));
  FcPatternAddDouble(pattern, FC_PIXEL_SIZE, request.pixelHeight);
  FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(std::clamp(request.weight, 1, 1000)));
  FcPatternAddInteger(pattern, FC_SLANT, request.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  if (request.condensed) FcPatternAddInteger(pattern, FC_WIDTH, FC_WIDTH_CONDENSED);
  if (request.fixedPitch) FcPatternAddInteger(pattern, FC_SPACING, FC_MONO);
  if (!request.language.empty()) {
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(request.language.c_str()));
  }
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // Substitution applies the user's configuration and the defaults to the pattern; FcFontSort
  // expects both to have been done.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcFontSet* set = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
  if (set != nullptr) {
    for (int i = 0; i < set->nfont; ++i) {
      FcPattern* font = set->fonts[i];
      FcChar8* file = nullptr;
      if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || file == nullptr) continue;
      // Only a wholly different language rules a font out; one that differs just in territory
      // passes.
      if (!request.language.empty()) {
        FcLangSet* langs = nullptr;
        if (FcPatternGetLangSet(font, FC_LANG, 0, &langs) != FcResultMatch ||
            FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>(request.language.c_str())) == FcLangDifferentLang) {
          continue;
        }
      }
      Candidate c;
      // Copied, since the string belongs to the pattern and goes away with the set.
      c.file = reinterpret_cast<const char*>(file);
      FcPatternGetInteger(font, FC_INDEX, 0, &c.index);
      FcPatternGetInteger(font, FC_WEIGHT, 0, &c.weight);
      FcPatternGetInteger(font, FC_SLANT, 0, &c.slant);
      // Stays proportional when the font states no spacing.
      int spacing = FC_PROPORTIONAL;
      FcPatternGetInteger(font, FC_SPACING, 0, &spacing);
      (!request.fixedPitch || spacing >= FC_DUAL ? preferred : others).push_back(std::move(c));
    }
    FcFontSetDestroy(set);
  }
  FcPatternDestroy(pattern);
  // Both groups keep fontconfig's order, so fonts of the wrong pitch are tried only after the rest
  // have failed.
  preferred.insert(preferred.end(), others.begin(), others.end());
  return preferred;
}

}  // namespace

// The first usable candidate wins. A candidate that fails releases its library and face before the
// next is tried; on success both pass to the returned font.
std::unique_ptr<Font> OpenFont(const FontRequest& request, std::string* error) {
  auto fail = [&](std::string message) -> std::unique_ptr<Font> {
    if (error != nullptr) *error = std::move(message);
    return nullptr;
  };
  if (request.pixelHeight <= 0 || request.pixelHeight > 4096) {
    return fail("Font height " + std::to_string(request.pixelHeight) + " is out of range 1..4096.");
  }
  if (request.widthPercent < 10 || request.widthPercent > 400) {
    return fail("Font width " + std::to_string(request.widthPercent) + "% is out of range 10..400.");
  }
  const std::vector<Candidate> candidates = Candidates(request);
  for (const Candidate& c : candidates) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return fail("FreeType could not be initialised.");
    FT_Face face = nullptr;
    if (FT_New_Face(library, c.file.c_str(), c.index, &face) != 0) {
      FT_Done_FreeType(library);
      continue;
    }
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    const int32_t ascent = SetCellHeight(face, request.pixelHeight);
    if (ascent < 0) {
      FT_Done_Face(face);
      FT_Done_FreeType(library);
      continue;
    }
    FT_Pos bold = 0;
    // Bold is imitated only when the request is 600 or heavier and the face found is lighter than
    // demibold; a face that is already bold would be thickened twice.
    if (request.weight >= 600 && c.weight < FC_WEIGHT_DEMIBOLD && FT_IS_SCALABLE(face)) {
      // About a twenty-fourth of the em, and at least one whole pixel.
      const FT_Pos em = FT_MulFix(face->units_per_EM, face->size->metrics.y_scale);
      // In 26.6 pixels: an em of 48 pixels is 3072 and gives 128, two pixels; an em of 20 gives
      // 53, raised to 64.
      bold = std::max<FT_Pos>(64, em / 24);
    }
    const bool oblique = request.italic && c.slant == FC_SLANT_ROMAN && FT_IS_SCALABLE(face);
    // Bitmap faces have no outline to scale, so they keep their own width.
    const int32_t widthPercent = FT_IS_SCALABLE(face) ? request.widthPercent : 100;
    return std::make_unique<FreeTypeFont>(library, face, request.pixelHeight, ascent, bold, oblique, widthPercent);
  }
  return fail(MissingFontMessage(request));
}

}  // namespace lv::gdi
