// Small pieces for the program's own files, which are opened, used and closed
// within one routine.
#pragma once

#include <string_view>

namespace kestravo {

// Closes the descriptor when the routine that opened it returns.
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

// Writes every byte; false with errno set when a write fails (ENOSPC for a
// write that takes nothing).
bool WriteAll(int fd, std::string_view bytes);

// Makes a rename in the current directory last. A file system that cannot
// sync a directory (EINVAL) counts as done: the rename has been made. False
// with errno set otherwise.
bool SyncCurrentDirectory();

}  // namespace kestravo
