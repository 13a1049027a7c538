#include "base/file_io.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "base/waiter.h"

namespace kestravo {
namespace {

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool SyncDirectory(const std::string& directory, FileCalls& calls) {
  UniqueFd fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.Get() < 0) return false;
  // A file system that cannot sync a directory has made the rename all the
  // same.
  return calls.Fsync(fd.Get()) == 0 || errno == EINVAL;
}

mode_t CurrentUmask() {
  // The one thread makes reading it by setting it safe.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// The old owner and group where the process may give them (as root); a user
// may still keep the group when it is one of theirs. Failing is harmless:
// the file is then the user's, as any file they write.
void KeepOwner(int fd, const struct stat& old) {
  if (old.st_uid == ::geteuid() && old.st_gid == ::getegid()) return;
  if (::fchown(fd, old.st_uid, old.st_gid) == 0) return;
  if (::fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0) return;
}

const char* KindOf(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "a special file";
}

ReplaceResult Failed(ReplaceStep step, int error) {
  ReplaceResult result;
  result.step = step;
  result.error = error;
  return result;
}

}  // namespace

int FileCalls::Unlink(const std::string& path) {
  return ::unlink(path.c_str());
}

long FileCalls::Write(int fd, const char* bytes, size_t count) {
  return ::write(fd, bytes, count);
}

int FileCalls::Fsync(int fd) {
  return ::fsync(fd);
}

int FileCalls::Rename(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str());
}

FileCalls& SystemFileCalls() {
  // Holds nothing: one for the whole run.
  static FileCalls calls;
  return calls;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

int UniqueFd::Close() {
  const int result = ::close(fd_);
  fd_ = -1;
  return result;
}

bool WriteAll(int fd, std::string_view bytes, FileCalls& calls) {
  size_t done = 0;
  while (done < bytes.size()) {
    const long put = calls.Write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        pollfd out{fd, POLLOUT, 0};
        WaitForDescriptors(&out, 1, -1);
        continue;
      }
      return false;
    }
    if (put == 0) {
      errno = ENOSPC;
      return false;
    }
    done += static_cast<size_t>(put);
  }
  return true;
}

ReadResult ReadFileStart(const std::string& path, size_t limit, std::string& bytes) {
  bytes.clear();
  ReadResult result;
  const auto fail = [&result](ReadStep step, int error) {
    result.step = step;
    result.error = error;
    return result;
  };
  // Without O_NONBLOCK, opening a FIFO waits for a writer and opening a
  // serial device for its carrier; without O_NOCTTY a terminal could become
  // the program's controlling terminal.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.Get() < 0) return fail(ReadStep::Open, errno);
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) return fail(ReadStep::Read, errno);
  if (!S_ISREG(st.st_mode)) {
    result.kind = KindOf(st.st_mode);
    return fail(ReadStep::NotRegular, 0);
  }
  const int flags = ::fcntl(fd.Get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
    return fail(ReadStep::Read, errno);
  char buffer[65536];
  while (bytes.size() < limit) {
    const size_t want = std::min(sizeof buffer, limit - bytes.size());
    const ssize_t n = ::read(fd.Get(), buffer, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(ReadStep::Read, errno);
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  return result;
}

std::string NotRegularFileMessage(const std::string& name, const ReadResult& result) {
  return name + " is " + result.kind + ", not a regular file. Remove it or move it away, " +
         "then start Kestravo again.";
}

std::string ProgramFolder() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  const std::string file(path, static_cast<size_t>(n));
  const size_t slash = file.rfind('/');
  return slash == std::string::npos ? "" : file.substr(0, slash);
}

bool CreateEmptyFile(const std::string& path, unsigned mode) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                     static_cast<mode_t>(mode)));
  return fd.Get() >= 0;
}

ReplaceResult ReplaceFile(const std::string& path, const std::string& tempName,
                          std::string_view bytes, const FileModes& modes, FileCalls& calls) {
  std::string target = path;
  struct stat old {};
  bool hadOld = ::lstat(path.c_str(), &old) == 0;
  if (!hadOld && errno != ENOENT) return Failed(ReplaceStep::ResolveLink, errno);
  if (hadOld && S_ISLNK(old.st_mode)) {
    // An editor's way with a link: the file it names is replaced, the link
    // stays. A link to nowhere is not a place to write.
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr)
      return Failed(ReplaceStep::ResolveLink, errno);
    target = resolved;
    if (::stat(target.c_str(), &old) != 0) return Failed(ReplaceStep::ResolveLink, errno);
  }
  const std::string temp = DirectoryOf(target) + "/" + tempName;

  // The temporary name is ours: whatever stands there (a file left by a save
  // that was cut short, or a link someone planted) is removed, not written
  // through.
  if (calls.Unlink(temp) != 0 && errno != ENOENT) return Failed(ReplaceStep::CreateTemp, errno);
  // Made for the owner alone; the final permissions are set once the
  // content is complete.
  UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd.Get() < 0) return Failed(ReplaceStep::CreateTemp, errno);

  const auto failAndRemove = [&temp, &calls](ReplaceStep step, int error) {
    calls.Unlink(temp);
    return Failed(step, error);
  };
  mode_t mode = 0;
  if (hadOld) {
    KeepOwner(fd.Get(), old);
    mode = old.st_mode & modes.mask;
  } else {
    mode = modes.newMode & modes.mask;
    if (modes.newUsesUmask) mode &= ~CurrentUmask();
  }
  if (::fchmod(fd.Get(), mode) != 0) return failAndRemove(ReplaceStep::WriteTemp, errno);
  if (!WriteAll(fd.Get(), bytes, calls)) return failAndRemove(ReplaceStep::WriteTemp, errno);
  // A file whose sync failed may be missing what was written, so it never
  // takes the old file's place.
  if (calls.Fsync(fd.Get()) != 0) return failAndRemove(ReplaceStep::WriteTemp, errno);
  if (fd.Close() != 0) return failAndRemove(ReplaceStep::WriteTemp, errno);
  if (calls.Rename(temp, target) != 0) return failAndRemove(ReplaceStep::Rename, errno);
  if (!SyncDirectory(DirectoryOf(target), calls)) return Failed(ReplaceStep::SyncDirectory, errno);
  return {};
}

}  // namespace kestravo
