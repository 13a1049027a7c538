// A reader of the network simulator's log (tools/starlink_sim): entries of
// "SECONDS.MILLIS DIR TEXT", DIR "<" for the bytes the simulator received,
// ">" for a write it made, "*" for an event.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestravo::test {

struct SimLogEntry {
  int64_t ms = 0;  // since the simulator started
  char dir = '*';
  std::string text;  // the bytes, unquoted, for '<' and '>'; the event for '*'
  bool operator==(const SimLogEntry&) const = default;
};

struct SimLog {
  std::vector<SimLogEntry> entries;

  // Every byte received, in order, however the reads cut it.
  std::string Received() const;
  // Every byte sent, in order.
  std::string Sent() const;
  // The writes, one per '>' entry.
  std::vector<std::string> Writes() const;
  // The events, in order.
  std::vector<std::string> Events() const;
  // Whether `event` is among the events, and how often.
  bool HasEvent(std::string_view event) const { return CountEvent(event) > 0; }
  size_t CountEvent(std::string_view event) const;
};

// Parses a log's text. A last line without its line end is an entry still
// being written and is left out. False, with `error` naming the line, for a
// line that is no entry.
bool ParseSimLog(std::string_view text, SimLog& log, std::string& error);

// The log in the file at `path`; a file that cannot be parsed fails the
// calling test and gives what came before the bad line.
SimLog ReadSimLog(const std::string& path);

// Waits until the log at `path` holds the event `event` `times` times,
// reading it afresh every few milliseconds, for at most `timeoutMs`.
bool WaitForSimEvent(const std::string& path, std::string_view event, size_t times = 1,
                     int timeoutMs = 10000);

}  // namespace kestravo::test
