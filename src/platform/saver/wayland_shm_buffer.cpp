/*
 * Creates and frees pixel memory that the compositor maps too, and clears a buffer's busy flag on
 * the compositor's release; whoever commits the buffer sets the flag.
 */
#include "platform/saver/wayland_shm_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

namespace lv {
namespace {

void BufferReleased(void* data, wl_buffer*) { static_cast<ShmBuffer*>(data)->busy = false; }
const wl_buffer_listener kBufferListener = {.release = BufferReleased};

}  // namespace

void FreeBuffer(ShmBuffer& b) {
  if (b.buffer) wl_buffer_destroy(b.buffer);
  if (b.pixels) munmap(b.pixels, b.bytes);
  b = ShmBuffer{};
}

// An XRGB buffer of width x height in memory of its own, shared with the
// compositor through an anonymous file.
bool MakeBuffer(wl_shm* shm, int32_t width, int32_t height, ShmBuffer& b) {
  FreeBuffer(b);
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  // Pool sizes are int32 in the protocol, so anything larger is refused; 3840 x 2160 needs
  // 33177600 bytes and passes.
  if (width <= 0 || height <= 0 || bytes > 0x7FFFFFFFu) return false;
  const int fd = memfd_create("lumivanta-frame", MFD_CLOEXEC);
  if (fd < 0) return false;
  if (ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
    close(fd);
    return false;
  }
  void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (memory == MAP_FAILED) {
    close(fd);
    return false;
  }
  wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<int32_t>(bytes));
  b.buffer = wl_shm_pool_create_buffer(pool, 0, width, height, width * 4, WL_SHM_FORMAT_XRGB8888);
  wl_shm_pool_destroy(pool);
  // The mapping and the compositor's own copy of the descriptor keep the memory alive, as the
  // buffer outlives its pool.
  close(fd);
  // Filled in before the buffer is checked, so that FreeBuffer also unmaps the memory on failure.
  b.pixels = static_cast<uint32_t*>(memory);
  b.bytes = bytes;
  b.width = width;
  b.height = height;
  b.busy = false;
  if (!b.buffer) {
    FreeBuffer(b);
    return false;
  }
  wl_buffer_add_listener(b.buffer, &kBufferListener, &b);
  return true;
}

}  // namespace lv
