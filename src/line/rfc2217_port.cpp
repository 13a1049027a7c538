#include "line/rfc2217_port.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "base/clock.h"

namespace kestravo {
namespace {

// What data the port holds for Read at most; beyond it the socket is left
// unread, and the server is held back by TCP itself.
constexpr size_t kInputLimit = 65536;
constexpr size_t kHeardLimit = 80;

ComPortSettings SettingsFor(const LineFormat& format) {
  ComPortSettings settings;
  settings.rate = static_cast<uint32_t>(format.rate);
  settings.dataBits = format.dataBits;
  settings.parityCode = format.parityCode;
  settings.stopBits = format.stopBits;
  settings.flowControl = format.handshake == 1 ? kControlHardwareFlow : kControlNoFlow;
  return settings;
}

char ParityLetter(int parityCode) {
  return parityCode == 0 ? 'N' : parityCode == 1 ? 'O' : parityCode == 3 ? 'E' : '?';
}

// Why an open failed, each to follow "COM1: stands for NAME (VARIABLE), but ".

[[gnu::cold]] std::string ClosedBeforeReady(bool compressed, const std::string& heard) {
  if (compressed)
    return "the server there began to compress what it sends (COMPRESS2), which was refused.";
  return "the server there closed the connection before the line was ready" +
         (heard.empty() ? std::string() : " (it said \"" + heard + "\")") +
         ". Another program may be using the line: ser2net gives a line to one connection at a "
         "time.";
}

// What to do about a server that speaks no RFC 2217.
[[gnu::cold]] std::string AccepterAdvice(const std::string& hostAndPort) {
  return " Set the server's accepter to telnet(rfc2217), or name a raw TCP accepter as tcp:" +
         hostAndPort + ".";
}

[[gnu::cold]] std::string NoComPortControl(const std::string& seconds,
                                           const std::string& hostAndPort) {
  return "the server there did not take up serial-port control (Telnet's COM-PORT-OPTION, RFC "
         "2217) within " +
         seconds + ": it is no RFC 2217 server." + AccepterAdvice(hostAndPort);
}

[[gnu::cold]] std::string ComPortControlRefused(const std::string& hostAndPort) {
  return "the server there refuses serial-port control (Telnet's COM-PORT-OPTION, RFC 2217)." +
         AccepterAdvice(hostAndPort);
}

[[gnu::cold]] std::string SettingsUnanswered(const std::string& asked, const std::string& seconds) {
  return "the server there did not answer the line's settings (" + asked + ") within " + seconds +
         ".";
}

[[gnu::cold]] std::string SettingsNotTaken(const std::string& asked, const std::string& set) {
  return "the server there did not take the line's settings: asked " + asked + ", it set " + set +
         ".";
}

[[gnu::cold]] std::string PurgeUnanswered(const std::string& seconds) {
  return "the server there did not answer the purge of what its device had received "
         "(PURGE-DATA) within " +
         seconds + ".";
}

}  // namespace

Rfc2217Port::Rfc2217Port(std::string name, std::string host, uint16_t port, int connectWaitMs,
                         int answerWaitMs)
    : NetworkPort(std::move(name), std::move(host), port, connectWaitMs),
      answerWaitMs_(answerWaitMs) {}

Rfc2217Port::~Rfc2217Port() {
  Close(true);
}

std::string Rfc2217Port::SettingsText(const ComPortSettings& settings) const {
  return std::to_string(settings.rate) + " baud, " + std::to_string(settings.dataBits) +
         " data bits, parity " + ParityLetter(settings.parityCode) + ", " +
         std::to_string(settings.stopBits) + " stop bit" + (settings.stopBits == 1 ? "" : "s");
}

void Rfc2217Port::Data(const uint8_t* bytes, size_t count) {
  if (opening_) {
    // From before the open: not kept, but its first words may say why a
    // server closes the connection at once.
    for (size_t i = 0; i < count && heard_.size() < kHeardLimit; ++i)
      if (bytes[i] >= ' ' && bytes[i] <= '~') heard_ += static_cast<char>(bytes[i]);
    return;
  }
  if (session_.Discarding(now_)) return;
  input_.append(reinterpret_cast<const char*>(bytes), count);
}

void Rfc2217Port::ComPort(std::string_view message) {
  session_.Take(ReadComPortNotice(message), now_);
  // Data after the answer to the open's purge is the line's own.
  if (opening_ && openPurgeAsked_ && session_.PurgeAnswered()) opening_ = false;
}

bool Rfc2217Port::Flush() {
  if (fd_ < 0 || gone_) return false;
  std::string& outgoing = telnet_->Outgoing();
  size_t sent = 0;
  while (sent < outgoing.size()) {
    const int n = WriteSocket(reinterpret_cast<const uint8_t*>(outgoing.data() + sent),
                              static_cast<int>(std::min<size_t>(outgoing.size() - sent, 1 << 16)));
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  outgoing.erase(0, sent);
  HoldOrRelease();
  return !gone_;
}

void Rfc2217Port::HoldOrRelease() {
  // Held from the limit until all of it has gone: a server that takes a
  // little now and then is not read again for each little it takes.
  const size_t waiting = telnet_ != nullptr ? telnet_->Outgoing().size() : 0;
  if (waiting > kOutgoingLimit) held_ = true;
  if (waiting == 0) held_ = false;
}

bool Rfc2217Port::HoldsOwnOutput() const {
  return fd_ >= 0 && !gone_ && telnet_ != nullptr && !telnet_->Outgoing().empty();
}

std::string Rfc2217Port::TakeNote() {
  if (notes_.empty()) return {};
  std::string note = std::move(notes_.front());
  notes_.erase(notes_.begin());
  return note;
}

void Rfc2217Port::Heed() {
  if (telnet_->CompressionRefused() && !gone_) Note(Noted::Compression);
  if (!toldSkipping_ && telnet_->SkippedBytes() > 0) Note(Noted::Skipping);
  if (!toldHeld_ && Held()) Note(Noted::Held);
}

[[gnu::cold]] void Rfc2217Port::Note(Noted what) {
  switch (what) {
    case Noted::Compression:
      LineGone(ServerText() +
               " began to compress what it sends (COMPRESS2), which was refused: none of it can "
               "be read");
      break;
    case Noted::Skipping:
      toldSkipping_ = true;
      notes_.push_back("The server sent a Telnet subnegotiation longer than " +
                       std::to_string(kSubnegotiationLimit) +
                       " bytes: it is skipped, and none of it is shown.");
      break;
    case Noted::Held:
      toldHeld_ = true;
      notes_.push_back("The line takes nothing: " + ServerText() +
                       " reads nothing of what is sent to it. Esc leaves.");
      break;
  }
}

int Rfc2217Port::ReadThrough(int capacity) {
  // A server that reads nothing is not read either: its answers would pile
  // up without end.
  if (Held()) return 0;
  uint8_t raw[4096];
  const int n = ReadSocket(raw, std::min<int>(capacity, static_cast<int>(sizeof raw)));
  if (n <= 0) return n;
  now_ = MonotonicMs();
  const size_t held = input_.size();
  telnet_->Receive(raw, static_cast<size_t>(n), reader_);
  protocolBytes_ += static_cast<size_t>(n) - (input_.size() - held);
  // Answers to the server's negotiation go at once.
  Flush();
  Heed();
  return n;
}

template <typename Done>
bool Rfc2217Port::AwaitUntil(int64_t deadline, Done done, WaitNotice* notice) {
  left_ = false;
  for (;;) {
    const bool flushed = Flush();
    if (done()) return true;
    if (!flushed || gone_) return false;
    if (MonotonicMs() >= deadline) return false;
    // Bytes held for Read count against its limit, so that a long wait does
    // not gather without end: at the limit the socket is left unread, and
    // looked at again in a moment. While the server reads nothing, nothing
    // is read from it either.
    const bool full = input_.size() - inputAt_ >= kInputLimit || Held();
    short events = full ? 0 : POLLIN;
    if (!telnet_->Outgoing().empty()) events |= POLLOUT;
    const int64_t until = events == 0 ? std::min<int64_t>(deadline, MonotonicMs() + 10) : deadline;
    const LineWait::Result seen = wait_->WaitFor(events == 0 ? -1 : fd_, events, until, notice);
    if (seen.end == LineWait::End::Esc) {
      left_ = true;
      return false;
    }
    if (seen.end != LineWait::End::Ready) continue;
    const bool broken = (seen.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    if (full) {
      if (broken) return done();
      continue;
    }
    if (((seen.revents & POLLIN) != 0 || broken) && ReadThrough(4096) < 0) return done();
  }
}

void Rfc2217Port::SendControl(uint8_t value) {
  telnet_->SendComPort(ComPortSetControl(value));
}

bool Rfc2217Port::SendSettings(const LineFormat& format) {
  SetRate(format.rate);
  const ComPortSettings settings = SettingsFor(format);
  session_.AskedSettings(settings);
  telnet_->SendComPort(ComPortSetBaudRate(settings.rate));
  telnet_->SendComPort(ComPortSetDataSize(settings.dataBits));
  telnet_->SendComPort(ComPortSetParity(settings.parityCode));
  telnet_->SendComPort(ComPortSetStopSize(settings.stopBits));
  telnet_->SendComPort(ComPortSetControl(settings.flowControl));
  return Flush();
}

bool Rfc2217Port::Open(int16_t portNumber, const LineFormat& format) {
  Close(false);
  StartAfresh();
  if (!Connect(portNumber)) return false;
  const int64_t deadline = MonotonicMs() + answerWaitMs_;
  const std::string waiting = AnswersAwaited();
  WaitNotice notice{waiting, MonotonicMs(), false};
  return AgreeComPort(deadline, notice) && SetUpLine(format, deadline, notice);
}

void Rfc2217Port::StartAfresh() {
  telnet_ = std::make_unique<TelnetLink>();
  session_ = ComPortSession{};
  input_.clear();
  inputAt_ = 0;
  heard_.clear();
  dtr_ = rts_ = -1;
  opening_ = true;
  openPurgeAsked_ = false;
  notes_.clear();
  toldSkipping_ = toldHeld_ = held_ = false;
}

bool Rfc2217Port::AgreeComPort(int64_t deadline, WaitNotice& notice) {
  telnet_->Start();
  const TelnetOptions& options = telnet_->Options();
  if (!AwaitUntil(
          deadline, [&options] { return options.ComPortAgreed() || options.ComPortRefused(); },
          &notice)) {
    if (left_) return Leave();
    if (gone_) return FailClosed();
    return Fail(NoComPortControl(SecondsText(answerWaitMs_), HostAndPort()));
  }
  if (!options.ComPortAgreed()) return Fail(ComPortControlRefused(HostAndPort()));
  return true;
}

bool Rfc2217Port::SetUpLine(const LineFormat& format, int64_t deadline, WaitNotice& notice) {
  // The settings, and overruns to be reported.
  SendSettings(format);
  telnet_->SendComPort(ComPortSetLineStateMask(kLineStateOverrun));
  const bool answered = AwaitUntil(
      deadline, [this] { return session_.SettingsAnswered(); }, &notice);
  // Then what the server's device received before now is thrown away. The
  // purge waits for the settings' answers: a server may open its device
  // only once the connection is made, and answer a purge that comes before
  // the device is open without having purged anything.
  bool purged = false;
  if (answered) {
    telnet_->SendComPort(ComPortPurgeData(kPurgeReceive));
    session_.AskedPurge(MonotonicMs());
    openPurgeAsked_ = true;
    purged = AwaitUntil(
        deadline, [this] { return session_.PurgeAnswered(); }, &notice);
  }
  opening_ = false;
  if (left_) return Leave();
  if (gone_) return FailClosed();
  if (!answered)
    return Fail(SettingsUnanswered(SettingsText(session_.Asked()), SecondsText(answerWaitMs_)));
  if (!session_.SettingsAgree())
    return Fail(
        SettingsNotTaken(SettingsText(session_.Asked()), SettingsText(session_.Answered())));
  if (!purged) return Fail(PurgeUnanswered(SecondsText(answerWaitMs_)));
  return true;
}

[[gnu::cold]] bool Rfc2217Port::FailClosed() {
  return Fail(ClosedBeforeReady(telnet_->CompressionRefused(), heard_));
}

bool Rfc2217Port::Configure(const LineFormat& format) {
  left_ = false;
  lastOpenError_.left = false;
  if (fd_ < 0 || telnet_ == nullptr) return false;
  const std::string waiting = AnswersAwaited();
  WaitNotice notice{waiting, MonotonicMs(), false};
  const bool answered =
      !gone_ && SendSettings(format) &&
      AwaitUntil(
          MonotonicMs() + answerWaitMs_, [this] { return session_.SettingsAnswered(); }, &notice);
  if (answered && session_.SettingsAgree()) return true;
  // Esc in the wait: the program leaves, and nothing is to be told.
  lastOpenError_.left = left_;
  if (left_) return false;
  return RefuseNewSettings(answered);
}

std::string Rfc2217Port::AnswersAwaited() const {
  return "Waiting for the server at " + HostAndPort() + " to answer the line's settings ...";
}

[[gnu::cold]] bool Rfc2217Port::RefuseNewSettings(bool answered) {
  // Each failure says its own cause: the services switch tells it.
  if (gone_) return RefuseSettings("the line has gone: " + GoneText());
  if (!answered)
    return RefuseSettings("the server there did not answer the line's new settings (" +
                          SettingsText(session_.Asked()) + ") within " +
                          SecondsText(answerWaitMs_));
  return RefuseSettings("the server there did not take the line's new settings: asked " +
                        SettingsText(session_.Asked()) + ", it set " +
                        SettingsText(session_.Answered()));
}

void Rfc2217Port::Close(bool keepLine) {
  if (fd_ < 0) return;
  const int64_t deadline = MonotonicMs() + kCloseWaitMs;
  // A server that reads nothing takes no last words: neither the DTR
  // message nor a wait for its close would reach it, and the program must
  // not wait for it to end.
  if (Held()) LineGone(ServerText() + " reads nothing");
  if (!gone_ && telnet_ != nullptr && telnet_->Options().ComPortAgreed()) {
    // The line is left as the close says, whatever the driver wrote last.
    const int dtr = keepLine ? 1 : 0;
    if (dtr_ != dtr) SendControl(dtr == 1 ? kControlDtrOn : kControlDtrOff);
    dtr_ = dtr;
    AwaitUntil(deadline, [this] { return telnet_->Outgoing().empty(); });
  }
  Disconnect(deadline);
  input_.clear();
  inputAt_ = 0;
}

void Rfc2217Port::SetModemControl(uint8_t value) {
  if (fd_ < 0 || gone_ || !telnet_->Options().ComPortAgreed()) return;
  const int dtr = (value & kModemDtr) != 0 ? 1 : 0;
  const int rts = (value & kModemRts) != 0 ? 1 : 0;
  if (dtr != dtr_) SendControl(dtr == 1 ? kControlDtrOn : kControlDtrOff);
  if (rts != rts_) SendControl(rts == 1 ? kControlRtsOn : kControlRtsOff);
  dtr_ = dtr;
  rts_ = rts;
  Flush();
}

uint8_t Rfc2217Port::ModemStatus() {
  if (fd_ < 0 || gone_) return 0;
  // The notices come with the data: what has arrived is read first.
  if (input_.size() - inputAt_ < kInputLimit) ReadThrough(4096);
  if (gone_) return 0;
  return session_.ModemStatus();
}

int Rfc2217Port::Read(uint8_t* buffer, int capacity) {
  if (fd_ < 0) return -1;
  Flush();
  if (inputAt_ == input_.size() && !gone_) {
    input_.clear();
    inputAt_ = 0;
    if (ReadThrough(capacity) < 0 && input_.empty()) return -1;
  }
  const size_t held = input_.size() - inputAt_;
  if (held == 0) return gone_ ? -1 : 0;
  const size_t n = std::min<size_t>(held, static_cast<size_t>(capacity));
  std::memcpy(buffer, input_.data() + inputAt_, n);
  inputAt_ += n;
  return static_cast<int>(n);
}

int Rfc2217Port::Write(const uint8_t* data, int count) {
  if (fd_ < 0 || gone_) return -1;
  // What was queued before goes first; while it waits, or while the server
  // has asked us to pause, the transmitter is busy.
  if (!Flush()) return -1;
  if (!telnet_->Outgoing().empty() || session_.Suspended()) return 0;
  telnet_->SendData(data, static_cast<size_t>(count));
  if (!Flush()) return -1;
  Sent(count);
  return count;
}

bool Rfc2217Port::WaitWritable(int timeoutMs) {
  if (fd_ < 0 || gone_) return false;
  // A pause the server has asked for may be waiting to be read.
  if (input_.size() - inputAt_ < kInputLimit) ReadThrough(4096);
  const int64_t deadline = MonotonicMs() + timeoutMs;
  const bool ready =
      AwaitUntil(deadline, [this] { return telnet_->Outgoing().empty() && !session_.Suspended(); });
  const int64_t left = deadline - MonotonicMs();
  return ready && NetworkPort::WaitWritable(left > 0 ? static_cast<int>(left) : 0);
}

void Rfc2217Port::DiscardInput() {
  if (fd_ < 0 || gone_) return;
  input_.clear();
  inputAt_ = 0;
  if (telnet_->Options().ComPortAgreed()) {
    // Only what the server holds from its device for us: what it holds from
    // us for its device (a login just sent, say) still goes out.
    telnet_->SendComPort(ComPortPurgeData(kPurgeReceive));
    session_.AskedPurge(MonotonicMs());
    Flush();
  }
  // What the socket holds now is read, its data thrown away up to the
  // purge's answer, its messages kept; no more, so that a server that sends
  // without end does not keep the program here.
  for (size_t left = Unread(); left > 0 && input_.size() < kInputLimit;) {
    const int n = ReadThrough(static_cast<int>(std::min<size_t>(left, 4096)));
    if (n <= 0) break;
    left -= std::min(left, static_cast<size_t>(n));
  }
}

void Rfc2217Port::DiscardOutput() {
  if (fd_ < 0 || gone_ || !telnet_->Options().ComPortAgreed()) return;
  telnet_->SendComPort(ComPortPurgeData(kPurgeTransmit));
  Flush();
}

}  // namespace kestravo
