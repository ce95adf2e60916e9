/*
 * Turns the text of a window id into a number, digit by digit, and writes the result only on
 * success.
 */
#include "platform/saver/display_request.h"

namespace lv {

bool ParseWindowId(const std::string& text, uint64_t& id) {
  constexpr uint64_t kMax = 0xFFFFFFFFu;
  // A bare "0x" is too short to count as hex and then fails as decimal at the 'x'.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const size_t first = hex ? 2 : 0;
  if (text.size() <= first) return false;
  uint64_t v = 0;
  for (size_t i = first; i < text.size(); ++i) {
    const char c = text[i];
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return false;
    v = v * (hex ? 16u : 10u) + static_cast<uint64_t>(digit);
    // Checked after each digit, so the 64-bit v can't wrap however long the text is.
    if (v > kMax) return false;
  }
  id = v;
  return true;
}

}  // namespace lv
