/*
 * Plays the network as a state machine over a queue of timed steps. Received bytes gather into a
 * line, a carriage return hands it to the handler of the present state, and the handler queues
 * texts, events and state changes in steps_. Nothing reaches outputs_ until Advance finds a step
 * due, so immediate answers and delayed call results go the same way. The caller begins with
 * Start, feeds bytes and time, learns from NextDueMs when to call Advance again and collects with
 * TakeOutputs.
 */
#include "starlink_sim/network.h"

#include <algorithm>

namespace starlink_sim {
namespace {

// The pause between a failed call's text and the prompt after it, so that
// a dialer reads them apart.
constexpr int64_t kPromptPauseMs = 100;
// A line longer than this is cut; no command of the network is near it.
constexpr size_t kLongestLine = 1024;

constexpr unsigned char kCarriageReturn = 13;
constexpr unsigned char kLineFeed = 10;
constexpr unsigned char kBlank = ' ';

bool IsControl(unsigned char byte) {
  return byte < 0x20 || byte == 0x7f;
}

std::string TrimBlanks(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

std::string WithoutBlanks(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != ' ') out += c;
  return out;
}

// Empty text does not pass, so a bare "BPS" and a port of a lone minus are both turned down.
bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The dialer writes a port as nothing (port 0), a blank and the digits, or a
// minus and the digits.
bool IsPortText(std::string_view port) {
  return port.empty() || ((port[0] == ' ' || port[0] == '-') && AllDigits(port.substr(1)));
}

}  // namespace

// The scenario is held by reference and read again at each dial and menu, so it must outlive this
// object.
Network::Network(const Scenario& scenario, Account account, std::string prompt, std::string banner)
    : scenario_(scenario),
      account_(std::move(account)),
      prompt_(std::move(prompt)),
      banner_(std::move(banner)) {}

std::string_view Network::NameOf(State state) {
  switch (state) {
    case State::Login:
      return "Login";
    case State::Outdial:
      return "Outdial";
    case State::Services:
      return "Services";
    case State::Service:
      return "Service";
    case State::Connected:
      return "Connected";
  }
  return "";
}

void Network::Start(int64_t nowMs) {
  EnterState(State::Login, nowMs);
  Send(std::string(kBanner) + LoginPrompt(), nowMs);
  Advance(nowMs);
}

void Network::Receive(std::string_view bytes, int64_t nowMs) {
  for (char c : bytes) {
    // A call that has ended by now ends before the next byte is looked at.
    Advance(nowMs);
    TakeByte(static_cast<unsigned char>(c), nowMs);
  }
  Advance(nowMs);
}

void Network::LineClosed() {
  line_.clear();
  lineStarted_ = false;
}

void Network::Advance(int64_t nowMs) {
  while (!steps_.empty() && steps_.front().dueMs <= nowMs) {
    Step step = std::move(steps_.front());
    steps_.pop_front();
    switch (step.kind) {
      case Step::Kind::Send:
        outputs_.push_back({Output::Kind::Send, std::move(step.text)});
        break;
      case Step::Kind::Event:
        outputs_.push_back({Output::Kind::Event, std::move(step.text)});
        break;
      case Step::Kind::EnterState:
        // state_ starts as Login, so without loggedState_ the first entry into Login would look
        // like no change and leave no event.
        if (!loggedState_ || step.state != state_) {
          outputs_.push_back({Output::Kind::Event, "state " + std::string(NameOf(step.state))});
        }
        loggedState_ = true;
        state_ = step.state;
        break;
      case Step::Kind::EndCall:
        dialing_ = false;
        break;
    }
  }
}

int64_t Network::NextDueMs() const {
  return steps_.empty() ? -1 : steps_.front().dueMs;
}

std::vector<Output> Network::TakeOutputs() {
  std::vector<Output> taken;
  taken.swap(outputs_);
  return taken;
}

void Network::Schedule(Step step) {
  // The new step goes behind those due at the same time: with steps due at 300, 300 and 400,
  // another for 300 becomes the third. Dial relies on this order.
  const auto at = std::upper_bound(steps_.begin(), steps_.end(), step.dueMs,
                                   [](int64_t due, const Step& s) { return due < s.dueMs; });
  steps_.insert(at, std::move(step));
}

void Network::Send(std::string text, int64_t nowMs) {
  Schedule({nowMs, Step::Kind::Send, std::move(text)});
}

void Network::EnterState(State state, int64_t nowMs) {
  Schedule({nowMs, Step::Kind::EnterState, {}, state});
  // Commands that follow at once must already see the new state.
  Advance(nowMs);
}

std::string Network::LoginPrompt() const {
  return prompt_ + std::string(kAfterPrompt);
}

void Network::TakeByte(unsigned char byte, int64_t nowMs) {
  // Bytes that come during a call are dropped, not kept for later.
  if (dialing_) return;
  if (state_ == State::Connected && !banner_.empty()) {
    // The board echoes what it is sent, a carriage return as a line end.
    Send(byte == kCarriageReturn ? std::string(kLineEnd) : std::string(1, static_cast<char>(byte)),
         nowMs);
    return;
  }
  if (awaitingBlank_) {
    // Whatever is not a blank is swallowed, carriage returns too, so no line reaches AtServices
    // before the menu is shown.
    if (byte == kBlank) {
      awaitingBlank_ = false;
      SendMenu(nowMs);
    }
    return;
  }
  // Skipped so that a carriage return and a line feed together end one line, not two.
  if (byte == kLineFeed) return;
  if (byte == kCarriageReturn) {
    const std::string line = line_;
    line_.clear();
    lineStarted_ = false;
    TakeLine(line, nowMs);
    return;
  }
  // The dialer's login prefix, control characters ahead of the login.
  if (!lineStarted_ && IsControl(byte)) return;
  lineStarted_ = true;
  // Bytes over the limit are dropped, but the carriage return still ends the line, which is
  // handled with what was kept.
  if (line_.size() < kLongestLine) line_ += static_cast<char>(byte);
}

void Network::TakeLine(const std::string& line, int64_t nowMs) {
  switch (state_) {
    case State::Login:
      AtLogin(line, nowMs);
      break;
    case State::Outdial:
      AtOutdial(line, nowMs);
      break;
    case State::Services:
      AtServices(line, nowMs);
      break;
    case State::Service:
      AtService(line, nowMs);
      break;
    case State::Connected:
      break;  // the BBS's business now
  }
}

void Network::AtLogin(const std::string& line, int64_t nowMs) {
  if (awaitingPassword_) {
    // Cleared before the comparison, so the question gets one answer. This branch comes ahead of
    // the empty-line test because an empty line is an answer here too.
    awaitingPassword_ = false;
    if (line == account_.password) {
      AcceptServices(nowMs);
    } else {
      Refuse(nowMs);
    }
    return;
  }
  if (line.empty()) {
    Send(std::string(kBanner) + LoginPrompt(), nowMs);
    return;
  }
  // A colon after the user asks for the outdial port, a semicolon for the services. The line is
  // not trimmed, so a stray blank gets the login refused.
  const std::string outdialLead = account_.user + ":";
  const std::string servicesLead = account_.user + ";";
  if (line.rfind(outdialLead, 0) == 0) {
    const std::string rest = line.substr(outdialLead.size());
    // The first semicolon ends the port, so the password may contain more. With user NAME and
    // password WORD, "NAME: 12;WORD" leaves " 12;WORD" here, and the answer names port 12.
    const size_t semicolon = rest.find(';');
    if (semicolon != std::string::npos && IsPortText(rest.substr(0, semicolon)) &&
        rest.substr(semicolon + 1) == account_.password) {
      Send(std::string(kOutdialReadyBefore) + TrimBlanks(rest.substr(0, semicolon)) +
               std::string(kOutdialReadyAfter),
           nowMs);
      lastNumber_.clear();  // a redial is for the number dialed in this login
      EnterState(State::Outdial, nowMs);
    } else {
      Refuse(nowMs);
    }
  } else if (line.rfind(servicesLead, 0) == 0) {
    // The question comes whatever password was given, even the right one, and only once in this
    // object's life, as askedAgain_ is not set back.
    if (scenario_.tryAgain && !askedAgain_) {
      askedAgain_ = true;
      awaitingPassword_ = true;
      Send(std::string(kTryAgain), nowMs);
    } else if (line.substr(servicesLead.size()) == account_.password) {
      AcceptServices(nowMs);
    } else {
      Refuse(nowMs);
    }
  } else {
    Refuse(nowMs);
  }
}

void Network::AtOutdial(const std::string& line, int64_t nowMs) {
  const std::string command = TrimBlanks(line);
  if (command.empty()) {
    Send(std::string(kOutdialPrompt), nowMs);
  } else if (command == "L") {
    LogOut(nowMs);
  } else if (command == "R") {
    if (lastNumber_.empty()) {
      Send(std::string(kNothingToRedial), nowMs);
    } else {
      Dial(lastNumber_, nowMs);
    }
  } else if (command.rfind("BPS", 0) == 0 && AllDigits(TrimBlanks(command.substr(3)))) {
    Send(std::string(kSpeedSetBefore) + TrimBlanks(command.substr(3)) + std::string(kOutdialPrompt),
         nowMs);
  } else if (command[0] == 'D' &&
             (command.size() == 1 || AllDigits(WithoutBlanks(command.substr(1))))) {
    // "D 1 800" dials "1800". Only the bare "D" leaves the number empty, and it dials "0".
    const std::string number = WithoutBlanks(command.substr(1));
    Dial(number.empty() ? "0" : number, nowMs);
  } else {
    Send(std::string(kUnknownCommand), nowMs);
  }
}

void Network::Dial(const std::string& number, int64_t nowMs) {
  const Rule& rule = scenario_.RuleFor(number);
  // Attempts are counted per dialed number, not per rule, and a new login does not reset them.
  // With outcomes busy and connect, attempt 0 is busy, attempt 1 connects, and attempt 2 takes
  // index min(2, 1) and connects again. The list must hold at least one outcome, or size() - 1
  // wraps round.
  size_t& attempt = attempts_[number];
  const Outcome outcome = rule.outcomes[std::min(attempt, rule.outcomes.size() - 1)];
  ++attempt;
  // On a redial number refers to lastNumber_ itself, so lastNumber_ must not be cleared while this
  // method still uses number.
  lastNumber_ = number;
  const OutcomeText& text = TextOf(outcome);
  Schedule({nowMs, Step::Kind::Event, "dial " + number + " " + std::string(text.name)});
  // Set at once, not by a step, so that bytes behind the dial command in the same chunk already
  // count as sent during the call.
  dialing_ = true;
  int64_t due = nowMs + rule.delayMs;
  if (text.fails && rule.sameWrite) {
    Schedule({due, Step::Kind::Send, std::string(text.text) + std::string(kOutdialPrompt)});
  } else if (text.fails) {
    Schedule({due, Step::Kind::Send, std::string(text.text)});
    // This moves the end of the call too: with a delay of 300 ms the text goes out at 300, the
    // prompt at 400, and input counts again from 400.
    due += kPromptPauseMs;
    Schedule({due, Step::Kind::Send, std::string(kOutdialPrompt)});
  } else if (text.connects && !banner_.empty()) {
    // A board that plays comes with the connection in one write, its banner
    // too: a dialer that ends at the connection has all of it to hand on.
    Schedule({due, Step::Kind::Send,
              std::string(text.text) + std::string(kWelcomeBoardBefore) + rule.board +
                  std::string(kLineEnd) + banner_ + std::string(kLineEnd)});
    Schedule({due, Step::Kind::EnterState, {}, State::Connected});
  } else if (text.connects) {
    Schedule({due, Step::Kind::Send, std::string(text.text)});
    Schedule({due, Step::Kind::EnterState, {}, State::Connected});
    Schedule({due, Step::Kind::Send,
              std::string(kWelcomeBoardBefore) + rule.board + std::string(kLineEnd)});
  } else if (!text.text.empty()) {
    // An outcome that neither fails nor connects leaves the state at Outdial and sends no prompt.
    // One without a text sends nothing, yet its call still ends below.
    Schedule({due, Step::Kind::Send, std::string(text.text)});
  }
  // Queued last, so at an equal due time it runs after the state change, and the first byte let
  // through meets the new state.
  Schedule({due, Step::Kind::EndCall, {}});
}

void Network::AcceptServices(int64_t nowMs) {
  EnterState(State::Services, nowMs);
  if (scenario_.spaceBar) {
    awaitingBlank_ = true;
    Send(std::string(kSpaceBar), nowMs);
  } else {
    SendMenu(nowMs);
  }
}

void Network::SendMenu(int64_t nowMs) {
  std::string menu(kMenuTitle);
  for (const Service& s : scenario_.services)
    menu += std::string(kMenuIndent) + s.code + std::string(kMenuGap) + s.description +
            std::string(kLineEnd);
  menu += kMenuPrompt;
  Send(menu, nowMs);
}

void Network::AtServices(const std::string& line, int64_t nowMs) {
  const std::string code = TrimBlanks(line);
  if (code.empty()) {
    Send(std::string(kMenuPrompt), nowMs);
    return;
  }
  if (code == kServicesLogout) {
    LogOut(nowMs);
    return;
  }
  for (const Service& s : scenario_.services) {
    // An unavailable entry does not end the search, so a closed code and an unknown one get the
    // same answer after the loop.
    if (s.code == code && s.available) {
      Send(std::string(kCallingBefore) + code + std::string(kCallingAfter), nowMs);
      // Each call to a service begins at its first question, wherever the last one ended.
      galaxy_ = Galaxy::AwaitingReturn;
      EnterState(State::Service, nowMs);
      return;
    }
  }
  Send(std::string(kNotAvailableBefore) + code + std::string(kNotAvailableAfter), nowMs);
}

void Network::AtService(const std::string& line, int64_t nowMs) {
  const std::string answer = TrimBlanks(line);
  switch (galaxy_) {
    case Galaxy::AwaitingReturn:
      Send(std::string(kGalaxyGreeting), nowMs);
      galaxy_ = Galaxy::Graphics;
      break;
    case Galaxy::Graphics:
      if (answer == "Y" || answer == "N" || answer == "y" || answer == "n") {
        Send(std::string(kHandlePrompt), nowMs);
        galaxy_ = Galaxy::Handle;
      } else {
        Send(std::string(kGalaxyGreeting), nowMs);
      }
      break;
    case Galaxy::Handle:
      if (answer.empty()) {
        Send(std::string(kHandlePrompt), nowMs);
      } else {
        // Only the test for emptiness uses the trimmed text; the handle keeps its blanks as typed,
        // and the welcome repeats them.
        handle_ = line;
        Send(std::string(kPasswordPrompt), nowMs);
        galaxy_ = Galaxy::Password;
      }
      break;
    case Galaxy::Password:
      Send(std::string(kWelcomeHandleBefore) + handle_ + std::string(kLineEnd), nowMs);
      // No line typed leads out of Connected; only another Start brings the login back.
      EnterState(State::Connected, nowMs);
      break;
  }
}

void Network::Refuse(int64_t nowMs) {
  Send(std::string(kRefused) + LoginPrompt(), nowMs);
}

void Network::LogOut(int64_t nowMs) {
  // EnterState runs the queue, so the outputs come as this text, the state event, then the banner
  // with the prompt.
  Send(std::string(kLoggedOut), nowMs);
  EnterState(State::Login, nowMs);
  Send(std::string(kBanner) + LoginPrompt(), nowMs);
}

}  // namespace starlink_sim
