// Files replaced whole: the new contents go into a file of our own in the
// folder of the final name, which is renamed over that name once complete,
// so a reader sees either the old file or the new one, and a failed or
// interrupted write leaves the old file as it was. The rename replaces the
// entry itself: a symbolic link there is replaced, never written through,
// and a file put there in the meantime is replaced, never written into.
//
// The new file is unnamed (O_TMPFILE) where the file system has them, and is
// given a name only for the rename, so a writer killed while filling it
// leaves nothing behind; elsewhere it is ".NAME.PID.N.tmp", made with
// O_EXCL. Such names of writers that are gone are removed before the name
// is replaced again.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

namespace lv {

// A new file on its way to its final name: made by BeginReplacement, then
// put in place by CommitReplacement or removed by AbandonReplacement.
struct PendingFile {
  int dir = -1;           // the folder of the final name
  int fd = -1;            // the new file, open for writing
  std::string folder;     // that folder's path
  std::string name;       // the final name in it
  std::string temporary;  // the new file's name in the folder; empty while it has none
};

enum class StaleTemporaries {
  Clear,  // remove those of the final name first
  Leave,  // the caller cleared them, for many names at once
};

// Whether path could be replaced now: its folder exists and takes a new
// file (tried with one that is removed again), its name holds nothing, a
// regular file or a symbolic link, and a rename over it is allowed (no
// sticky folder keeps another user's file, no file or folder is immutable
// or append-only). On false, error says why, without the path.
bool CanReplaceFile(const std::string& path, std::string* error);

// Makes the new file for path, with the modes a new file gets (0666 less
// the umask). On false, error says why, without the path.
bool BeginReplacement(const std::string& path, StaleTemporaries stale, PendingFile& file, std::string* error);

// A path that opens the pending file again, for libraries that open files
// by name.
std::string PendingFilePath(const PendingFile& file);

// Closes the new file and renames it over the final name; durable flushes
// the file to disk first and the rename after. On false, error says why,
// the new file is gone and the final name holds what it held.
bool CommitReplacement(PendingFile& file, bool durable, std::string* error);

// Closes and removes the new file; the final name holds what it held.
void AbandonReplacement(PendingFile& file);

// Writes text to path atomically and durably. On false, error says why,
// without the path, and path is untouched.
bool ReplaceFile(const std::string& path, std::string_view text, std::string* error);

// Writes all of text to fd, again after interruptions; false with errno.
bool WriteAll(int fd, std::string_view text);

// The pieces the settings writer shares (its temporary names have no
// suffix): temporary names are "." + NAME + "." + PID + "." + N + suffix.
//
// A new file in dir for the final name: unnamed (mode is then its mode), or
// a new name of our own in temporary. -1 with errno on failure.
int CreateTemporaryFile(int dir, std::string_view name, std::string_view suffix, bool unnamed, mode_t mode,
                        std::string& temporary);
// Gives a filled unnamed file a temporary name, for the rename that puts it
// in place (a link cannot replace a file). Needs /proc.
bool NameTemporaryFile(int fd, int dir, std::string_view name, std::string_view suffix, std::string& temporary);
// Removes the temporary files in dir of final names that ours accepts whose
// writer is gone: its process no longer exists, or has our own id (a writer
// of the same id before us), or the file is older than an hour (its id may
// have been given to a new process).
void ClearStaleTemporaries(int dir, const std::function<bool(std::string_view)>& ours, std::string_view suffix);
// Whether name in dir may be replaced by a rename, as CanReplaceFile
// checks it (without making a file).
bool CheckReplaceable(int dir, const std::string& name, std::string* error);

}  // namespace lv
