#include "screens/dial_sequence.h"

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/pc_text.h"
#include "dialer/line_pump.h"
#include "dialer/login_texts.h"
#include "dialer/word_wait.h"
#include "screens/notice.h"
#include "screens/program.h"

namespace kestravo {
namespace {

// The steps of one attempt and of the way to the next. The sequence moves
// between them as values in its own loop; none calls another, so a sequence
// that runs for days keeps the stack as it found it.
enum class DialState {
  LoggingIn,        // the outdial login for the next slot
  DialingEntry,     // the dial command, on a port that is logged in
  AwaitingResult,   // the line shown until a connection or a failure word
  CallFailed,       // the slots of this attempt and the next worked out
  AwaitingPrompt,   // until the outdial prompt or the network's login prompt
  AtOutdialPrompt,  // log out, redial, or dial the next entry on this port
  AtLoginPrompt,    // the next slot, after the last one the first
  LoginRefused,     // the network asked for the login again: said, and back to the menu
  Connected,        // the program ends with the line up
};

// Said when the network answers a login with its login prompt: the user
// name or password is wrong, and trying it at the next board would only
// repeat it (networks lock an account that fails too often).
constexpr std::string_view kRefusedLine1 =
    "The network asked for the login again: it refused the Starlink login.";
constexpr std::string_view kRefusedLine2 =
    "Check user name and password in the maintenance facility's CONFIGURATION.";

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

// The first place where one of `words` stands in the buffer, and which.
struct Found {
  size_t at = ResponseBuffer::npos;
  std::string_view word;
};

Found Earliest(ResponseBuffer& buffer, std::span<const std::string_view> words) {
  Found first;
  for (std::string_view word : words) {
    const size_t at = buffer.Find(word);
    if (at < first.at) first = Found{at, word};
  }
  return first;
}

// Rows that end the wait, one for each word, in the order they are looked for.
void AddLeaveRows(std::vector<WordRow>& rows, std::span<const std::string_view> words) {
  for (std::string_view word : words) rows.push_back(WordRow{word, "", OnWord::Leave});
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
        buffer_(program.responses),
        wait_(program.tui, program.comm, program.responses) {
    // The connection first: a connection and a failure in one read is a
    // connection.
    AddLeaveRows(resultRows_, std::to_array({kConnectWord}));
    AddLeaveRows(resultRows_, kFailureWords);
    AddLeaveRows(resultRows_, kLoginPrompts);
    AddLeaveRows(promptRows_, std::to_array({kOutdialPrompt}));
    AddLeaveRows(promptRows_, kLoginPrompts);
    // F1 asks for the sequence to stop after this attempt, in whichever wait
    // it is typed; the key has gone to the line all the same.
    wait_.onKey = [this](const PcKey& key) {
      if (key == kF1Key) RequestAbort();
    };
  }
  // The wait's key handler points at this sequence.
  Sequence(const Sequence&) = delete;
  Sequence& operator=(const Sequence&) = delete;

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
      case DialState::LoginRefused:
        return LoginRefused();
      case DialState::Connected:
        break;
    }
    // Nothing more is sent: the call stays up for the user's terminal program.
    return EndIn(Screen::ExitProgram);
  }

  // The entry in a slot of the queue.
  int EntryIn(int slot) const { return queue_.entries[static_cast<size_t>(slot)]; }

  Step LoggingIn() {
    screen_.SetColor(kLightGray, kBlue);
    screen_.Clear();
    queue_.Position = static_cast<int16_t>(queue_.Position + 1);
    const int entry = EntryIn(queue_.Position);
    const ConfigValues& config = program_.config;
    // What the network said before the login is of no interest, and none of
    // it may turn up later: the device's backlog goes with the ring's. It
    // goes before the login's last character: the network answers only a
    // whole login, and a program slow to get to a take after it (a loaded
    // machine, a quick network) would throw the answer away with it.
    // A login the line did not take is told under the "Dialing" line that
    // the next state shows on a cleared screen.
    const std::string login = LoginLine(program_.LoginPrefix, config.StarlinkUser,
                                        d_.OutdialPorts[entry], config.StarlinkPassword);
    const std::string_view ending = kCarriageReturn;
    loginTaken_ = SendDialerText(tui_, comm_, login.substr(0, login.size() - ending.size()),
                                 TellUntaken::Later);
    comm_.CommDiscardReceived();
    if (loginTaken_)
      loginTaken_ = SendDialerText(tui_, comm_, std::string(ending), TellUntaken::Later);
    if (config.BaudRate.ends_with("1200") && loginTaken_)
      loginTaken_ = SendDialerText(tui_, comm_, std::string(kBps1200), TellUntaken::Later);
    buffer_.Clear();
    return To(DialState::DialingEntry);
  }

  Step DialingEntry() {
    screen_.Clear();
    const int entry = EntryIn(queue_.Position);
    screen_.SetColor(kWhite, kRed);
    screen_.Print(
        "Dialing " + TrimTrailingBlanks(d_.BbsNames[entry]) + " in " + d_.OutdialCities[entry],
        true);
    screen_.SetColor(kLightGray, kBlue);
    const bool dialTaken =
        SendDialerText(tui_, comm_, DialCommand(d_.BbsNumbers[entry]), TellUntaken::Later);
    screen_.Print("", true);
    if (!loginTaken_ || !dialTaken) TellTextNotTaken(tui_, comm_);
    loginTaken_ = true;
    return To(DialState::AwaitingResult);
  }

  // The attempt goes on until its failure, and still ends connected if the
  // call connects.
  void RequestAbort() {
    program_.AbortRequested = 1;
    screen_.SetColor(kWhite + kBlink, kRed);
    screen_.Print("", true);
    screen_.Print("Aborting dial sequence ");
    screen_.SetColor(kLightGray, kBlue);
  }

  Step AwaitingResult() {
    const WaitEnd end = wait_.Until(resultRows_, KeyReads::OwnThenPump);
    if (end.escape) return EndIn(Screen::ExitProgram);
    if (end.row == 0) {
      CallUp& call = program_.call;
      call.up = true;
      call.board = TrimTrailingBlanks(d_.BbsNames[EntryIn(queue_.Position)]);
      call.text = end.text;
      return To(DialState::Connected);
    }
    // A login prompt that no failure word came before answers the login
    // itself: the network did not take it.
    const Found failure = Earliest(buffer_, kFailureWords);
    const Found prompt = Earliest(buffer_, kLoginPrompts);
    if (prompt.at < failure.at) return To(DialState::LoginRefused);
    return To(DialState::CallFailed);
  }

  Step CallFailed() {
    // What came after the failure word stays, so that a prompt that came in
    // the same read is found at once. After a log-out the buffer is empty.
    const Found failure = Earliest(buffer_, kFailureWords);
    if (failure.at == ResponseBuffer::npos) {
      buffer_.Clear();
    } else {
      buffer_.ClearThrough(failure.word);
    }
    currentSlot_ = queue_.Position;
    nextSlot_ = NextSlot(queue_);
    return To(DialState::AwaitingPrompt);
  }

  Step AwaitingPrompt() {
    const WaitEnd end = wait_.Until(promptRows_);
    if (end.escape) return EndIn(Screen::ExitProgram);
    return To(end.row == 0 ? DialState::AtOutdialPrompt : DialState::AtLoginPrompt);
  }

  Step AtOutdialPrompt() {
    if (program_.AbortRequested == 1) {
      SendDialerText(tui_, comm_, std::string(kLogOut));
      buffer_.Clear();
      return EndIn(Screen::ResetDialMenu);
    }
    if (queue_.Length == 1) {
      SendDialerText(tui_, comm_, std::string(kRedial));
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
    SendDialerText(tui_, comm_, std::string(kLogOut));
    buffer_.Clear();
    return To(DialState::CallFailed);
  }

  Step AtLoginPrompt() {
    buffer_.Clear();
    if (queue_.Position == queue_.Length) queue_.Position = 0;
    if (program_.AbortRequested == 1) return EndIn(Screen::ResetDialMenu);
    return To(DialState::LoggingIn);
  }

  // Nothing more goes to the line. The reason stays in the terminal view,
  // and a notice holds it there until a key, then the dial menu comes back
  // as after an abort.
  Step LoginRefused() {
    const uint8_t attr = screen_.CurrentAttr();
    if (screen_.CursorCol() != 1) screen_.Print("", true);
    screen_.SetColor(kWhite, kRed);
    screen_.Print(std::string(kRefusedLine1), true);
    screen_.Print(std::string(kRefusedLine2));
    screen_.SetCurrentAttr(attr);
    screen_.Print("", true);
    ShowNotice(program_, std::string(kRefusedLine1), std::string(kRefusedLine2));
    return EndIn(Screen::ResetDialMenu);
  }

  Program& program_;
  Tui& tui_;
  TextScreen& screen_;
  Comm& comm_;
  DialQueue& queue_;
  const DirectoryTables& d_;
  ResponseBuffer& buffer_;
  WordWait wait_;
  std::vector<WordRow> resultRows_;  // the connection, the failures, the login refused
  std::vector<WordRow> promptRows_;  // the outdial prompt, the network's login prompts
  int16_t currentSlot_ = 0;
  int16_t nextSlot_ = 0;
  bool loginTaken_ = true;  // the line took the last login, to be told with the dial command
};

}  // namespace

Screen DialSequence(Program& program) {
  return Sequence(program).Run();
}

}  // namespace kestravo
