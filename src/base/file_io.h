// The program's own files, which are opened, used and closed within one
// routine: reading a file whole, and replacing one so that at every moment
// either the old or the new content is on disk under its name.
//
//   UniqueFd         closes a descriptor when the routine returns
//   WriteAll         every byte to a descriptor, waiting where it is full
//   ReadFileStart    the first bytes of a regular file, up to a limit
//   CreateEmptyFile  a new empty file, never through a link
//   FileCalls        the calls through which a disk can fail a replace
//   ReplaceFile      the one safe replace: temporary file, fsync, rename
#pragma once

#include <cerrno>
#include <string>
#include <string_view>

namespace kestravo {

class UniqueFd {
 public:
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();
  int Get() const { return fd_; }
  // Closes now and gives close's result, so that a late write error is seen.
  int Close();

 private:
  int fd_;
};

// The calls of a replace where a disk or another process can make it fail.
// Each does what the system call of its name does, errno and all; a test
// derives from it to fail one of them at the moment it means to.
class FileCalls {
 public:
  virtual ~FileCalls() = default;
  virtual int Unlink(const std::string& path);
  virtual long Write(int fd, const char* bytes, size_t count);
  virtual int Fsync(int fd);
  virtual int Rename(const std::string& from, const std::string& to);
};
// The system's own calls.
FileCalls& SystemFileCalls();

// Writes every byte, resuming after signals and after a write that took only
// part, and waiting in poll() while a non-blocking descriptor is full. False
// with errno set when a write fails (ENOSPC for a write that takes nothing).
bool WriteAll(int fd, std::string_view bytes, FileCalls& calls = SystemFileCalls());

// How a read went. A data file must be a regular file: a FIFO would block
// the program for ever in open() or read(), a device could be anything.
enum class ReadStep { Done, Open, NotRegular, Read };
struct ReadResult {
  ReadStep step = ReadStep::Done;
  int error = 0;          // errno of a failed Open or Read
  const char* kind = "";  // what a NotRegular file is: "a FIFO", "a directory", ...
  bool ok() const { return step == ReadStep::Done; }
  bool missing() const { return step == ReadStep::Open && error == ENOENT; }
};

// Reads the file from its start into `bytes`, at most `limit` bytes (a larger
// file gives its first `limit`). It is opened without waiting (no FIFO or
// device can hold the program up) and refused unless it is a regular file.
ReadResult ReadFileStart(const std::string& path, size_t limit, std::string& bytes);

// The message for a file that is not a regular file: what it is, and what to
// do about it.
std::string NotRegularFileMessage(const std::string& name, const ReadResult& result);

// The folder that holds the running program's file, "" when the system
// does not say.
std::string ProgramFolder();

// Makes an empty file where none stands, with `mode` less the umask. Never
// through a link: a name that is taken in any way (a link to nowhere
// included) gives false with EEXIST, as every other failure gives its errno.
bool CreateEmptyFile(const std::string& path, unsigned mode);

// How a replaced file's permissions are chosen.
struct FileModes {
  // A file made where none stood: this mode, less the umask...
  unsigned newMode = 0644;
  bool newUsesUmask = true;
  // ...and a file that replaces another takes the old one's permission bits,
  // but never any outside this mask (0600 for a file that holds secrets).
  unsigned mask = 0777;
};

// Where a replace failed, for the caller's message; `error` is the errno.
enum class ReplaceStep { Done, ResolveLink, CreateTemp, WriteTemp, Rename, SyncDirectory };
struct ReplaceResult {
  ReplaceStep step = ReplaceStep::Done;
  int error = 0;
  bool ok() const { return step == ReplaceStep::Done; }
};

// Puts `bytes` in place of the file at `path`:
// - a symbolic link is followed, and its target replaced with the link left
//   as it is; a link that cannot be resolved fails at ResolveLink;
// - the new content goes to a temporary file named `tempName` beside the
//   target, created afresh (a stale one is removed first, and a planted link
//   of that name is removed, never followed), with the modes of `modes`
//   and, where the process may (as root), the old file's owner and group;
// - it is flushed to disk, renamed over the target, and the rename made to
//   last by syncing the target's directory.
// A failure before the rename removes the temporary file and leaves the old
// file as it was. A failed sync of the directory comes after the rename: the
// new content is then whole under the name, but may not outlast a crash.
// A name planted at `tempName` between its removal and its creation is not
// written through: the replace fails at CreateTemp with EEXIST.
ReplaceResult ReplaceFile(const std::string& path, const std::string& tempName,
                          std::string_view bytes, const FileModes& modes,
                          FileCalls& calls = SystemFileCalls());

}  // namespace kestravo
