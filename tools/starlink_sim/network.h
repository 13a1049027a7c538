// The network's side of the dialogue, free of any device: bytes and the
// time come in, the texts to send and the events to log come out, each at
// the moment it is due. The caller owns the line and the clock.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "starlink_sim/scenario.h"

namespace starlink_sim {

struct Account {
  std::string user;
  std::string password;
};

// One thing the network does: a text to write to the line (one write each)
// or an event for the log (without the "* ").
struct Output {
  enum class Kind { Send, Event };
  Kind kind;
  std::string text;
};

// Pre: every `nowMs` handed in is at least the one before.
class Network {
 public:
  // With a `banner`, a board answers every connection: the banner after the
  // welcome, then an echo of what it receives.
  Network(const Scenario& scenario, Account account, std::string prompt, std::string banner = {});

  // The banner and the login prompt.
  void Start(int64_t nowMs);
  // Bytes received from the line, in any chunks.
  void Receive(std::string_view bytes, int64_t nowMs);
  // The far end closed the line: a half-typed line is dropped.
  void LineClosed();
  // Runs the steps due by `nowMs`.
  void Advance(int64_t nowMs);
  // When the next timed step is due, or -1 when none is waiting.
  int64_t NextDueMs() const;
  // What the steps run so far did, in order; taken out.
  std::vector<Output> TakeOutputs();

 private:
  enum class State { Login, Outdial, Services, Service, Connected };
  enum class Galaxy { AwaitingReturn, Graphics, Handle, Password };
  struct Step {
    int64_t dueMs;
    enum class Kind { Send, Event, EnterState, EndCall } kind;
    std::string text;
    State state = State::Login;
  };

  static std::string_view NameOf(State state);
  void Schedule(Step step);
  void Send(std::string text, int64_t nowMs);
  void EnterState(State state, int64_t nowMs);
  void TakeByte(unsigned char byte, int64_t nowMs);
  void TakeLine(const std::string& line, int64_t nowMs);
  void AtLogin(const std::string& line, int64_t nowMs);
  void AtOutdial(const std::string& line, int64_t nowMs);
  void AtServices(const std::string& line, int64_t nowMs);
  void AtService(const std::string& line, int64_t nowMs);
  void Dial(const std::string& number, int64_t nowMs);
  void AcceptServices(int64_t nowMs);
  void SendMenu(int64_t nowMs);
  void Refuse(int64_t nowMs);
  void LogOut(int64_t nowMs);
  std::string LoginPrompt() const;

  const Scenario& scenario_;
  const Account account_;
  const std::string prompt_;
  const std::string banner_;

  State state_ = State::Login;
  bool loggedState_ = false;
  std::string line_;
  bool lineStarted_ = false;  // a printable byte has come since the last line end
  bool askedAgain_ = false;   // the one repeated password question has been asked
  bool awaitingPassword_ = false;
  bool awaitingBlank_ = false;
  bool dialing_ = false;  // what arrives during a call is not a command
  std::string lastNumber_;
  std::map<std::string, size_t> attempts_;
  Galaxy galaxy_ = Galaxy::AwaitingReturn;
  std::string handle_;

  std::deque<Step> steps_;  // by due time; steps due at the same time keep their order
  std::vector<Output> outputs_;
};

}  // namespace starlink_sim
