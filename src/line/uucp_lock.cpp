#include "line/uucp_lock.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/exit_guard.h"
#include "base/file_io.h"

namespace kestravo {
namespace {

constexpr size_t kContentMax = 16;  // ten digits, a line end, room to spare

// The locks the exit guard removes from a signal handler: what each path
// must still hold for the lock to be ours. The program holds one line at a
// time; the tests may hold a few.
struct HeldLock {
  volatile sig_atomic_t active = 0;
  pid_t owner = 0;
  size_t contentLength = 0;
  char content[kContentMax] = {};
  char path[PATH_MAX] = {};  // last: a short path leaves the rest of it untouched
};
constexpr int kHeldLocks = 4;
HeldLock heldLocks[kHeldLocks];

// Async-signal-safe: whether `path` (not followed if it is a link) holds
// exactly `content`.
bool HoldsContent(const char* path, const char* content, size_t length) {
  const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[kContentMax + 1];
  size_t got = 0;
  for (;;) {
    const ssize_t n = read(fd, buffer + got, sizeof buffer - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
    if (got == sizeof buffer) break;
  }
  close(fd);
  return got == length && std::memcmp(buffer, content, length) == 0;
}

// Async-signal-safe (getpid, open, read, close, unlink): removes the locks
// this process holds. A child forked from it holds none of them.
void RemoveLocksNow() {
  const pid_t self = getpid();
  for (HeldLock& lock : heldLocks) {
    if (lock.active == 0 || lock.owner != self) continue;
    lock.active = 0;
    if (HoldsContent(lock.path, lock.content, lock.contentLength)) unlink(lock.path);
  }
}

HeldLock* Guard(const std::string& path, const std::string& content) {
  if (path.size() >= PATH_MAX || content.size() > kContentMax) return nullptr;
  for (HeldLock& lock : heldLocks) {
    if (lock.active != 0) continue;
    std::memcpy(lock.path, path.c_str(), path.size() + 1);
    std::memcpy(lock.content, content.data(), content.size());
    lock.contentLength = content.size();
    lock.owner = getpid();
    lock.active = 1;
    AddExitRestore(RemoveLocksNow);
    return &lock;
  }
  return nullptr;
}

void Unguard(const std::string& path) {
  bool any = false;
  for (HeldLock& lock : heldLocks) {
    if (lock.active != 0 && path == lock.path) lock.active = 0;
    any = any || lock.active != 0;
  }
  if (!any) RemoveExitRestore(RemoveLocksNow);
}

// Which file a path named when it was looked at.
struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileId&) const = default;
};

// What stands at the lock's name, read without following a link: its
// content and which file it is, or false when it is no regular file (or
// went away).
bool ReadLock(const std::string& path, std::string& content, FileId& id, bool& gone) {
  gone = false;
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    gone = errno == ENOENT;
    return false;
  }
  const UniqueFd guard(fd);
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  id = FileId{st.st_dev, st.st_ino};
  char buffer[64];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  if (n < 0) return false;
  content.assign(buffer, static_cast<size_t>(n));
  return true;
}

bool Running(long pid) {
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// Errors of a lock folder that is not there for us: no lock is taken, and
// the line is had without one.
bool FolderUnusable(int error) {
  return error == ENOENT || error == ENOTDIR || error == EACCES || error == EPERM || error == EROFS;
}

bool WriteWhole(int fd, const std::string& content) {
  return WriteAll(fd, content);
}

enum class Removal { Removed, NotThere, NotOurs, Refused };

// Removes the stale lock that was read, and only that: between our read and
// the removal another program may have removed it too and taken the lock
// with a fresh file of its own, which must stay. The file at the lock's name
// is renamed aside first, to a name of our own, and what was renamed is
// looked at: the file read goes; another one goes back where it was.
Removal RemoveStale(const std::string& file, const std::string& aside, const FileId& read) {
  if (rename(file.c_str(), aside.c_str()) != 0)
    return errno == ENOENT ? Removal::NotThere : Removal::Refused;
  struct stat st {};
  if (lstat(aside.c_str(), &st) == 0 && FileId{st.st_dev, st.st_ino} == read) {
    unlink(aside.c_str());
    return Removal::Removed;
  }
  // Put back without replacing anything: should yet another program have
  // taken the name meanwhile, a live lock stands there all the same.
  if (link(aside.c_str(), file.c_str()) == 0 || errno == EEXIST) {
    unlink(aside.c_str());
  } else {
    rename(aside.c_str(), file.c_str());  // a folder without hard links
  }
  return Removal::NotOurs;
}

// The lock written whole under a name of our own first, so that no other
// program reads it half written. The name goes on every way out of Take:
// once linked into place the lock stands under its own name.
class TemporaryLock {
 public:
  explicit TemporaryLock(std::string path) : path_(std::move(path)) {}
  ~TemporaryLock() { Remove(); }
  TemporaryLock(const TemporaryLock&) = delete;
  TemporaryLock& operator=(const TemporaryLock&) = delete;

  // Creates the file holding `content`; false when it cannot be had whole.
  bool Write(const std::string& content) {
    int fd = -1;
    for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
      fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
      if (fd >= 0) break;
      if (errno != EEXIST) return false;
      // Left by an earlier process of our PID that did not finish.
      if (unlink(path_.c_str()) != 0) return false;
    }
    if (fd < 0) return false;
    made_ = true;
    const bool written = WriteWhole(fd, content);
    close(fd);
    return written;
  }
  void Remove() {
    if (made_) unlink(path_.c_str());
    made_ = false;
  }
  const char* Path() const { return path_.c_str(); }

 private:
  std::string path_;
  bool made_ = false;
};

enum class Placed {
  Taken,     // the lock stands at its name, ours
  Occupied,  // something else stands there
  NoLock,    // the folder takes no lock: go on without one
};

// A folder without hard links: the lock is made in place, where O_EXCL
// refuses whatever stands there, a link included.
Placed MakeInPlace(const std::string& file, const std::string& content) {
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return errno == EEXIST ? Placed::Occupied : Placed::NoLock;
  const bool whole = WriteWhole(fd, content);
  close(fd);
  if (whole) return Placed::Taken;
  unlink(file.c_str());
  return Placed::NoLock;
}

// Puts the written lock at its name, where a link never replaces what
// stands there.
Placed Place(TemporaryLock& temporary, const std::string& file, const std::string& content) {
  if (link(temporary.Path(), file.c_str()) == 0) return Placed::Taken;
  if (errno == EEXIST) return Placed::Occupied;
  const int error = errno;
  // Made in place from here on; a later attempt finds nothing to link.
  temporary.Remove();
  if (FolderUnusable(error)) return Placed::NoLock;
  return MakeInPlace(file, content);
}

// Looks at the lock that stands at `file` and removes it when it is stale
// (through `aside`, see RemoveStale): true to try again, it having gone
// meanwhile or been removed; false with the outcome in `result` when it
// stays, and the holder it names.
bool ClearIfStale(const std::string& file, const std::string& aside,
                  const std::function<void()>& staleRead, UucpLock::Result& result) {
  std::string existing;
  FileId read;
  bool gone = false;
  if (!ReadLock(file, existing, read, gone)) {
    if (gone) return true;  // removed meanwhile: try again
    result.outcome = UucpLock::Outcome::Unreadable;
    return false;
  }
  const long holder = ParseLockPid(existing);
  if (holder <= 0) {
    result.outcome = UucpLock::Outcome::Unreadable;
    return false;
  }
  result.holder = holder;
  if (Running(holder)) {
    result.outcome = UucpLock::Outcome::Held;
    return false;
  }
  // Stale: its holder has gone without removing it. Whatever stands at
  // the name after the removal is looked at afresh.
  if (staleRead) staleRead();
  if (RemoveStale(file, aside, read) != Removal::Refused) return true;
  result.error = errno;
  result.outcome = UucpLock::Outcome::Stuck;
  return false;
}

}  // namespace

std::string LockFileName(std::string_view devicePath) {
  constexpr std::string_view kDev = "/dev/";
  std::string name;
  if (devicePath.starts_with(kDev) && devicePath.size() > kDev.size()) {
    name = std::string(devicePath.substr(kDev.size()));
    for (char& c : name)
      if (c == '/') c = '_';
  } else {
    const size_t slash = devicePath.rfind('/');
    name = std::string(slash == std::string_view::npos ? devicePath : devicePath.substr(slash + 1));
  }
  return "LCK.." + name;
}

std::string LockFileContent(long pid) {
  // Written out by hand: the C library's formatting would bring a large
  // part of it into memory for ten digits.
  std::string digits;
  for (unsigned long rest = pid < 0 ? 0 : static_cast<unsigned long>(pid); digits.empty() || rest;
       rest /= 10)
    digits.insert(digits.begin(), static_cast<char>('0' + rest % 10));
  return std::string(digits.size() < 10 ? 10 - digits.size() : 0, ' ') + digits + "\n";
}

long ParseLockPid(std::string_view content) {
  // Linux's PID_MAX_LIMIT: the highest pid_max a system may be given, and
  // PIDs stay below pid_max.
  constexpr long kPidLimit = 4194304;
  size_t at = 0;
  while (at < content.size() && content[at] == ' ') ++at;
  long pid = 0;
  size_t digits = 0;
  for (; at < content.size() && content[at] >= '0' && content[at] <= '9' && digits < 10;
       ++at, ++digits)
    pid = pid * 10 + (content[at] - '0');
  while (at < content.size() && content[at] == ' ') ++at;
  if (at < content.size() && content[at] == '\n') ++at;
  if (digits > 0 && at == content.size()) return pid > 0 && pid < kPidLimit ? pid : 0;
  if (content.size() == 4) {
    // The binary form of older programs: a host-order int.
    int32_t value = 0;
    std::memcpy(&value, content.data(), sizeof value);
    return value > 0 && value < kPidLimit ? value : 0;
  }
  return 0;
}

UucpLock::Result UucpLock::Take(const std::string& devicePath, const std::string& folder,
                                const std::function<void()>& staleRead) {
  // The device's real name, so that every program naming it (through a
  // link or not) finds the same lock. A device that is not there needs no
  // lock: its open fails.
  char real[PATH_MAX];
  if (realpath(devicePath.c_str(), real) == nullptr) return Result{};
  const std::string file = folder + "/" + LockFileName(real);
  const std::string content = LockFileContent(static_cast<long>(getpid()));
  TemporaryLock temporary(folder + "/LTMP." + std::to_string(getpid()));
  if (!temporary.Write(content)) return Result{};  // no folder for us: go on without a lock

  Result result;
  result.file = file;
  for (int attempt = 0; attempt < 3; ++attempt) {
    switch (Place(temporary, file, content)) {
      case Placed::Taken:
        file_ = file;
        Guard(file, content);
        result.outcome = Outcome::Taken;
        return result;
      case Placed::NoLock:
        return Result{};
      case Placed::Occupied:
        break;
    }
    if (!ClearIfStale(file, folder + "/LSTALE." + std::to_string(getpid()), staleRead, result))
      return result;
  }
  result.outcome = Outcome::Unreadable;
  return result;
}

void UucpLock::Release() {
  if (file_.empty()) return;
  const std::string content = LockFileContent(static_cast<long>(getpid()));
  if (HoldsContent(file_.c_str(), content.data(), content.size())) unlink(file_.c_str());
  Unguard(file_);
  file_.clear();
}

}  // namespace kestravo
