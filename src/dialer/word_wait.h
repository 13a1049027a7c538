// The dialer's one way of waiting for the network: pass after pass, a step
// of the line pump, then a table of the words looked for, each with what is
// sent when it is found and whether the wait ends there. The dial sequence's
// waits and the services dialogue are such tables; a new word of the network
// is one more row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "dialer/response_buffer.h"
#include "serial/comm.h"
#include "terminal/pc_keys.h"
#include "ui/tui.h"

namespace kestravo {

// What a row does when its word is in the buffer.
enum class OnWord {
  Note,    // nothing is sent and the buffer is kept: the row only raises its flag
  Answer,  // the reply is sent and the buffer cleared through the word; the
           // rows after it look at what came after the word, this pass
  Leave,   // the reply is sent and the wait ends with this row, the buffer as it is
};

struct WordRow {
  std::string_view word;
  std::string reply;  // sent as it stands; "" sends nothing
  OnWord then = OnWord::Leave;
  int16_t* raises = nullptr;           // set to 1 when the word is found
  const int16_t* onlyWhile = nullptr;  // when given, the row counts only while this is 1
};

// Who reads the keyboard in a pass: the pump's step alone, or first the wait
// itself and then the pump (the dial sequence's wait for the result).
enum class KeyReads { Pump, OwnThenPump };

struct WaitEnd {
  bool escape = false;  // Esc was typed: the caller leaves through ExitProgram
  size_t row = 0;       // otherwise the row whose word ended the wait
  // ...and what the line brought from the start of the line on which that
  // word stands, as the line sent it (LineOfWordOnward).
  std::string text;
};

// The text from the start of the line on which a word stands to the end of
// what the line has brought, with its line ends and backspaces as the line
// sent them. `buffer` is the response buffer's text and `at` where the word
// stands in it; `raw` is the last pump step's text as the line sent it,
// whose adapted form ends the buffer (as far as the rows before left it).
// What of the line came before that step is taken from the buffer, at most
// kLineBefore characters of it, its carriage returns followed again by the
// line feeds the buffer dropped.
inline constexpr size_t kLineBefore = 256;
std::string LineOfWordOnward(std::string_view buffer, size_t at, std::string_view raw);

// The waits of one screen: they share the line, the buffer, what is done
// with the keys typed, and whether the user has been told the line has gone.
class WordWait {
 public:
  WordWait(Tui& tui, Comm& comm, ResponseBuffer& buffer)
      : tui_(tui), comm_(comm), buffer_(buffer) {}

  // Hears every key the waits read but Esc, each of which goes to the line
  // as the keyboard gave it.
  std::function<void(const PcKey&)> onKey;

  // Passes until a Leave row's word is found or Esc is typed. Each pass: a
  // key read and sent (with OwnThenPump), one PumpLine step, the line's loss
  // told once, then the rows in order, each looking at the buffer as the
  // rows before it left it. A pass in which no key came, nothing arrived and
  // nothing was answered blocks in the one wait, so nothing spins; a pass
  // that answered a word goes on at once, for the text after it may hold
  // the next.
  WaitEnd Until(std::span<const WordRow> rows, KeyReads keys = KeyReads::Pump);

 private:
  void Heard(const PcKey& key);

  Tui& tui_;
  Comm& comm_;
  ResponseBuffer& buffer_;
  bool lineGoneTold_ = false;
  std::string sent_;  // the last pump step's text as the line sent it
};

}  // namespace kestravo
