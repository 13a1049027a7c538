/*
 * Runs a one-connection Telnet server in its own thread, which polls a wake pipe and either the
 * listener or the accepted connection. The test's calls change state under mutex_ and, where the
 * thread must act at once, write a byte to the pipe. Received bytes pass through Take, which sorts
 * them into data and option messages; Answer turns a message into a reply, and Queue appends it to
 * outgoing_ for Run to send. The Wait calls sleep on changed_, which the thread notifies when
 * bytes arrive or the connection ends.
 */
#include "support/fake_com_port_server.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace kestravo::test {
namespace {

// WILL, WONT, DO and DONT are the consecutive values 251 to 254; Take relies on this to recognise
// a negotiation by range.
constexpr uint8_t kIac = 255, kSb = 250, kSe = 240, kWill = 251, kDo = 253, kDont = 254;
constexpr uint8_t kComPort = 44;

std::string Negotiate(uint8_t verb, uint8_t option) {
  return std::string{static_cast<char>(kIac), static_cast<char>(verb), static_cast<char>(option)};
}

}  // namespace

// The bytes 1, 255 come out as 255 250 44 1 255 255 255 240: a lone 255 inside would read as the
// start of a command.
std::string ComPortFrame(const std::string& message) {
  std::string out{static_cast<char>(kIac), static_cast<char>(kSb), static_cast<char>(kComPort)};
  for (char c : message) {
    out += c;
    if (static_cast<uint8_t>(c) == kIac) out += c;
  }
  out += static_cast<char>(kIac);
  out += static_cast<char>(kSe);
  return out;
}

FakeComPortServer::FakeComPortServer(Script script) : script_(std::move(script)) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (listener_ < 0 ||
      bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 4) != 0)
    return;
  socklen_t length = sizeof address;
  getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  // Non-blocking at both ends: draining must stop when the pipe is empty, and a test writing with
  // mutex_ held must not stall on a full one.
  if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) return;
  thread_ = std::thread([this] { Run(); });
}

FakeComPortServer::~FakeComPortServer() {
  {
    // The lock ends before the join: Run needs mutex_ to see stop_, so joining with it held would
    // deadlock.
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  if (wake_[1] >= 0) {
    const char byte = 0;
    (void)!write(wake_[1], &byte, 1);
  }
  if (thread_.joinable()) thread_.join();
  for (int fd : {listener_, wake_[0], wake_[1]})
    if (fd >= 0) close(fd);
}

// An empty string only wakes the thread out of poll. A failed write on a full pipe loses nothing,
// since the bytes already in it wake the thread too.
void FakeComPortServer::Queue(const std::string& bytes) {
  outgoing_ += bytes;
  const char byte = 0;
  (void)!write(wake_[1], &byte, 1);
}

void FakeComPortServer::Send(const std::string& bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  Queue(bytes);
}

void FakeComPortServer::HoldPurges(bool hold) {
  std::lock_guard<std::mutex> lock(mutex_);
  script_.answerPurges = !hold;
}

void FakeComPortServer::HoldSettings(bool hold) {
  std::lock_guard<std::mutex> lock(mutex_);
  script_.answerSettings = !hold;
}

// The held answers already carry their raised command byte and only need framing. Purges that come
// later are still held until HoldPurges(false).
void FakeComPortServer::AnswerPurges() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const std::string& purge : heldPurges_) Queue(ComPortFrame(purge));
  heldPurges_.clear();
}

void FakeComPortServer::CloseConnection() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Run closes only once outgoing_ is empty, so bytes queued earlier still go out first.
  closeConnection_ = true;
  Queue("");
}

void FakeComPortServer::ResetConnection() {
  std::lock_guard<std::mutex> lock(mutex_);
  resetConnection_ = true;
  Queue("");
}

void FakeComPortServer::AnswerSettings(bool answer, uint32_t answeredRate) {
  std::lock_guard<std::mutex> lock(mutex_);
  script_.answerSettings = answer;
  script_.answeredRate = answeredRate;
}

void FakeComPortServer::Flood(const std::string& pattern, bool reading) {
  std::lock_guard<std::mutex> lock(mutex_);
  flood_ = pattern;
  floodReads_ = reading;
  Queue("");
}

uint64_t FakeComPortServer::Flooded() {
  std::lock_guard<std::mutex> lock(mutex_);
  return flooded_;
}

template <typename Done>
static bool WaitOn(std::mutex& mutex, std::condition_variable& changed, int timeoutMs, Done done) {
  std::unique_lock<std::mutex> lock(mutex);
  return changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), done);
}

bool FakeComPortServer::WaitForData(const std::string& text, int timeoutMs) {
  return WaitOn(mutex_, changed_, timeoutMs, [&] { return data_.find(text) != std::string::npos; });
}

bool FakeComPortServer::WaitForMessage(const std::string& message, int timeoutMs, size_t times) {
  return WaitOn(mutex_, changed_, timeoutMs, [&] {
    // Counts every equal message since the start, not since the call: waiting for a second one
    // needs times = 2.
    size_t seen = 0;
    for (const std::string& m : messages_) seen += m == message;
    return seen >= times;
  });
}

bool FakeComPortServer::WaitForClose(int timeoutMs) {
  return WaitOn(mutex_, changed_, timeoutMs, [&] { return closed_; });
}

std::string FakeComPortServer::Data() {
  std::lock_guard<std::mutex> lock(mutex_);
  return data_;
}

std::vector<std::string> FakeComPortServer::Messages() {
  std::lock_guard<std::mutex> lock(mutex_);
  return messages_;
}

// With mutex_ held.
void FakeComPortServer::Answer(const std::string& message) {
  if (message.empty()) return;
  const auto command = static_cast<uint8_t>(message[0]);
  std::string answer = message;
  // A reply's command byte is the request's plus 100, so purge 12 is answered as 112 with its
  // value echoed.
  answer[0] = static_cast<char>(command + 100);
  switch (command) {
    case 1:
      if (!script_.answerSettings) return;
      if (script_.answeredRate != 0) {
        const uint32_t r = script_.answeredRate;
        // The rate goes out high byte first: 2400 gives 101, 0, 0, 9, 96.
        answer = std::string{static_cast<char>(101), static_cast<char>(r >> 24),
                             static_cast<char>(r >> 16), static_cast<char>(r >> 8),
                             static_cast<char>(r)};
      }
      break;
    case 2:
    case 3:
    case 4:
    case 5:
      if (!script_.answerSettings) return;
      break;
    case 12:
      if (!script_.answerPurges) {
        heldPurges_.push_back(answer);
        return;
      }
      break;
    default:
      break;
  }
  Queue(ComPortFrame(answer));
}

// With mutex_ held: the client's bytes through a Telnet server's parser.
void FakeComPortServer::Take(const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const uint8_t b = bytes[i];
    // The state lives in members because a sequence may be cut between two reads; the next call
    // goes on where this one stopped.
    switch (state_) {
      case State::Data:
        if (b == kIac) {
          state_ = State::Iac;
        } else {
          data_ += static_cast<char>(b);
        }
        break;
      case State::Iac:
        if (b == kIac) {
          data_ += static_cast<char>(b);
          state_ = State::Data;
        } else if (b == kSb) {
          sub_.clear();
          state_ = State::Sub;
        } else if (b >= kWill && b <= kDont) {
          verb_ = b;
          state_ = State::Negotiation;
        } else {
          state_ = State::Data;
        }
        break;
      case State::Negotiation:
        state_ = State::Data;
        break;
      case State::Sub:
        if (b == kIac) {
          state_ = State::SubIac;
        } else {
          sub_ += static_cast<char>(b);
        }
        break;
      case State::SubIac:
        if (b == kSe) {
          // sub_ starts with the option number; subnegotiations of other options, or empty ones,
          // are neither recorded nor answered.
          if (!sub_.empty() && static_cast<uint8_t>(sub_[0]) == kComPort) {
            messages_.push_back(sub_.substr(1));
            Answer(messages_.back());
          }
          state_ = State::Data;
        } else if (b == kIac) {
          sub_ += static_cast<char>(b);
          state_ = State::Sub;
        } else {
          state_ = State::Data;
        }
        break;
    }
  }
  changed_.notify_all();
}

void FakeComPortServer::Run() {
  int connection = -1;
  for (;;) {
    pollfd watched[2] = {{wake_[0], POLLIN, 0}, {connection >= 0 ? connection : listener_, 0, 0}};
    {
      // Released before poll, which may wait without end, so that the test's calls can get in.
      std::lock_guard<std::mutex> lock(mutex_);
      if (stop_) break;
      if (connection < 0) {
        watched[1].events = closed_ ? 0 : POLLIN;
      } else if (!flood_.empty()) {
        watched[1].events = static_cast<short>(POLLOUT | (floodReads_ ? POLLIN : 0));
      } else {
        // POLLOUT only with bytes waiting: an idle socket is nearly always writable, and poll
        // would return at once, over and over.
        watched[1].events = static_cast<short>(POLLIN | (outgoing_.empty() ? 0 : POLLOUT));
      }
    }
    if (poll(watched, 2, -1) < 0 && errno != EINTR) break;
    if ((watched[0].revents & POLLIN) != 0) {
      char drain[64];
      while (read(wake_[0], drain, sizeof drain) > 0) {
      }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (stop_) break;
    if (connection < 0) {
      if ((watched[1].revents & POLLIN) == 0) continue;
      connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      switch (script_.negotiation) {
        case Negotiation::Agree:
          // Appended, so anything the test sent before the client came goes out ahead of the
          // negotiation.
          outgoing_ += Negotiate(kDo, kComPort) + Negotiate(kDo, 0) + Negotiate(kWill, 0) +
                       Negotiate(kDo, 3) + Negotiate(kWill, 3);
          break;
        case Negotiation::Refuse:
          outgoing_ += Negotiate(kDont, kComPort);
          break;
        case Negotiation::Silent:
          break;
        case Negotiation::Close:
          outgoing_ += script_.closingText;
          closeConnection_ = true;
          break;
      }
      // A reset asked for before the connection was taken comes at once.
      if (!resetConnection_) continue;
    }
    if (resetConnection_) {
      // Lingering on with zero seconds makes close send RST instead of an orderly FIN.
      const linger reset{1, 0};
      setsockopt(connection, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
      close(connection);
      connection = -1;
      closed_ = true;
      resetConnection_ = false;
      changed_.notify_all();
      continue;
    }
    // Tops the queue up with whole patterns to at least 64 KiB: a pattern of 1000 bytes stops at
    // 66000. A requested close stops the refill so that the queue can drain.
    if (!flood_.empty() && !closeConnection_) {
      while (outgoing_.size() < 65536) outgoing_ += flood_;
    }
    if ((flood_.empty() || floodReads_) &&
        (watched[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      uint8_t buffer[4096];
      const ssize_t n = recv(connection, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0) {
        Take(buffer, static_cast<size_t>(n));
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        close(connection);
        connection = -1;
        closed_ = true;
        changed_.notify_all();
        continue;
      }
    }
    while (!outgoing_.empty()) {
      const ssize_t n =
          send(connection, outgoing_.data(), outgoing_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      // The kernel's buffer is full or the send failed; the rest stays queued, and MSG_NOSIGNAL
      // keeps a gone client from killing the tests with SIGPIPE.
      if (n <= 0) break;
      outgoing_.erase(0, static_cast<size_t>(n));
      if (!flood_.empty()) flooded_ += static_cast<uint64_t>(n);
    }
    // A flood ends when the client has gone.
    const bool floodEnds = !flood_.empty() && (watched[1].revents & (POLLHUP | POLLERR)) != 0;
    // A flood that does not read never reaches recv, so a hang-up or error from poll is its sign
    // that the client has gone.
    if ((closeConnection_ && outgoing_.empty()) || floodEnds) {
      close(connection);
      connection = -1;
      closed_ = true;
      changed_.notify_all();
    }
  }
  if (connection >= 0) close(connection);
}

}  // namespace kestravo::test
