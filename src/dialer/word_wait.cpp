#include "dialer/word_wait.h"

#include "dialer/line_pump.h"
#include "ui/text_screen.h"

namespace kestravo {
namespace {

// Where the line holding buffer position `at` begins: after the last
// carriage return before it, at most kLineBefore characters back.
size_t LineStart(std::string_view buffer, size_t at) {
  const size_t floor = at > kLineBefore ? at - kLineBefore : 0;
  size_t start = at;
  while (start > floor && buffer[start - 1] != kCarriageReturnChar) --start;
  return start;
}

// Buffer text with the line feeds that followed its carriage returns put back.
std::string WithLineFeeds(std::string_view text) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == kCarriageReturnChar) out += kLineFeedChar;
  }
  return out;
}

}  // namespace

std::string LineOfWordOnward(std::string_view buffer, size_t at, std::string_view raw) {
  if (at > buffer.size()) return std::string(raw);
  // Characters of the buffer from the word's start to its end; the raw bytes
  // give all of them that came in the last step (every byte but a line feed
  // is one of them).
  const size_t fromWord = buffer.size() - at;
  size_t counted = 0;
  size_t r = raw.size();
  while (r > 0 && counted < fromWord) {
    --r;
    if (raw[r] != kLineFeedChar) ++counted;
  }
  if (counted < fromWord) {
    // The word came before the last step: its line from the buffer.
    const size_t stepStart = buffer.size() - counted;
    const size_t start = LineStart(buffer, at);
    return WithLineFeeds(buffer.substr(start, stepStart - start)) + std::string(raw);
  }
  size_t start = r;
  while (start > 0 && raw[start - 1] != kCarriageReturnChar && raw[start - 1] != kLineFeedChar)
    --start;
  if (start > 0 || at < r) return std::string(raw.substr(start));
  // The word's line began before the last step: that beginning from the
  // buffer, which holds no line end of it.
  const size_t stepStart = at - r;
  const size_t lineStart = LineStart(buffer, stepStart);
  return std::string(buffer.substr(lineStart, stepStart - lineStart)) + std::string(raw);
}

void WordWait::Heard(const PcKey& key) {
  if (!key.empty() && onKey) onKey(key);
}

WaitEnd WordWait::Until(std::span<const WordRow> rows, KeyReads keys) {
  for (;;) {
    PcKey own;
    if (keys == KeyReads::OwnThenPump) {
      own = tui_.PollKey();
      if (own == kEscKey) return WaitEnd{true, 0, {}};
      Heard(own);
      if (!own.empty()) SendTypedKey(tui_, comm_, own);
    }
    const PumpStep pumped = PumpLine(tui_, comm_, buffer_, &sent_);
    if (pumped.escape) return WaitEnd{true, 0, {}};
    Heard(pumped.key);
    if (pumped.lineGone) ReportLineGone(tui_, comm_, lineGoneTold_);

    bool answered = false;
    for (size_t i = 0; i < rows.size(); ++i) {
      const WordRow& row = rows[i];
      if (row.onlyWhile != nullptr && *row.onlyWhile != 1) continue;
      if (!buffer_.Contains(row.word)) continue;
      if (row.raises != nullptr) *row.raises = 1;
      if (row.then == OnWord::Note) continue;
      if (!row.reply.empty()) SendDialerText(tui_, comm_, row.reply);
      if (row.then == OnWord::Leave)
        return WaitEnd{false, i, LineOfWordOnward(buffer_.Text(), buffer_.Find(row.word), sent_)};
      buffer_.ClearThrough(row.word);
      answered = true;
    }
    if (!answered && own.empty() && pumped.Idle()) WaitForKeyOrLine(tui_);
  }
}

}  // namespace kestravo
