/*
 * Turns the state of a display into text, one record per line. FormatStateDump owns the string,
 * and a single Line that refers to it appends each label and value until End closes the record.
 * Scalars and matrices come first, then the slots in use of the shell table and the spark pool in
 * slot order. The order of the chained calls is the format itself, so moving a call moves a
 * column.
 */
#include "render/state_dump.h"

#include "platform/device/trace_driver.h"

namespace lv {
namespace {

// Holds only a reference, so the string must outlive it. Each number writes its own leading space,
// so labels carry no trailing blank.
struct Line {
  std::string& out;

  Line& operator<<(const char* text) {
    out += text;
    return *this;
  }
  // Taking 64 bits lets an unsigned 32-bit counter above 2147483647 print as a positive number.
  Line& Int(int64_t value) {
    out += ' ';
    out += std::to_string(value);
    return *this;
  }
  Line& Float(float value) {
    out += ' ';
    gfx::AppendFloat(out, value);
    return *this;
  }
  Line& Vec(const Vec3& v) { return Float(v.x).Float(v.y).Float(v.z); }
  Line& Mat(const Matrix& m) {
    for (const auto& row : m.m) {
      for (float f : row) Float(f);
    }
    return *this;
  }
  void End() { out += '\n'; }
};

}  // namespace

std::string FormatStateDump(const Display& display, uint32_t framesComposed) {
  std::string out;
  Line line{out};
  const Camera& camera = display.camera;
  line << "state 1";
  line.End();
  (line << "frames").Int(framesComposed).End();
  (line << "ticks").Int(display.SimulationTicks).End();
  (line << "rng").Int(display.random.state).End();
  (line << "launchCountdown").Int(display.shellTable.launchCountdown).End();
  (line << "sparkCursor").Int(display.sparkPool.sparkCursor).End();
  (line << "camera")
      .Float(camera.CameraAngle)
      .Int(camera.CameraDistance)
      .Int(camera.CameraDistanceTarget)
      .Int(camera.CameraHeight)
      .Int(camera.CameraHeightTarget)
      .Int(camera.CameraWanderCountdown)
      .End();
  (line << "view").Mat(camera.ViewMatrix).End();
  (line << "projection").Mat(camera.ProjectionMatrix).End();
  for (int32_t slot = 0; slot < ShellTableSize; ++slot) {
    const Shell& s = display.shellTable.shells[static_cast<size_t>(slot)];
    // A negative pattern marks a free slot. The slot number is printed with the record, so gaps in
    // the table stay visible.
    if (s.pattern < 0) continue;
    (line << "shell").Int(slot).Int(s.pattern).Vec(s.pos);
    line.Float(s.colour.red).Float(s.colour.green).Float(s.colour.blue);
    line.Vec(s.vel).Int(s.fuse).Int(s.brightness).End();
  }
  for (int32_t slot = 0; slot < SparkPoolSize; ++slot) {
    const Spark& s = display.sparkPool.sparks[static_cast<size_t>(slot)];
    // For sparks the kind plays the same part: negative means free.
    if (s.kind < 0) continue;
    (line << "spark").Int(slot).Int(s.kind).Int(s.size).Int(s.red).Int(s.green).Int(s.blue);
    line.Vec(s.pos).Vec(s.vel).Int(s.brightness).Int(s.life);
    line.Int(s.thrust[0]).Int(s.thrust[1]).Int(s.thrust[2]).End();
  }
  return out;
}

}  // namespace lv
