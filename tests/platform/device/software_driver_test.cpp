/*
 * Exercises the software driver and its device through their interfaces, from creating the objects
 * to presenting a picture in a window. Windows made for the tests stand at the end of that path
 * and keep what they are shown, either as pointers and sizes or as copied pixels. The threaded
 * tests rely on draws being shaded later and check that each read, fill or release of the device
 * still respects the order of the calls. The last test counts heap allocations through a global
 * flag and counter, fed by the operator new replaced at the end for the whole program.
 */
#include "platform/device/software_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "platform/device/test_surface.h"

namespace lv::gfx {
namespace {

// Keeps the pointer and measurements of each presentation but not the pixels, so a test can tell
// which memory was shown. The pointers are of use only while the surface behind them lives.
class RecordingWindow : public Window {
 public:
  struct Shown {
    const uint32_t* pixels;
    int32_t pitch, width, height;
  };
  ClientRect client{0, 0, 640, 480};
  std::vector<Shown> shown;

  ClientRect GetClientRect() const override { return client; }
  void ShowPixels(const uint32_t* pixels, int32_t pitch, int32_t width, int32_t height) override {
    shown.push_back({pixels, pitch, width, height});
  }
};

// Runs the whole creation sequence; returns which steps succeeded.
struct Creation {
  // Each flag stays false unless its step was reached and succeeded.
  bool driver = false, cooperative = false, primary = false, desc = false, render = false, sprite = false, logo = false,
       direct3D = false, device = false;
  SurfaceDesc size;
};

// Carries on after a failed step, so that the result shows whether a fail point also disturbs the
// steps after it.
Creation CreateAll(FailPoint failAt) {
  Creation c;
  SoftwareDriverOptions options;
  options.screenWidth = 320;
  options.screenHeight = 200;
  options.failAt = failAt;
  auto factory = CreateSoftwareDriverFactory(options);
  auto driver = factory->CreateDriver();
  // The one failure that ends the sequence, because every later call goes through the driver.
  if (!(c.driver = driver != nullptr)) return c;
  RecordingWindow window;
  c.cooperative = driver->SetCooperativeLevel(window);
  auto primary = driver->CreatePrimarySurface();
  c.primary = primary != nullptr;
  Surface stand;
  // Without a primary surface an empty one is passed instead. The call is then still made, and its
  // result depends on its own fail point alone.
  c.desc = driver->GetSurfaceDesc(primary ? *primary : stand, c.size);
  auto render = driver->CreateRenderSurface(320, 200);
  c.render = render != nullptr;
  c.sprite = driver->CreateTexture(64, 64, TextureRole::Sprite) != nullptr;
  c.logo = driver->CreateTexture(256, 256, TextureRole::Logo) != nullptr;
  c.direct3D = driver->QueryDirect3D();
  // A device needs a render surface, so a failure to create that surface also leaves this flag
  // false.
  if (render) c.device = driver->CreateDevice(*render) != nullptr;
  return c;
}

TEST(SoftwareDriver, FailPointFailsExactlyItsCall) {
  const FailPoint points[] = {FailPoint::None,
                              FailPoint::SetCooperativeLevel,
                              FailPoint::CreatePrimarySurface,
                              FailPoint::GetSurfaceDesc,
                              FailPoint::CreateRenderSurface,
                              FailPoint::CreateSpriteTexture,
                              FailPoint::CreateLogoTexture,
                              FailPoint::QueryDirect3D,
                              FailPoint::CreateDevice};
  for (FailPoint p : points) {
    // Each fail point gets a new factory and driver, so nothing carries over from the pass before.
    const Creation c = CreateAll(p);
    EXPECT_TRUE(c.driver);
    EXPECT_EQ(c.cooperative, p != FailPoint::SetCooperativeLevel);
    EXPECT_EQ(c.primary, p != FailPoint::CreatePrimarySurface);
    EXPECT_EQ(c.desc, p != FailPoint::GetSurfaceDesc);
    EXPECT_EQ(c.render, p != FailPoint::CreateRenderSurface);
    EXPECT_EQ(c.sprite, p != FailPoint::CreateSpriteTexture);
    EXPECT_EQ(c.logo, p != FailPoint::CreateLogoTexture);
    EXPECT_EQ(c.direct3D, p != FailPoint::QueryDirect3D);
    // The only flag with two causes: CreateAll does not try to create a device without a render
    // surface.
    EXPECT_EQ(c.device, p != FailPoint::CreateDevice && p != FailPoint::CreateRenderSurface);
    if (p == FailPoint::None) {
      EXPECT_EQ(c.size.width, 320);
      EXPECT_EQ(c.size.height, 200);
    }
  }
  SoftwareDriverOptions options;
  // Tested apart from the others because CreateAll returns at once when there is no driver,
  // leaving the other flags false.
  options.failAt = FailPoint::CreateDriver;
  EXPECT_EQ(CreateSoftwareDriverFactory(options)->CreateDriver(), nullptr);
}

TEST(SoftwareDriver, SurfacesHaveTheirSizeAndZeroedPixels) {
  // The factory pointer is a temporary that is gone after this statement, while the driver goes on
  // being used.
  auto driver = CreateSoftwareDriverFactory({})->CreateDriver();
  auto render = driver->CreateRenderSurface(30, 20);
  ASSERT_NE(render, nullptr);
  EXPECT_EQ(render->kind, SurfaceKind::Render);
  // 30 * 20 = 600 entries, so the rows follow one another without padding.
  EXPECT_EQ(render->pixels, std::vector<uint32_t>(600, 0u));
  auto texture = driver->CreateTexture(64, 64, TextureRole::Sprite);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->role, TextureRole::Sprite);
  EXPECT_EQ(texture->pixels.size(), 4096u);
  // A width of zero and a negative width both give a null result instead of an empty surface.
  EXPECT_EQ(driver->CreateRenderSurface(0, 20), nullptr);
  EXPECT_EQ(driver->CreateTexture(-1, 64, TextureRole::None), nullptr);
  driver->ColorFill(*render, 0x00123456u);
  EXPECT_EQ(render->pixels, std::vector<uint32_t>(600, 0x00123456u));
}

TEST(SoftwareDriver, PresentationShowsTheRequestedRegionClippedToTheSource) {
  auto driver = CreateSoftwareDriverFactory({})->CreateDriver();
  RecordingWindow screen, preview;
  ASSERT_TRUE(driver->SetCooperativeLevel(screen));
  auto primary = driver->CreatePrimarySurface();
  auto render = driver->CreateRenderSurface(100, 80);

  driver->Blt(*primary, ClientRect{0, 0, 60, 40}, *render);
  // Larger than the 100 by 80 source in both directions, so the presentation is cut down to the
  // whole surface.
  driver->Blt(*primary, ClientRect{10, 5, 300, 300}, *render);
  driver->CopyToWindow(preview, *render, 30, 20);
  driver->CopyToWindow(preview, *render, 500, 20);

  // Blt to the primary surface ends up in the window given to SetCooperativeLevel, whereas
  // CopyToWindow goes to the window it is handed. Two entries in each recorder show that neither
  // path leaks into the other.
  ASSERT_EQ(screen.shown.size(), 2u);
  // The window receives the surface's own memory, not a copy of it.
  EXPECT_EQ(screen.shown[0].pixels, render->pixels.data());
  // The pitch is counted in pixels and belongs to the source: it stays 100 although only 60
  // columns are shown. A window must step by it from row to row, not by the width.
  EXPECT_EQ(screen.shown[0].pitch, 100);
  EXPECT_EQ(screen.shown[0].width, 60);
  EXPECT_EQ(screen.shown[0].height, 40);
  EXPECT_EQ(screen.shown[1].width, 100);
  EXPECT_EQ(screen.shown[1].height, 80);
  ASSERT_EQ(preview.shown.size(), 2u);
  EXPECT_EQ(preview.shown[0].pixels, render->pixels.data());
  EXPECT_EQ(preview.shown[0].width, 30);
  EXPECT_EQ(preview.shown[0].height, 20);
  EXPECT_EQ(preview.shown[1].width, 100);
  EXPECT_EQ(preview.shown[1].pitch, 100);
}

// The blend modes as the display sets them, through the device interface.
TEST(SoftwareDevice, BlendModesAndTextureStageFollowTheirStates) {
  auto driver = CreateSoftwareDriverFactory({})->CreateDriver();
  auto render = driver->CreateRenderSurface(4, 4);
  auto texture = driver->CreateTexture(2, 2, TextureRole::Sprite);
  // Four equal texels make the result independent of filtering. Their alpha byte is 0, yet the sum
  // expected below includes the full 64, so the texture's alpha counts as opaque in the
  // modulation.
  texture->pixels.assign(4, 0x00808080u);
  auto device = driver->CreateDevice(*render);
  ASSERT_NE(device, nullptr);

  auto quad = [](uint32_t diffuse) {
    std::vector<ScreenVertex> v(4);
    const float xy[4][2] = {{0, 0}, {4, 0}, {0, 4}, {4, 4}};
    for (int i = 0; i < 4; ++i) {
      v[i].x = xy[i][0];
      v[i].y = xy[i][1];
      v[i].rhw = 1;
      v[i].diffuse = diffuse;
      v[i].u = xy[i][0] / 4;
      v[i].v = xy[i][1] / 4;
    }
    return v;
  };
  // Sets all the states a blended draw depends on. Alpha is the product of the texture's and the
  // vertex's, and only the destination factor changes between the two modes.
  auto setBlend = [&](BlendFactor dst) {
    device->SetRenderState(RenderState::AlphaBlendEnable, 1);
    device->SetRenderState(RenderState::SrcBlend, static_cast<uint32_t>(BlendFactor::SrcAlpha));
    device->SetRenderState(RenderState::DestBlend, static_cast<uint32_t>(dst));
    device->SetTextureStageState(0, TextureStageState::AlphaOp, kTopModulate);
    device->SetTextureStageState(0, TextureStageState::AlphaArg1, kTaTexture);
    device->SetTextureStageState(0, TextureStageState::AlphaArg2, kTaDiffuse);
  };
  const uint16_t indices[] = {0, 1, 2, 2, 1, 3};

  driver->ColorFill(*render, 0x00646464u);
  device->BeginScene();
  setBlend(BlendFactor::One);
  device->SetTexture(0, texture.get());
  auto v = quad(0x80FFFFFFu);  // 128 * 128 / 255 = 64 added to 100
  device->DrawIndexedPrimitive(PrimitiveType::TriangleList, kScreenVertexFormat, v.data(), 4, indices, 6);
  device->EndScene();
  // Entry 5 is pixel (1,1) of the 4 by 4 surface, away from its edges. 100 + 64 = 164 is 0xA4.
  EXPECT_EQ(render->pixels[5], 0x00A4A4A4u);

  device->BeginScene();
  setBlend(BlendFactor::InvSrcAlpha);
  device->SetTexture(0, nullptr);
  v = quad(0x3F000000u);  // black at 63 keeps 192/255
  device->DrawPrimitive(PrimitiveType::TriangleStrip, kScreenVertexFormat, v.data(), 4);
  device->EndScene();
  // 164 * 192 / 255 = 123.5, just under the half, so it rounds down to 123, which is 0x7B.
  EXPECT_EQ(render->pixels[5], 0x007B7B7Bu);

  // A stage whose alpha is the texture's alone draws opaque.
  device->SetTextureStageState(0, TextureStageState::AlphaOp, 2 /* select arg 1 */);
  // The vertex alpha is only 1. If it still counted, the pixel would stay close to 123 instead of
  // turning white.
  v = quad(0x01FFFFFFu);
  // Issued outside BeginScene and EndScene and with no texture bound, and it is still expected to
  // reach the surface.
  device->DrawPrimitive(PrimitiveType::TriangleStrip, kScreenVertexFormat, v.data(), 4);
  EXPECT_EQ(render->pixels[5], 0x00FFFFFFu);

  // Another vertex format draws nothing.
  v = quad(0xFF000000u);
  device->DrawPrimitive(PrimitiveType::TriangleStrip, 0x44, v.data(), 4);
  EXPECT_EQ(render->pixels[5], 0x00FFFFFFu);
}


// With worker threads the device shades its calls later; whatever reads or
// overwrites the render surface must see every draw issued before it.
TEST(SoftwareDevice, ThreadedDrawsAreShadedBeforeEveryReadOrFill) {
  SoftwareDriverOptions options;
  options.threads = 3;
  auto driver = CreateSoftwareDriverFactory(options)->CreateDriver();
  test::CopyingWindow screen, preview;
  ASSERT_TRUE(driver->SetCooperativeLevel(screen));
  auto primary = driver->CreatePrimarySurface();
  auto render = driver->CreateRenderSurface(16, 64);
  auto device = driver->CreateDevice(*render);
  ASSERT_NE(device, nullptr);
  // A rectangle over rows [0, 48), wider than a band, opaque.
  auto draw = [&](uint32_t colour) {
    ScreenVertex v[4];
    // Rows 48 to 63 are left alone, so each comparison also covers pixels that must keep their
    // earlier value.
    const float xy[4][2] = {{0, 0}, {16, 0}, {0, 48}, {16, 48}};
    for (int i = 0; i < 4; ++i) {
      v[i].x = xy[i][0];
      v[i].y = xy[i][1];
      v[i].rhw = 1;
      v[i].diffuse = colour;
    }
    device->BeginScene();
    device->DrawPrimitive(PrimitiveType::TriangleStrip, kScreenVertexFormat, v, 4);
    device->EndScene();
  };
  const std::vector<uint32_t> drawn = [] {
    std::vector<uint32_t> p(16 * 64, 0u);
    // The first 16 * 48 entries are rows 0 to 47, as the surface's pitch equals its width. The
    // expected colour has 0 in its top byte, although the vertices carry 0xFF there.
    std::fill(p.begin(), p.begin() + 16 * 48, 0x00112233u);
    return p;
  }();

  draw(0xFF112233u);
  // The first kind of read: the draw has to be finished before the window is shown the pixels.
  driver->Blt(*primary, ClientRect{0, 0, 16, 64}, *render);
  EXPECT_EQ(screen.shown, drawn);

  draw(0xFF445566u);
  // The fill overwrites a draw that may still be waiting. Were that draw shaded afterwards, rows 0
  // to 47 would come out as 0x00445566.
  driver->ColorFill(*render, 0x00778899u);
  driver->CopyToWindow(preview, *render, 16, 64);
  EXPECT_EQ(preview.shown, std::vector<uint32_t>(16 * 64, 0x00778899u));

  driver->ColorFill(*render, 0);
  draw(0xFF112233u);
  // The pixels are read directly on the next line, with no driver call in between that could
  // finish the work, so releasing the device has to do it.
  device.reset();  // a device that goes shades what it was given
  EXPECT_EQ(render->pixels, drawn);
}

// A window that lends a buffer of its own (rows wider than the picture) and
// notes any write into it while it may still be reading what it showed.
class LendingWindow final : public test::CopyingWindow {
 public:
  uint32_t* LendPixels(int32_t width, int32_t height, int32_t& pitch) override {
    // Refuses a picture larger than the buffer; null tells the caller that nothing is lent.
    if (width > kWidth || height > kHeight) return nullptr;
    // From a presentation of the buffer until the next lend, the window counts as reading it. Any
    // difference from the copy taken at the presentation means that somebody wrote in that time. A
    // write that leaves the same values goes unnoticed.
    if (reading && buffer != atShow) ++writesWhileReading;
    // Lending the buffer again ends the reading, and the caller may write from here on.
    reading = false;
    ++lends;
    pitch = kPitch;
    return buffer.data();
  }
  void ShowPixels(const uint32_t* pixels, int32_t pitch, int32_t width, int32_t height) override {
    test::CopyingWindow::ShowPixels(pixels, pitch, width, height);
    if (reading && buffer != atShow) ++writesWhileReading;  // never taken back
    // Pixels from other memory are copied by the base class but do not count as a lent
    // presentation, and the reading state stays as it was.
    if (pixels != buffer.data()) return;
    ++lentShows;
    reading = true;
    // Taken after the check above, so a write found there is counted against the earlier copy
    // before that is replaced.
    atShow = buffer;
  }
  // Each row has 21 - 16 = 5 spare pixels, so code that takes the width for the pitch yields a
  // slanted picture and fails the comparison.
  static constexpr int32_t kWidth = 16, kHeight = 64, kPitch = 21;
  // Starts with a value other than the fill colours, so a pixel the driver never writes differs
  // from the plain run.
  std::vector<uint32_t> buffer = std::vector<uint32_t>(kPitch * kHeight, 0xDEADBEEFu);
  std::vector<uint32_t> atShow;
  bool reading = false;
  int lends = 0, lentShows = 0, writesWhileReading = 0;
};

// Frames composed in a window's lent buffer are the frames composed in the
// render surface: fills, draws over the previous picture, presentation into
// that window and into another, at every thread count; the buffer is never
// written while the window may be reading it.
TEST(SoftwareDevice, FramesComposedInALentBufferAreTheSame) {
  for (const int32_t threads : {1, 3}) {
    SCOPED_TRACE(threads);
    // Plays one fixed sequence into whatever window it gets and returns five pictures, four from
    // the screen and one from the preview. Two runs can differ only through the window and how the
    // driver treats it.
    auto run = [threads](test::CopyingWindow& screen) {
      SoftwareDriverOptions options;
      options.threads = threads;
      auto driver = CreateSoftwareDriverFactory(options)->CreateDriver();
      test::CopyingWindow preview;
      // EXPECT rather than ASSERT, because a failing ASSERT returns without a value and would not
      // compile in a lambda that returns the frames.
      EXPECT_TRUE(driver->SetCooperativeLevel(screen));
      auto primary = driver->CreatePrimarySurface();
      auto render = driver->CreateRenderSurface(16, 64);
      driver->ColorFill(*render, 0x00010203u);
      auto device = driver->CreateDevice(*render);
      EXPECT_NE(device, nullptr);
      std::vector<std::vector<uint32_t>> frames;
      auto draw = [&](uint32_t colour, float top) {
        ScreenVertex v[4];
        // One column is left free on each side and the rows move with top, so earlier fills and
        // draws stay visible around the new rectangle and must be preserved.
        const float xy[4][2] = {{1, top}, {15, top}, {1, top + 40}, {15, top + 40}};
        for (int i = 0; i < 4; ++i) {
          v[i].x = xy[i][0];
          v[i].y = xy[i][1];
          v[i].rhw = 1;
          v[i].diffuse = colour;
        }
        device->BeginScene();
        device->SetRenderState(RenderState::AlphaBlendEnable, 1);
        device->SetRenderState(RenderState::SrcBlend, static_cast<uint32_t>(BlendFactor::SrcAlpha));
        device->SetRenderState(RenderState::DestBlend, static_cast<uint32_t>(BlendFactor::InvSrcAlpha));
        device->DrawPrimitive(PrimitiveType::TriangleStrip, kScreenVertexFormat, v, 4);
        device->EndScene();
      };
      auto show = [&] {
        driver->Blt(*primary, ClientRect{0, 0, 16, 64}, *render);
        // Copies the picture, as the next presentation overwrites screen.shown.
        frames.push_back(screen.shown);
      };
      draw(0xFF112233u, 0);
      show();
      // Alpha blending reads what is already there. The picture last shown therefore has to be
      // present wherever the new frame is composed, even though the window may still be reading
      // the buffer it was shown from.
      draw(0x80FFEEDDu, 20);  // blends over the picture shown
      show();
      draw(0x40A0B0C0u, 10);
      // Taken in the middle of a frame and only 50 of the 64 rows high. It has to contain the draw
      // just issued, although the screen has not been shown it yet.
      driver->CopyToWindow(preview, *render, 16, 50);
      frames.push_back(preview.shown);
      show();
      driver->ColorFill(*render, 0x00778899u);
      draw(0xC0445566u, 5);
      device.reset();  // shades what it was given
      // Presents after the device is gone, so the composed picture must outlive it.
      show();
      return frames;
    };
    // Serves as the reference: it takes no part in lending as LendingWindow does, and keeps a copy
    // of each picture.
    test::CopyingWindow plain;
    LendingWindow lending;
    const auto expected = run(plain);
    EXPECT_EQ(run(lending), expected);
    // One for each call of show(), which proves that the lent buffer was really used; equal frames
    // alone would not. The preview goes to another window and is not counted.
    EXPECT_EQ(lending.lentShows, 4);
    EXPECT_EQ(lending.writesWhileReading, 0);
  }
}

// Counts the allocations made while armed, on any thread.
std::atomic<bool> countAllocations{false};
// Atomic because the worker threads may allocate at the same time as the test's own thread.
std::atomic<int> allocations{0};

// Once a frame of a given size has been drawn, drawing and presenting it
// again allocates nothing: recording, set-up, bins and the workers keep
// what they have.
TEST(SoftwareDevice, ThreadedFramesAllocateNothingOnceTheLargestHasBeenSeen) {
  SoftwareDriverOptions options;
  options.threads = 4;
  auto driver = CreateSoftwareDriverFactory(options)->CreateDriver();
  test::CopyingWindow preview;
  auto render = driver->CreateRenderSurface(200, 150);
  auto texture = driver->CreateTexture(8, 8, TextureRole::Sprite);
  texture->pixels.assign(64, 0x00404040u);
  auto device = driver->CreateDevice(*render);
  ASSERT_NE(device, nullptr);
  std::vector<ScreenVertex> v(4 * 300);
  std::vector<uint16_t> indices;
  for (uint16_t q = 0; q < 300; ++q) {
    // Two triangles for each quad of four vertices; quad 1 gives 4, 5, 6, 6, 5, 7. The highest
    // index is 4 * 299 + 3 = 1199, which fits into 16 bits.
    for (const uint16_t k : {0, 1, 2, 2, 1, 3}) indices.push_back(static_cast<uint16_t>(4 * q + k));
    // Scatters the quads so that many overlap. With a side of 12 some reach 201 across or 151
    // down, one pixel past the surface.
    const float x = static_cast<float>((q * 37) % 190), y = static_cast<float>((q * 53) % 140);
    const float xy[4][2] = {{x, y}, {x + 12, y}, {x, y + 12}, {x + 12, y + 12}};
    for (int i = 0; i < 4; ++i) {
      ScreenVertex& c = v[4 * q + i];
      c.x = xy[i][0];
      c.y = xy[i][1];
      c.rhw = 1;
      c.diffuse = 0x80FFFFFFu;
      // The low bit of i is the column and the next bit the row, matching the corner order above.
      c.u = static_cast<float>(i & 1);
      c.v = static_cast<float>(i >> 1);
    }
  }
  auto frame = [&] {
    device->BeginScene();
    device->SetRenderState(RenderState::AlphaBlendEnable, 1);
    device->SetRenderState(RenderState::SrcBlend, static_cast<uint32_t>(BlendFactor::SrcAlpha));
    device->SetRenderState(RenderState::DestBlend, static_cast<uint32_t>(BlendFactor::One));
    device->SetTexture(0, texture.get());
    device->DrawIndexedPrimitive(PrimitiveType::TriangleList, kScreenVertexFormat, v.data(),
                                 static_cast<uint32_t>(v.size()), indices.data(), static_cast<uint32_t>(indices.size()));
    device->SetTexture(0, nullptr);
    // Draws the first quad once more without a texture, so that each frame contains both draw
    // calls and a change of texture between them.
    device->DrawPrimitive(PrimitiveType::TriangleStrip, kScreenVertexFormat, v.data(), 4);
    device->EndScene();
  };
  frame();
  // Besides supplying the picture for comparison, this makes the first frame go through shading
  // and presentation before anything is counted.
  driver->CopyToWindow(preview, *render, 200, 150);
  const std::vector<uint32_t> first = preview.shown;
  // The draws are additive, so without clearing the second frame would pile up on the first and
  // the pictures would differ.
  driver->ColorFill(*render, 0);
  // Gives the window's own vector its room beforehand, so that its copy does not appear in the
  // count.
  preview.shown.reserve(first.size());
  allocations = 0;
  countAllocations = true;
  frame();
  // Belongs inside the counted stretch: worker threads may shade the draws only when the pixels
  // are asked for, and their allocations must be caught too.
  driver->CopyToWindow(preview, *render, 200, 150);
  // Disarmed before the checks, because the test framework may allocate while reporting.
  countAllocations = false;
  EXPECT_EQ(allocations.load(), 0);
  // Shows that the second frame was really drawn; a frame that did nothing would also allocate
  // nothing.
  EXPECT_EQ(preview.shown, first);
}

}  // namespace
}  // namespace lv::gfx

// Replaced as a pair on malloc and free, so that the sanitizers see one
// allocator; GCC cannot tell that the two belong together.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  if (lv::gfx::countAllocations.load(std::memory_order_relaxed)) lv::gfx::allocations.fetch_add(1);
  // malloc may return null for size 0, but operator new must return a usable pointer, so at least
  // one byte is requested.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  // Callers of this form do not test for null, so failure has to be reported by an exception.
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
// Compilers may call this form when they know the object's size. It has to release through free as
// well, which needs no size.
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
