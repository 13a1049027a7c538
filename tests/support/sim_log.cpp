/*
 * Turns log text into entries and answers questions about them. ParseSimLog cuts the text into
 * lines, ParseEntry splits a line into time, direction and text, and Unquote gives back the bytes.
 * The direction decides the form of the text: '<' and '>' carry quoted bytes, '*' an event in
 * plain words. The log may still be growing while it is read, so a last line without its newline
 * is left out.
 */
#include "support/sim_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "support/temp_dir.h"

namespace kestravo::test {
namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Takes lower-case digits only: \x1b is read as byte 27, while \x1B makes the whole text invalid.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The bytes of a quoted text, or false when it is not quoted as the log
// quotes.
bool Unquote(std::string_view quoted, std::string& bytes) {
  if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') return false;
  const std::string_view inner = quoted.substr(1, quoted.size() - 2);
  bytes.clear();
  for (size_t i = 0; i < inner.size(); ++i) {
    const char c = inner[i];
    // Such bytes appear in the log only as escapes, so a raw one means the line is malformed.
    if (c == '"' || static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e)
      return false;
    if (c != '\\') {
      bytes += c;
      continue;
    }
    // Moves on to the escaped character; a backslash at the very end has none.
    if (++i == inner.size()) return false;
    switch (inner[i]) {
      case 'r':
        bytes += '\r';
        break;
      case 'n':
        bytes += '\n';
        break;
      case 't':
        bytes += '\t';
        break;
      case '\\':
        bytes += '\\';
        break;
      case '"':
        bytes += '"';
        break;
      case 'x': {
        // Here i is at the x, so both digits exist only if i + 2 is inside the text. The later
        // jump by 2 stops on the second digit, and the loop's own step passes it.
        if (i + 2 >= inner.size()) return false;
        const int high = HexValue(inner[i + 1]);
        const int low = HexValue(inner[i + 2]);
        if (high < 0 || low < 0) return false;
        bytes += static_cast<char>(high * 16 + low);
        i += 2;
        break;
      }
      default:
        return false;
    }
  }
  return true;
}

// In 12.345 < "OK" the seconds end at index 2, the milliseconds fill 3 to 5, the direction is at 7
// and the text starts at 9, giving 12345 ms. An event must have some text, while quoted bytes may
// be empty.
bool ParseEntry(std::string_view line, SimLogEntry& entry) {
  size_t at = 0;
  int64_t seconds = 0;
  while (at < line.size() && IsDigit(line[at])) seconds = seconds * 10 + (line[at++] - '0');
  // Past the seconds: ".", three digits, " ", the direction, " ".
  if (at == 0 || line.size() < at + 7 || line[at] != '.') return false;
  int64_t millis = 0;
  for (size_t i = at + 1; i < at + 4; ++i) {
    if (!IsDigit(line[i])) return false;
    millis = millis * 10 + (line[i] - '0');
  }
  at += 4;
  if (line[at] != ' ' || line[at + 2] != ' ') return false;
  entry.ms = seconds * 1000 + millis;
  entry.dir = line[at + 1];
  const std::string_view text = line.substr(at + 3);
  if (entry.dir == '*') {
    entry.text = std::string(text);
    return !text.empty();
  }
  return (entry.dir == '<' || entry.dir == '>') && Unquote(text, entry.text);
}

}  // namespace

std::string SimLog::Received() const {
  std::string bytes;
  for (const SimLogEntry& e : entries)
    if (e.dir == '<') bytes += e.text;
  return bytes;
}

std::string SimLog::Sent() const {
  std::string bytes;
  for (const SimLogEntry& e : entries)
    if (e.dir == '>') bytes += e.text;
  return bytes;
}

// Keeps one string per entry, so a test can see the borders between writes that Sent joins away.
std::vector<std::string> SimLog::Writes() const {
  std::vector<std::string> writes;
  for (const SimLogEntry& e : entries)
    if (e.dir == '>') writes.push_back(e.text);
  return writes;
}

std::vector<std::string> SimLog::Events() const {
  std::vector<std::string> events;
  for (const SimLogEntry& e : entries)
    if (e.dir == '*') events.push_back(e.text);
  return events;
}

size_t SimLog::CountEvent(std::string_view event) const {
  return static_cast<size_t>(
      std::count_if(entries.begin(), entries.end(),
                    [&](const SimLogEntry& e) { return e.dir == '*' && e.text == event; }));
}

bool ParseSimLog(std::string_view text, SimLog& log, std::string& error) {
  // A log that is used again holds only the new text. On a bad line the entries before it stay,
  // and the error gives its number, counted from 1.
  log.entries.clear();
  int lineNumber = 0;
  size_t at = 0;
  for (;;) {
    const size_t end = text.find('\n', at);
    if (end == std::string_view::npos) break;  // an entry still being written
    ++lineNumber;
    SimLogEntry entry;
    if (!ParseEntry(text.substr(at, end - at), entry)) {
      error = "line " + std::to_string(lineNumber) +
              " is no log entry: " + std::string(text.substr(at, end - at));
      return false;
    }
    log.entries.push_back(entry);
    at = end + 1;
  }
  return true;
}

SimLog ReadSimLog(const std::string& path) {
  SimLog log;
  std::string error;
  // Marks the test as failed but lets it go on, so the caller still gets the entries before the
  // bad line.
  if (!ParseSimLog(ReadFile(path), log, error)) ADD_FAILURE() << path << ": " << error;
  return log;
}

bool WaitForSimEvent(const std::string& path, std::string_view event, size_t times, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    SimLog log;
    std::string error;
    // The whole file is read anew in each round, so events logged before the call count towards
    // `times` too. A log that does not parse counts as not there yet.
    if (ParseSimLog(ReadFile(path), log, error) && log.CountEvent(event) >= times) return true;
    // Checked after the read, so even a timeout of 0 looks at the log once.
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace kestravo::test
