/*
 * Wraps POSIX descriptor calls, handing failures back through the result and errno, except in the
 * destructor.
 */
#include "platform/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace kestravo {

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

int UniqueFd::Close() {
  const int result = ::close(fd_);
  // Cleared even when close failed, so the destructor cannot close a reused number.
  fd_ = -1;
  return result;
}

bool WriteAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (put == 0) {
      errno = ENOSPC;
      return false;
    }
    // A short write is resumed: 5 of 12 bytes taken leaves 7.
    done += static_cast<size_t>(put);
  }
  return true;
}

bool SyncCurrentDirectory() {
  UniqueFd directory(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.Get() < 0) return false;
  return ::fsync(directory.Get()) == 0 || errno == EINVAL;
}

}  // namespace kestravo
