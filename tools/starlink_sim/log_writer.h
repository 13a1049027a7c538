// The simulator's log: one entry per line, "SECONDS.MILLIS DIR TEXT", DIR
// "<" for bytes received, ">" for bytes sent, "*" for an event. Each entry
// goes out in one write to a file opened for appending, so that a reader
// never sees half an entry, even while the simulator runs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace starlink_sim {

// `bytes` in double quotes, with \r \n \t \\ \" and \xNN (lower-case hex)
// for every other byte outside 0x20 to 0x7e.
std::string QuoteBytes(std::string_view bytes);

class LogWriter {
 public:
  LogWriter() = default;
  ~LogWriter();
  LogWriter(const LogWriter&) = delete;
  LogWriter& operator=(const LogWriter&) = delete;

  // Starts the log at `path`, emptied; times count from `startMs`. Without
  // a call to Open every entry is dropped. False with `error` set when the
  // file cannot be made.
  bool Open(const std::string& path, int64_t startMs, std::string& error);
  // False once an entry could not be written; `error` then says why.
  bool Healthy() const { return error_.empty(); }
  const std::string& Error() const { return error_; }

  void Received(std::string_view bytes, int64_t nowMs);
  void Sent(std::string_view bytes, int64_t nowMs);
  void Event(std::string_view text, int64_t nowMs);
  void Close();

 private:
  void Entry(char direction, std::string_view text, int64_t nowMs);

  int fd_ = -1;
  int64_t startMs_ = 0;
  std::string path_;
  std::string error_;
};

}  // namespace starlink_sim
