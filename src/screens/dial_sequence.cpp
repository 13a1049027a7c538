#include "screens/dial_sequence.h"

#include <string>

#include "dialer/line_pump.h"
#include "dialer/login_texts.h"
#include "platform/pc_text.h"

namespace kestravo {
namespace {

// What a state hands on to: the next state, or the screen the sequence ends
// in.
struct Step {
  DialState next = DialState::LoggingIn;
  bool ends = false;
  Screen screen = Screen::ExitProgram;
};

Step To(DialState next) {
  return Step{next, false, Screen::ExitProgram};
}

Step EndIn(Screen screen) {
  return Step{DialState::Connected, true, screen};
}

class Sequence {
 public:
  explicit Sequence(Program& program)
      : program_(program),
        tui_(program.tui),
        screen_(program.tui.screen),
        comm_(program.comm),
        queue_(program.queue),
        d_(program.directory),
        buffer_(program.responses) {}

  Screen Run() {
    DialState state = DialState::LoggingIn;
    for (;;) {
      const Step step = Perform(state);
      if (step.ends) return step.screen;
      state = step.next;
    }
  }

 private:
  Step Perform(DialState state) {
    switch (state) {
      case DialState::LoggingIn:
        return LoggingIn();
      case DialState::DialingEntry:
        return DialingEntry();
      case DialState::AwaitingResult:
        return AwaitingResult();
      case DialState::CallFailed:
        return CallFailed();
      case DialState::AwaitingPrompt:
        return AwaitingPrompt();
      case DialState::AtOutdialPrompt:
        return AtOutdialPrompt();
      case DialState::AtLoginPrompt:
        return AtLoginPrompt();
      case DialState::Connected:
        break;
    }
    // Nothing more is sent: the call stays up for the user's terminal program.
    return EndIn(Screen::ExitProgram);
  }

  // The entry in a slot of the queue.
  int EntryIn(int slot) const { return queue_.entries[static_cast<size_t>(slot)]; }

  Step LoggingIn() {
    screen_.SetColor(7, 1);
    screen_.Clear();
    queue_.Position = static_cast<int16_t>(queue_.Position + 1);
    const int entry = EntryIn(queue_.Position);
    const ConfigValues& config = program_.config;
    comm_.CommSend(LoginLine(program_.LoginPrefix, config.StarlinkUser, d_.OutdialPorts[entry],
                             config.StarlinkPassword));
    // What the network said before the login is of no interest.
    int16_t ignored = 0;
    comm_.CommReceive(ignored);
    if (config.BaudRate.ends_with("1200")) comm_.CommSend(std::string(kBps1200));
    buffer_.Clear();
    return To(DialState::DialingEntry);
  }

  Step DialingEntry() {
    screen_.Clear();
    const int entry = EntryIn(queue_.Position);
    screen_.SetColor(15, 4);
    screen_.Print(
        "Dialing " + TrimTrailingBlanks(d_.BbsNames[entry]) + " in " + d_.OutdialCities[entry],
        true);
    screen_.SetColor(7, 1);
    comm_.CommSend(DialCommand(d_.BbsNumbers[entry]));
    screen_.Print("", true);
    return To(DialState::AwaitingResult);
  }

  // F1 asks for the sequence to stop after this attempt; it goes on until
  // then, and still ends connected if the call connects.
  void RequestAbort() {
    program_.AbortRequested = 1;
    screen_.SetColor(31, 4);
    screen_.Print("", true);
    screen_.Print("Aborting dial sequence ");
    screen_.SetColor(7, 1);
  }

  Step AwaitingResult() {
    for (;;) {
      const PcKey key = tui_.PollKey();
      if (key == kEscKey) return EndIn(Screen::ExitProgram);
      if (key == kF1Key) RequestAbort();
      if (!key.empty()) comm_.CommSend(key);
      const PumpStep pumped = PumpLine(tui_, comm_, buffer_);
      if (pumped.escape) return EndIn(Screen::ExitProgram);
      // The pump reads a key of its own; an F1 it took is the user's abort
      // all the same (it has already gone to the line).
      if (pumped.key == kF1Key) RequestAbort();
      if (pumped.lineGone) ReportLineGone(tui_, lineGoneTold_);
      if (buffer_.Contains(kConnectWord)) return To(DialState::Connected);
      for (std::string_view word : kFailureWords)
        if (buffer_.Contains(word)) return To(DialState::CallFailed);
      if (key.empty() && pumped.Idle()) WaitForKeyOrLine(tui_);
    }
  }

  Step CallFailed() {
    buffer_.Clear();
    currentSlot_ = queue_.Position;
    nextSlot_ = NextSlot(queue_);
    return To(DialState::AwaitingPrompt);
  }

  Step AwaitingPrompt() {
    for (;;) {
      const PumpStep pumped = PumpLine(tui_, comm_, buffer_);
      if (pumped.escape) return EndIn(Screen::ExitProgram);
      if (pumped.lineGone) ReportLineGone(tui_, lineGoneTold_);
      if (buffer_.Contains(kOutdialPrompt)) return To(DialState::AtOutdialPrompt);
      if (buffer_.Contains(kLoginPrompt) || buffer_.Contains(kNamePrompt))
        return To(DialState::AtLoginPrompt);
      if (pumped.Idle()) WaitForKeyOrLine(tui_);
    }
  }

  Step AtOutdialPrompt() {
    const std::string cr(kCarriageReturn);
    if (program_.AbortRequested == 1) {
      comm_.CommSend("L" + cr);
      buffer_.Clear();
      return EndIn(Screen::ResetDialMenu);
    }
    if (queue_.Length == 1) {
      comm_.CommSend("R" + cr);
      buffer_.Clear();
      return To(DialState::AwaitingResult);
    }
    if (d_.OutdialPorts[EntryIn(currentSlot_)] == d_.OutdialPorts[EntryIn(nextSlot_)]) {
      // The next number goes out on the port that is logged in already.
      queue_.Position = nextSlot_;
      buffer_.Clear();
      screen_.Print("", true);
      return To(DialState::DialingEntry);
    }
    comm_.CommSend("L" + cr);
    buffer_.Clear();
    return To(DialState::CallFailed);
  }

  Step AtLoginPrompt() {
    buffer_.Clear();
    if (queue_.Position == queue_.Length) queue_.Position = 0;
    if (program_.AbortRequested == 1) return EndIn(Screen::ResetDialMenu);
    return To(DialState::LoggingIn);
  }

  Program& program_;
  Tui& tui_;
  TextScreen& screen_;
  Comm& comm_;
  DialQueue& queue_;
  const DirectoryTables& d_;
  ResponseBuffer& buffer_;
  int16_t currentSlot_ = 0;
  int16_t nextSlot_ = 0;
  bool lineGoneTold_ = false;
};

}  // namespace

Screen DialSequence(Program& program) {
  return Sequence(program).Run();
}

}  // namespace kestravo
