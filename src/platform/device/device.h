// The rendering device: a DirectDraw/Direct3D-style interface whose creation
// calls can fail, with render and texture-stage states, scenes, textures and
// the drawing of pre-transformed vertices into an off-screen surface that is
// then presented to a window. Back-ends: software (the default rasteriser)
// and trace (records every call, optionally forwarding to another driver).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gdi/pixel_image.h"
#include "platform/window.h"

namespace lv::gfx {

// Pre-transformed, pre-lit vertex (x, y in pixels from the top-left, y down).
struct ScreenVertex {
  float x = 0, y = 0, z = 0, rhw = 0;
  uint32_t diffuse = 0;   // ARGB
  uint32_t specular = 0;  // never used
  float u = 0, v = 0;
};
static_assert(sizeof(ScreenVertex) == 32);

constexpr uint32_t kScreenVertexFormat = 452;  // XYZRHW | DIFFUSE | SPECULAR | TEX1

enum class SurfaceKind { Primary, Render, Texture };
// What a texture is for; the trace back-end names textures by it.
enum class TextureRole { None, Sprite, Logo };

// A 2D surface in memory: 32-bit XRGB pixels (0x00RRGGBB), pitch == width.
struct Surface {
  SurfaceKind kind = SurfaceKind::Texture;
  TextureRole role = TextureRole::None;
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;

  gdi::PixelImage Image() { return {pixels.data(), width, height, width}; }
};

struct SurfaceDesc {
  int32_t width = 0;
  int32_t height = 0;
};

enum class RenderState : uint32_t { DitherEnable = 26, AlphaBlendEnable = 27, SrcBlend = 19, DestBlend = 20 };
// The one set of blend factors, from the device's render states down to the
// pixel pipelines; the values are those the render states take.
enum class BlendFactor : uint32_t { Zero = 1, One = 2, SrcAlpha = 5, InvSrcAlpha = 6 };
enum class TextureStageState : uint32_t { AlphaOp = 4, AlphaArg1 = 5, AlphaArg2 = 6, MagFilter = 16, MinFilter = 17 };
constexpr uint32_t kTopModulate = 4;
constexpr uint32_t kTaDiffuse = 0;
constexpr uint32_t kTaTexture = 2;
constexpr uint32_t kFilterLinear = 2;

enum class PrimitiveType { TriangleStrip, TriangleList };

// The 3D device drawing into one render surface.
class Device {
 public:
  virtual ~Device() = default;
  virtual void SetRenderState(RenderState state, uint32_t value) = 0;
  virtual void SetTextureStageState(uint32_t stage, TextureStageState state, uint32_t value) = 0;
  virtual void BeginScene() = 0;
  virtual void EndScene() = 0;
  // Null binds no texture: vertex colour alone.
  virtual void SetTexture(uint32_t stage, const Surface* texture) = 0;
  // TriangleStrip of vertexCount vertices.
  virtual void DrawPrimitive(PrimitiveType type, uint32_t vertexFormat, const ScreenVertex* vertices,
                             uint32_t vertexCount) = 0;
  // TriangleList: indexCount indices into vertices, three per triangle.
  virtual void DrawIndexedPrimitive(PrimitiveType type, uint32_t vertexFormat, const ScreenVertex* vertices,
                                    uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount) = 0;
};

// The display driver object (DirectDraw with its Direct3D interface). Every
// creation call can fail, returning null or false.
class Driver {
 public:
  virtual ~Driver() = default;
  virtual bool SetCooperativeLevel(Window& window) = 0;
  virtual std::unique_ptr<Surface> CreatePrimarySurface() = 0;
  virtual bool GetSurfaceDesc(const Surface& surface, SurfaceDesc& desc) = 0;
  virtual std::unique_ptr<Surface> CreateRenderSurface(int32_t width, int32_t height) = 0;
  virtual std::unique_ptr<Surface> CreateTexture(int32_t width, int32_t height, TextureRole role) = 0;
  // Obtains the Direct3D interface; false when there is none.
  virtual bool QueryDirect3D() = 0;
  virtual void ReleaseDirect3D() = 0;
  virtual std::unique_ptr<Device> CreateDevice(Surface& renderTarget) = 0;

  // Colour fill of the whole surface.
  virtual void ColorFill(Surface& surface, uint32_t colour) = 0;
  // Presentation through the primary surface: shows the dst-sized region at
  // (0, 0) of source in the window given to SetCooperativeLevel, unscaled.
  virtual void Blt(Surface& primary, const ClientRect& dst, const Surface& source) = 0;
  // Presentation through device contexts: copies width x height pixels at
  // (0, 0) of source to (0, 0) of the window.
  virtual void CopyToWindow(Window& window, const Surface& source, int32_t width, int32_t height) = 0;
};

// Creates a driver for the default display (DirectDrawCreateEx); null when
// the platform refuses.
class DriverFactory {
 public:
  virtual ~DriverFactory() = default;
  virtual std::unique_ptr<Driver> CreateDriver() = 0;
};

}  // namespace lv::gfx
