#include "platform/telnet_link.h"

// libtelnet's header uses size_t without including what declares it.
#include <libtelnet.h>

#include <cstddef>

#include "platform/com_port_option.h"

namespace kestravo {

struct TelnetLink::State {
  telnet_t* telnet = nullptr;
};

// libtelnet's events, handed to the link whose they are.
struct TelnetEvents {
  static void Handle(telnet_t*, telnet_event_t* event, void* user) {
    auto& link = *static_cast<TelnetLink*>(user);
    switch (event->type) {
      case TELNET_EV_DATA:
        if (link.sink_ != nullptr)
          link.sink_->Data(reinterpret_cast<const uint8_t*>(event->data.buffer), event->data.size);
        break;
      case TELNET_EV_SEND:
        link.outgoing_.append(event->data.buffer, event->data.size);
        break;
      case TELNET_EV_WILL:
        link.Answer({kTelnetWill, event->neg.telopt});
        break;
      case TELNET_EV_WONT:
        link.Answer({kTelnetWont, event->neg.telopt});
        break;
      case TELNET_EV_DO:
        link.Answer({kTelnetDo, event->neg.telopt});
        break;
      case TELNET_EV_DONT:
        link.Answer({kTelnetDont, event->neg.telopt});
        break;
      case TELNET_EV_SUBNEGOTIATION:
        if (event->sub.telopt == kComPortOption && link.sink_ != nullptr)
          link.sink_->ComPort(std::string_view(event->sub.buffer, event->sub.size));
        break;
      case TELNET_EV_WARNING:
      case TELNET_EV_ERROR:
        ++link.protocolErrors_;
        break;
      default:
        // Other commands (NOP, GA, a break) carry nothing for the line.
        break;
    }
  }
};

namespace {

// No table: in proxy mode libtelnet answers nothing itself.
const telnet_telopt_t kNoOptions[] = {{-1, 0, 0}};

}  // namespace

TelnetLink::TelnetLink() : state_(std::make_unique<State>()) {
  state_->telnet = telnet_init(kNoOptions, TelnetEvents::Handle, TELNET_FLAG_PROXY, this);
}

TelnetLink::~TelnetLink() {
  if (state_->telnet != nullptr) telnet_free(state_->telnet);
}

void TelnetLink::Start() {
  for (const TelnetNegotiation& offer : options_.Start()) Negotiate(offer);
}

void TelnetLink::Answer(TelnetNegotiation negotiation) {
  for (const TelnetNegotiation& answer : options_.Received(negotiation)) Negotiate(answer);
}

void TelnetLink::Negotiate(TelnetNegotiation negotiation) {
  if (state_->telnet == nullptr) return;
  telnet_negotiate(state_->telnet, negotiation.verb, negotiation.option);
}

void TelnetLink::Receive(const uint8_t* bytes, size_t count, Sink& sink) {
  if (state_->telnet == nullptr || count == 0) return;
  sink_ = &sink;
  telnet_recv(state_->telnet, reinterpret_cast<const char*>(bytes), count);
  sink_ = nullptr;
}

void TelnetLink::SendData(const uint8_t* bytes, size_t count) {
  if (state_->telnet == nullptr || count == 0) return;
  telnet_send(state_->telnet, reinterpret_cast<const char*>(bytes), count);
}

void TelnetLink::SendComPort(std::string_view message) {
  if (state_->telnet == nullptr) return;
  telnet_subnegotiation(state_->telnet, kComPortOption, message.data(), message.size());
}

}  // namespace kestravo
