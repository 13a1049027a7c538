/*
 * Turns traffic and events into stamped lines appended to one descriptor. Received and Sent pass
 * their bytes through QuoteBytes, Event hands its text on as it is, and all three meet in Entry.
 * The first failed write sets error_, after which Entry drops everything until a successful Open
 * clears it.
 */
#include "starlink_sim/log_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace starlink_sim {

std::string QuoteBytes(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (char c : bytes) {
    // Plain char may be signed: 0x8d would be negative, and its shift would index outside kHex.
    // Unsigned, it gives digits 8 and 13, so \x8d.
    const auto byte = static_cast<unsigned char>(c);
    switch (byte) {
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      default:
        if (byte < 0x20 || byte > 0x7e) {
          out += "\\x";
          out += kHex[byte >> 4];
          out += kHex[byte & 15];
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

LogWriter::~LogWriter() {
  Close();
}

bool LogWriter::Open(const std::string& path, int64_t startMs, std::string& error) {
  Close();
  fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    error = "cannot make the log " + path + ": " + std::strerror(errno);
    return false;
  }
  path_ = path;
  startMs_ = startMs;
  error_.clear();
  return true;
}

void LogWriter::Received(std::string_view bytes, int64_t nowMs) {
  Entry('<', QuoteBytes(bytes), nowMs);
}

void LogWriter::Sent(std::string_view bytes, int64_t nowMs) {
  Entry('>', QuoteBytes(bytes), nowMs);
}

// The text is not escaped, so it must hold no newline, or one event would become two lines.
void LogWriter::Event(std::string_view text, int64_t nowMs) {
  Entry('*', text, nowMs);
}

void LogWriter::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

void LogWriter::Entry(char direction, std::string_view text, int64_t nowMs) {
  if (fd_ < 0 || !error_.empty()) return;
  const int64_t elapsed = nowMs > startMs_ ? nowMs - startMs_ : 0;
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%lld.%03lld %c ", static_cast<long long>(elapsed / 1000),
                static_cast<long long>(elapsed % 1000), direction);
  std::string entry = stamp;
  entry += text;
  entry += '\n';
  ssize_t written = -1;
  do {
    written = write(fd_, entry.data(), entry.size());
  } while (written < 0 && errno == EINTR);
  // Kept now because fstat and ftruncate below may overwrite errno.
  const int writeError = errno;
  if (written != static_cast<ssize_t>(entry.size())) {
    // A reader must never meet half an entry: what went out of this one is
    // taken back.
    struct stat st {};
    // Appending put the fragment at the end of the file: if 15 bytes went out and the size is now
    // 1015, cutting to 1000 removes just those.
    const bool takenBack =
        written <= 0 || (fstat(fd_, &st) == 0 && ftruncate(fd_, st.st_size - written) == 0);
    error_ = "cannot write the log " + path_ + ": " +
             (written < 0 ? std::strerror(writeError) : "the disk took only part of an entry");
    if (!takenBack) error_ += " (its last line is cut short)";
  }
}

}  // namespace starlink_sim
