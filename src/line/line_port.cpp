/*
 * Provides a serial port whose kind is settled only when it is opened: Open picks the name, makes
 * the matching port and opens it, and the other calls are passed on to that port. While there is
 * none, before Open, after Close or after a failed Open, each call does nothing or returns a fixed
 * answer. The open error and the wait are kept outside the port, because they must outlast it.
 */
#include "line/line_port.h"

#include "line/line_name.h"
#include "line/rfc2217_port.h"
#include "line/tcp_port.h"
#include "line/tty_port.h"

namespace kestravo {
namespace {

// Owns at most one line at a time through line_, and every forwarding method tests it for null.
// The LineWait is not owned: the one given to SetLineWait must live as long as it is in use here.
class NamedLine : public SerialPort {
 public:
  explicit NamedLine(const LineOptions& options) : options_(options) {}

  bool Open(int16_t portNumber, const LineFormat& format) override {
    // The old line is closed and destroyed before the new name is even read, so a malformed name,
    // which returns early, leaves no line behind.
    if (line_ != nullptr) line_->Close(false);
    line_.reset();
    const bool commandLine = !options_.lineName.empty();
    // The variable is read anew at each Open. The parser's view is of a temporary string that ends
    // with this statement, which works because LineName holds copies.
    const LineName name = ParseLineName(commandLine ? options_.lineName : LineNameText(portNumber));
    switch (name.kind) {
      case LineKind::Device:
        line_ = std::make_unique<TtyPort>(options_.lockFolder, commandLine ? name.path : "");
        break;
      case LineKind::Tcp: {
        auto tcp =
            std::make_unique<TcpPort>(name.text, name.host, name.port, options_.connectWaitMs);
        if (commandLine) tcp->NamedOnCommandLine();
        line_ = std::move(tcp);
        break;
      }
      case LineKind::Rfc2217: {
        auto telnet = std::make_unique<Rfc2217Port>(name.text, name.host, name.port,
                                                    options_.connectWaitMs, options_.answerWaitMs);
        if (commandLine) telnet->NamedOnCommandLine();
        line_ = std::move(telnet);
        break;
      }
      case LineKind::Malformed:
        // There is no line to ask for its error, so it is put together here from the port, the
        // name, where the name came from and the accepted forms.
        lastOpenError_ = LineOpenError{portNumber, name.text, 0, false};
        lastOpenError_.commandLine = commandLine;
        lastOpenError_.explanation =
            std::string(portNumber == 0 ? "COM1" : "COM2") + ": stands for " + name.text + " (" +
            LineOrigin(portNumber, commandLine) + "), which is no line. " + AcceptedLineNames();
        return false;
    }
    // Set before Open so that the line already has the caller's wait while it is being opened.
    line_->SetLineWait(*wait_);
    const bool opened = line_->Open(portNumber, format);
    // Copied before a failed line is destroyed, and after a success too, so that an earlier
    // failure is not reported again.
    lastOpenError_ = line_->LastOpenError();
    if (!opened) line_.reset();
    return opened;
  }
  LineOpenError LastOpenError() const override { return lastOpenError_; }
  void SetLineWait(LineWait& wait) override {
    // Remembered for lines opened later, and passed on at once to one that exists.
    wait_ = &wait;
    if (line_ != nullptr) line_->SetLineWait(wait);
  }
  bool Configure(const LineFormat& format) override {
    if (line_ == nullptr) return false;
    const bool configured = line_->Configure(format);
    // A refused format leaves the line in place; only its error is copied to where LastOpenError
    // looks.
    if (!configured) lastOpenError_ = line_->LastOpenError();
    return configured;
  }
  void Close(bool keepLine) override {
    if (line_ == nullptr) return;
    line_->Close(keepLine);
    line_.reset();
  }
  // The line handed over stays here, closed, until its lock file is given
  // up too.
  int HandOver() override { return line_ != nullptr ? line_->HandOver() : -1; }
  // The line object stays even after this; Close or the next Open destroys it.
  void ReleaseHandedOver() override {
    if (line_ != nullptr) line_->ReleaseHandedOver();
  }
  void SetModemControl(uint8_t value) override {
    if (line_ != nullptr) line_->SetModemControl(value);
  }
  uint8_t ModemStatus() override { return line_ != nullptr ? line_->ModemStatus() : 0; }
  int Read(uint8_t* buffer, int capacity) override {
    return line_ != nullptr ? line_->Read(buffer, capacity) : -1;
  }
  int Write(const uint8_t* data, int count) override {
    return line_ != nullptr ? line_->Write(data, count) : -1;
  }
  void DiscardOutput() override {
    if (line_ != nullptr) line_->DiscardOutput();
  }
  void DiscardInput() override {
    if (line_ != nullptr) line_->DiscardInput();
  }
  uint64_t LostCount() override { return line_ != nullptr ? line_->LostCount() : 0; }
  // Without a line this returns false at once, and Pause returns at once as well, so neither slows
  // a loop that runs with no line.
  bool WaitWritable(int timeoutMs) override {
    return line_ != nullptr && line_->WaitWritable(timeoutMs);
  }
  void Pause(int timeoutMs) override {
    if (line_ != nullptr) line_->Pause(timeoutMs);
  }
  int Fd() const override { return line_ != nullptr ? line_->Fd() : -1; }
  // Having no line is not the same as a line that is gone: this is false before Open and after
  // Close.
  bool Gone() const override { return line_ != nullptr && line_->Gone(); }
  void MarkGone() override {
    if (line_ != nullptr) line_->MarkGone();
  }
  std::string GoneText() const override {
    // The qualified name calls the base class's version; without it this override would call
    // itself endlessly.
    return line_ != nullptr ? line_->GoneText() : SerialPort::GoneText();
  }
  bool HoldsOwnOutput() const override { return line_ != nullptr && line_->HoldsOwnOutput(); }
  void SendOwnOutput() override {
    if (line_ != nullptr) line_->SendOwnOutput();
  }
  bool ReadHeld() const override { return line_ != nullptr && line_->ReadHeld(); }
  uint64_t ProtocolBytesRead() const override {
    return line_ != nullptr ? line_->ProtocolBytesRead() : 0;
  }
  std::string TakeNote() override { return line_ != nullptr ? line_->TakeNote() : std::string(); }

 private:
  LineOptions options_;
  // Never null: it starts at the plain wait and is only ever replaced by the address of a
  // reference.
  LineWait* wait_ = &PlainLineWait();
  std::unique_ptr<SerialPort> line_;
  LineOpenError lastOpenError_;
};

}  // namespace

// Copies the options and opens nothing, so a malformed name is first noticed in Open.
std::unique_ptr<SerialPort> MakeLinePort(const LineOptions& options) {
  return std::make_unique<NamedLine>(options);
}

}  // namespace kestravo
