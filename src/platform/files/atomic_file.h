// Files replaced whole: the new contents go into a temporary file beside the
// old one, which is flushed and renamed over it, so a reader sees either the
// old file or the new one, and a failed or interrupted write leaves the old
// file as it was.
#pragma once

#include <string>
#include <string_view>

namespace lv {

// Whether path could be replaced now: it is no directory and a file can be
// made beside it (tried with a temporary file that is removed again).
// On false, error says why, without the path.
bool CanReplaceFile(const std::string& path, std::string* error);

// Writes text to path atomically, with the modes a new file gets (0666
// less the umask). On false, error says why, without the path, and path is
// untouched.
bool ReplaceFile(const std::string& path, std::string_view text, std::string* error);

}  // namespace lv
