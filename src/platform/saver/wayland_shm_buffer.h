// Shared-memory pixel buffers for a Wayland surface: XRGB pixels in an
// anonymous file that the compositor maps too, with a flag that says whether
// the compositor still holds the buffer.
#pragma once

#include <wayland-client.h>

#include <cstddef>
#include <cstdint>

namespace lv {

struct ShmBuffer {
  wl_buffer* buffer = nullptr;
  uint32_t* pixels = nullptr;
  size_t bytes = 0;
  int32_t width = 0, height = 0;
  bool busy = false;  // attached and not yet released by the compositor
};

// Makes b a buffer of width x height (letting go of what it held first);
// false when the memory or the buffer cannot be had. b must stay where it
// is while the buffer lives: the compositor's release is noted in it.
bool MakeBuffer(wl_shm* shm, int32_t width, int32_t height, ShmBuffer& b);
void FreeBuffer(ShmBuffer& b);

}  // namespace lv
