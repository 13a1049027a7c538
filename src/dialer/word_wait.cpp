#include "dialer/word_wait.h"

#include "dialer/line_pump.h"

namespace kestravo {

void WordWait::Heard(const PcKey& key) {
  if (!key.empty() && onKey) onKey(key);
}

WaitEnd WordWait::Until(std::span<const WordRow> rows, KeyReads keys) {
  for (;;) {
    PcKey own;
    if (keys == KeyReads::OwnThenPump) {
      own = tui_.PollKey();
      if (own == kEscKey) return WaitEnd{true, 0};
      Heard(own);
      if (!own.empty()) SendTypedKey(tui_, comm_, own);
    }
    const PumpStep pumped = PumpLine(tui_, comm_, buffer_);
    if (pumped.escape) return WaitEnd{true, 0};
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
      if (row.then == OnWord::Leave) return WaitEnd{false, i};
      buffer_.ClearThrough(row.word);
      answered = true;
    }
    if (!answered && own.empty() && pumped.Idle()) WaitForKeyOrLine(tui_);
  }
}

}  // namespace kestravo
