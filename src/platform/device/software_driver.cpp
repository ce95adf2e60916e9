// The software back-end: surfaces are plain pixel vectors, the device draws
// through our rasteriser, presentation hands the pixels to the window.
#include "platform/device/software_driver.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "platform/device/device_states.h"
#include "platform/device/tile_renderer.h"
#include "platform/device/uniform_tiles.h"

namespace lv::gfx {
namespace {

bool ValidSize(int32_t width, int32_t height) { return FitsSurfaceLimit(width, height); }

// The render surface's pixels while they live in a buffer the window lends,
// so that frames are composed where the window shows them from. The surface's
// own vector is then empty.
struct LentTarget {
  const Surface* surface = nullptr;
  int32_t width = 0, height = 0;
  Window* lender = nullptr;
  uint32_t* pixels = nullptr;
  int32_t pitch = 0;
  bool shown = false;  // the window may still be reading the pixels

  // (A surface made later at the same address has pixels of its own.)
  bool Holds(const Surface& s) const {
    return pixels != nullptr && surface == &s && s.pixels.empty() && s.width == width && s.height == height;
  }
  // Waits, before the pixels are written, until the window has read them.
  void Reclaim() {
    if (!shown) return;
    int32_t pitchAgain = 0;
    lender->LendPixels(width, height, pitchAgain);
    shown = false;
  }
};

// What the device knows of its target's tiles; the driver's colour fills
// keep it true.
struct TrackedTiles {
  const Surface* surface = nullptr;
  UniformTiles tiles;
};

void Show(Window& window, const Surface& source, LentTarget* lent, int32_t width, int32_t height) {
  const bool inLent = lent && lent->Holds(source);
  if (!inLent && !HasPixels(source)) return;
  width = std::min(width, source.width);
  height = std::min(height, source.height);
  if (width <= 0 || height <= 0) return;
  if (inLent) {
    window.ShowPixels(lent->pixels, lent->pitch, width, height);
    lent->shown = true;
  } else {
    window.ShowPixels(source.pixels.data(), source.width, width, height);
  }
}

// Draws at once, or through a tile renderer that shades the recorded calls
// on its threads when the driver presents (or the device goes).
class SoftwareDevice final : public Device {
 public:
  SoftwareDevice(Surface& target, RasterLevel level, std::shared_ptr<TileRenderer> tiles,
                 std::shared_ptr<LentTarget> lent, std::shared_ptr<TrackedTiles> tracked)
      : target_(target), tiles_(std::move(tiles)), lent_(std::move(lent)), tracked_(std::move(tracked)) {
    state_.level = ResolveRasterLevel(level);
  }
  ~SoftwareDevice() override {
    if (tiles_) tiles_->Flush();
  }
  SoftwareDevice(const SoftwareDevice&) = delete;
  SoftwareDevice& operator=(const SoftwareDevice&) = delete;

  void SetRenderState(RenderState state, uint32_t value) override {
    switch (state) {
      case RenderState::AlphaBlendEnable:
        state_.blendEnable = value != 0;
        break;
      case RenderState::SrcBlend:
        state_.srcBlend = ToBlendFactor(value);
        break;
      case RenderState::DestBlend:
        state_.dstBlend = ToBlendFactor(value);
        break;
      case RenderState::DitherEnable:  // nothing to dither on 32-bit surfaces
        break;
    }
  }

  void SetTextureStageState(uint32_t stage, TextureStageState state, uint32_t value) override {
    stageAlpha_.Set(stage, state, value);
    state_.alphaFromDiffuse = stageAlpha_.FromDiffuse();
  }

  void BeginScene() override {}
  void EndScene() override {}

  // The grey-level neighbourhoods are taken from the texture as it is when
  // bound; callers draw their textures before they first bind them.
  void SetTexture(uint32_t stage, const Surface* texture) override {
    if (stage != 0) return;
    state_.texture = texture;
    state_.textureGreyQuads = nullptr;
    if (texture == nullptr) return;
    if (tiles_) {
      state_.textureGreyQuads = tiles_->GreyQuads(*texture);
    } else {
      state_.textureGreyQuads = CachedGreyQuads(GreyCacheFor(*texture), *texture);
    }
  }

  void DrawPrimitive(PrimitiveType type, uint32_t vertexFormat, const ScreenVertex* vertices,
                     uint32_t vertexCount) override {
    if (vertexFormat != kScreenVertexFormat) return;
    Draw(type, vertices, vertexCount, nullptr, vertexCount);
  }

  void DrawIndexedPrimitive(PrimitiveType type, uint32_t vertexFormat, const ScreenVertex* vertices,
                            uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount) override {
    if (vertexFormat != kScreenVertexFormat || indices == nullptr) return;
    Draw(type, vertices, vertexCount, indices, indexCount);
  }

 private:
  void Draw(PrimitiveType type, const ScreenVertex* vertices, uint32_t vertexCount, const uint16_t* indices,
            uint32_t count) {
    if (lent_ && lent_->Holds(target_)) lent_->Reclaim();
    if (tiles_) {
      tiles_->Draw(Target(), state_, type, vertices, vertexCount, indices, count);
    } else {
      DrawTriangles(Target(), state_, type, vertices, vertexCount, indices, count);
    }
  }

  // The cache of the texture, or the one taken longest ago, for it.
  GreyQuadCache& GreyCacheFor(const Surface& texture) {
    for (TextureGreyQuads& g : grey_) {
      if (g.texture == &texture) return g.cache;
    }
    TextureGreyQuads& g = grey_[greyNext_];
    greyNext_ = (greyNext_ + 1) % grey_.size();
    g.texture = &texture;
    return g.cache;
  }

  RasterTarget Target() {
    RasterTarget t;
    if (lent_ && lent_->Holds(target_)) {
      t = {lent_->pixels, target_.width, target_.height, lent_->pitch};
    } else if (HasPixels(target_)) {
      t = {target_.pixels.data(), target_.width, target_.height, target_.width};
    } else {
      return {};
    }
    if (tracked_ && tracked_->surface == &target_ && tracked_->tiles.Describes(t.width, t.height)) {
      t.uniform = &tracked_->tiles;
    }
    return t;
  }

  Surface& target_;
  std::shared_ptr<TileRenderer> tiles_;  // null: serial
  std::shared_ptr<LentTarget> lent_;     // null: the target's own pixels
  std::shared_ptr<TrackedTiles> tracked_;
  RasterState state_;
  // The grey quads of the last few textures bound, so that textures bound
  // in turn are not rebuilt at each bind (a cache still checks the pixels).
  std::array<TextureGreyQuads, 4> grey_;
  size_t greyNext_ = 0;
  StageAlpha stageAlpha_;
};

class SoftwareDriver final : public Driver {
 public:
  explicit SoftwareDriver(const SoftwareDriverOptions& options) : options_(options) {}

  bool SetCooperativeLevel(Window& window) override {
    if (Fails(FailPoint::SetCooperativeLevel)) return false;
    window_ = &window;
    return true;
  }

  std::unique_ptr<Surface> CreatePrimarySurface() override {
    if (Fails(FailPoint::CreatePrimarySurface)) return nullptr;
    return MakePrimarySurface(options_.screenWidth, options_.screenHeight);
  }

  bool GetSurfaceDesc(const Surface& surface, SurfaceDesc& desc) override {
    if (Fails(FailPoint::GetSurfaceDesc)) return false;
    desc.width = surface.width;
    desc.height = surface.height;
    return true;
  }

  std::unique_ptr<Surface> CreateRenderSurface(int32_t width, int32_t height) override {
    if (Fails(FailPoint::CreateRenderSurface) || !ValidSize(width, height)) return nullptr;
    return MakeMemorySurface(SurfaceKind::Render, TextureRole::None, width, height);
  }

  std::unique_ptr<Surface> CreateTexture(int32_t width, int32_t height, TextureRole role) override {
    if (role == TextureRole::Sprite && Fails(FailPoint::CreateSpriteTexture)) return nullptr;
    if (role == TextureRole::Logo && Fails(FailPoint::CreateLogoTexture)) return nullptr;
    if (!ValidSize(width, height)) return nullptr;
    return MakeMemorySurface(SurfaceKind::Texture, role, width, height);
  }

  bool QueryDirect3D() override { return !Fails(FailPoint::QueryDirect3D); }

  void ReleaseDirect3D() override {}

  std::unique_ptr<Device> CreateDevice(Surface& renderTarget) override {
    if (Fails(FailPoint::CreateDevice)) return nullptr;
    if (!HasPixels(renderTarget) && !(lent_ && lent_->Holds(renderTarget))) return nullptr;
    const int32_t threads = DrawingThreadCount(options_.threads);
    const int32_t bandRows = options_.bandRows > 0 ? options_.bandRows : kBandRows;
    if (threads > 1 && !tiles_) tiles_ = std::make_shared<TileRenderer>(threads, bandRows, options_.threadBudgetUs);
    Lend(renderTarget);
    // Tiles of 16 rows where the bands are a multiple of that, else as tall
    // as the bands, so that each tile belongs to the thread of its band.
    if (!tracked_) tracked_ = std::make_shared<TrackedTiles>();
    if (tiles_) tiles_->Flush();
    tracked_->surface = &renderTarget;
    ResetUniformTiles(tracked_->tiles, renderTarget.width, renderTarget.height,
                      bandRows % kUniformTileRows == 0 ? kUniformTileRows : bandRows);
    return std::make_unique<SoftwareDevice>(renderTarget, options_.rasterLevel, tiles_, lent_, tracked_);
  }

  // Fills, presentation and copies see every draw issued before them.
  void ColorFill(Surface& surface, uint32_t colour) override {
    Finish();
    std::fill(surface.pixels.begin(), surface.pixels.end(), colour & 0x00FFFFFFu);
    if (lent_ && lent_->Holds(surface)) {
      lent_->Reclaim();
      for (int32_t y = 0; y < surface.height; ++y) {
        uint32_t* row = lent_->pixels + static_cast<size_t>(y) * static_cast<size_t>(lent_->pitch);
        std::fill(row, row + surface.width, colour & 0x00FFFFFFu);
      }
    }
    if (tracked_ && tracked_->surface == &surface && tracked_->tiles.Describes(surface.width, surface.height)) {
      SetAllUniform(tracked_->tiles, colour & 0x00FFFFFFu);
    }
  }

  void Blt(Surface& /*primary*/, const ClientRect& dst, const Surface& source) override {
    Finish();
    if (window_ == nullptr) return;
    Show(*window_, source, lent_.get(), dst.right - dst.left, dst.bottom - dst.top);
  }

  void CopyToWindow(Window& window, const Surface& source, int32_t width, int32_t height) override {
    Finish();
    Show(window, source, lent_.get(), width, height);
  }

 private:
  // Moves the render surface's pixels into the buffer the window lends, when
  // it lends one; the surface's own memory is let go.
  void Lend(Surface& renderTarget) {
    if (lent_ && lent_->Holds(renderTarget)) return;
    if (window_ == nullptr || lent_) return;  // one surface lives in the window
    int32_t pitch = 0;
    uint32_t* pixels = window_->LendPixels(renderTarget.width, renderTarget.height, pitch);
    if (pixels == nullptr || pitch < renderTarget.width) return;
    const size_t rowBytes = static_cast<size_t>(renderTarget.width) * 4;
    for (int32_t y = 0; y < renderTarget.height; ++y) {
      std::memcpy(pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch),
                  renderTarget.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(renderTarget.width),
                  rowBytes);
    }
    std::vector<uint32_t>().swap(renderTarget.pixels);
    lent_ = std::make_shared<LentTarget>(
        LentTarget{&renderTarget, renderTarget.width, renderTarget.height, window_, pixels, pitch, false});
  }

  void Finish() {
    if (tiles_) tiles_->Flush();
  }

  bool Fails(FailPoint point) const { return options_.failAt == point; }

  SoftwareDriverOptions options_;
  Window* window_ = nullptr;
  std::shared_ptr<TileRenderer> tiles_;  // made with the first threaded device
  std::shared_ptr<LentTarget> lent_;     // made with the first device the window lends to
  std::shared_ptr<TrackedTiles> tracked_;  // of the target of the newest device
};

class SoftwareDriverFactory final : public DriverFactory {
 public:
  explicit SoftwareDriverFactory(const SoftwareDriverOptions& options) : options_(options) {}
  std::unique_ptr<Driver> CreateDriver() override {
    if (options_.failAt == FailPoint::CreateDriver) return nullptr;
    return std::make_unique<SoftwareDriver>(options_);
  }

 private:
  SoftwareDriverOptions options_;
};

}  // namespace

std::unique_ptr<DriverFactory> CreateSoftwareDriverFactory(const SoftwareDriverOptions& options) {
  return std::make_unique<SoftwareDriverFactory>(options);
}

int32_t DrawingThreadCount(int32_t requested) {
  return requested > 0 ? std::min(requested, kMaxThreads) : AutomaticThreadCount();
}

}  // namespace lv::gfx
