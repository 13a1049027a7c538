// A scripted Telnet server with COM-PORT-OPTION for the network line's
// tests, on 127.0.0.1 and a port of its own, in a thread of the test: it
// takes one connection, answers the negotiation and the settings as told,
// records what the client sent (its data apart, and each COM-PORT-OPTION
// message), and sends what the test gives it. Where a behaviour needs the
// real thing, the tests use ser2net (support/ser2net_process.h).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kestravo::test {

class FakeComPortServer {
 public:
  enum class Negotiation {
    Agree,   // DO COM-PORT-OPTION, BINARY and SGA both ways
    Refuse,  // DONT COM-PORT-OPTION
    Silent,  // nothing at all: a plain TCP listener
    Close,   // `closingText`, then the connection closed at once
  };
  struct Script {
    Negotiation negotiation = Negotiation::Agree;
    bool answerSettings = true;
    uint32_t answeredRate = 0;  // 0: the rate asked
    bool answerPurges = true;
    std::string closingText;
  };

  explicit FakeComPortServer(Script script);
  ~FakeComPortServer();
  FakeComPortServer(const FakeComPortServer&) = delete;
  FakeComPortServer& operator=(const FakeComPortServer&) = delete;

  uint16_t Port() const { return port_; }

  // Bytes for the client, sent as they stand (data must be escaped by the
  // caller), after everything sent before.
  void Send(const std::string& bytes);
  // Holds the answers to purges back from now (or no longer).
  void HoldPurges(bool hold);
  // Leaves the settings unanswered from now (or answers them again).
  void HoldSettings(bool hold);
  // Answers the purges held back so far.
  void AnswerPurges();
  // Closes the connection, as a server that goes away.
  void CloseConnection();
  // Resets the connection (a close with unsent bytes thrown away, RST).
  void ResetConnection();
  // Answers the settings from now on as told (0: the rate asked), or not.
  void AnswerSettings(bool answer, uint32_t answeredRate = 0);
  // From now on sends `pattern` over and over, as fast as the connection
  // takes it, until it is closed, and reads nothing more of the client
  // (unless `reading`).
  void Flood(const std::string& pattern, bool reading = false);
  // Bytes of the flood sent so far.
  uint64_t Flooded();

  // Waits until the client's data holds `text`, or its messages `times`
  // equal to `message`, for at most timeoutMs; true when it does.
  bool WaitForData(const std::string& text, int timeoutMs = 5000);
  bool WaitForMessage(const std::string& message, int timeoutMs = 5000, size_t times = 1);
  // Waits until the client has closed the connection.
  bool WaitForClose(int timeoutMs = 5000);

  std::string Data();
  std::vector<std::string> Messages();

 private:
  void Run();
  void Take(const uint8_t* bytes, size_t count);
  void Answer(const std::string& message);
  void Queue(const std::string& bytes);  // with mutex_ held

  Script script_;
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  uint16_t port_ = 0;
  std::thread thread_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::string outgoing_;
  bool stop_ = false;
  bool closeConnection_ = false;
  bool resetConnection_ = false;
  std::string flood_;
  bool floodReads_ = false;
  uint64_t flooded_ = 0;
  bool closed_ = false;
  std::string data_;
  std::vector<std::string> messages_;
  std::vector<std::string> heldPurges_;

  // The client's stream, parsed in the server's thread.
  enum class State { Data, Iac, Negotiation, Sub, SubIac } state_ = State::Data;
  uint8_t verb_ = 0;
  std::string sub_;
};

// IAC SB 44 message IAC SE, the message's 255s doubled.
std::string ComPortFrame(const std::string& message);

}  // namespace kestravo::test
