// One step of the terminal the dialer is while it talks to the network: a
// key typed goes to the line, and the text the line sent is shown and added
// to the ResponseBuffer.
#pragma once

#include <string>

#include "dialer/response_buffer.h"
#include "serial/comm.h"
#include "terminal/pc_keys.h"
#include "ui/tui.h"

namespace kestravo {

// What one step met.
struct PumpStep {
  PcKey key;              // the key read, "" when none was waiting
  bool escape = false;    // it was Esc: the caller leaves through ExitProgram
  bool received = false;  // text came from the line (or was lost to an overflow)
  bool more = false;      // the line may hold more than the step could take
  bool lineGone = false;  // the line has gone away: nothing more will come

  // Nothing is left to do now: no key was read, and the line brought
  // nothing or all it had. The caller, once it has looked at the buffer,
  // may wait for the keyboard or the line.
  bool Idle() const { return key.empty() && (!received || !more); }
};

// The line's text made fit for the screen: every backspace becomes the
// cursor-left control, so the screen's own erasing backspace does not blank
// what the network meant only to step over, and every line feed goes, so the
// network's CR LF gives one new line. Nothing else changes.
void AdaptReceivedText(std::string& text);

// Sends a key the user typed to the line, as the keyboard gave it (both
// bytes of an extended key). A line that takes nothing for the whole send
// time-out would cost that much for every key typed after it: the keys
// typed ahead are dropped instead, with a line on the screen that says so,
// and only keys typed later are tried again. An Esc among them stays, to be
// read next; the send's wait itself ends as soon as one is typed. Every
// loop that sends typed keys sends them through here.
void SendTypedKey(Tui& tui, Comm& comm, const PcKey& key);

// When a send of the dialer's own text that the line did not take is told.
enum class TellUntaken { Now, Later };

// Sends the dialer's own text (a login, a dial command, an answer to the
// network); true when the line took all of it. A line that took nothing for
// the send time-out (stalled, or paused by its server) is told on a line of
// its own, as a key that was not sent is, at once or, with Later, when the
// caller says (TellTextNotTaken), after what it shows first. A line that
// has gone, or an Esc typed meanwhile, is told by the wait as ever. Every
// send of the dialer's own text goes through here.
bool SendDialerText(Tui& tui, Comm& comm, const std::string& text,
                    TellUntaken tell = TellUntaken::Now);
void TellTextNotTaken(Tui& tui, Comm& comm);

// Reads a key without waiting. Esc is not sent: the step returns with
// `escape` set and does nothing more. Any other key goes to the line through
// SendTypedKey (F1 as 0 59). Then takes what the line has received: after an
// overflow the driver's buffers are flushed and nothing is shown; else the
// text, adapted, is printed at the cursor in the current colours and
// appended to `buffer`. A remark of the line's own (Comm::TakeLineNote) is
// printed on a line of its own, and never reaches the buffer. With `sent`,
// that holds the step's text as the line sent it (empty when none came); its
// room is kept from step to step, so a caller that keeps the string pays a
// copy, not an allocation.
PumpStep PumpLine(Tui& tui, Comm& comm, ResponseBuffer& buffer, std::string* sent = nullptr);

// Blocks in the program's one wait until a key is typed or the line brings
// something, the screen shown first. Waiting loops call it after a step that
// met nothing, so the dialer sleeps while nothing happens (a line that has
// gone away is not waited on: only the keyboard wakes it then).
void WaitForKeyOrLine(Tui& tui);

// Tells, once, on a line of its own, that the line has gone away and what
// ended it (the device, or the server of a line on another machine), so a
// user who sees nothing more arrive knows why and that Esc leaves. `told`
// keeps whether it has been told.
void ReportLineGone(Tui& tui, const Comm& comm, bool& told);

}  // namespace kestravo
