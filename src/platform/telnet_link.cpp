// libtelnet's header uses size_t without declaring it: <cstddef> comes
// first, with this file's own header.
#include "platform/telnet_link.h"

#include <dlfcn.h>
#include <libtelnet.h>

#include "platform/com_port_option.h"

namespace kestravo {

namespace {

// libtelnet is loaded when the first Telnet line is opened, not with the
// program: a program on a serial device, the common case, then neither maps
// it nor the compression library it brings, which would add about a tenth
// of its memory. Debian's libtelnet2 gives this name.
constexpr char kLibraryName[] = "libtelnet.so.2";

struct Library {
  decltype(&telnet_init) init = nullptr;
  decltype(&telnet_free) free = nullptr;
  decltype(&telnet_recv) recv = nullptr;
  decltype(&telnet_negotiate) negotiate = nullptr;
  decltype(&telnet_send) send = nullptr;
  decltype(&telnet_subnegotiation) subnegotiation = nullptr;
  std::string error;  // why it could not be loaded; empty once it is
};

template <typename Function>
bool Resolve(void* handle, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(handle, name));
  return function != nullptr;
}

Library Load() {
  Library library;
  void* handle = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    library.error = why != nullptr ? why : kLibraryName;
    return library;
  }
  if (!Resolve(handle, "telnet_init", library.init) ||
      !Resolve(handle, "telnet_free", library.free) ||
      !Resolve(handle, "telnet_recv", library.recv) ||
      !Resolve(handle, "telnet_negotiate", library.negotiate) ||
      !Resolve(handle, "telnet_send", library.send) ||
      !Resolve(handle, "telnet_subnegotiation", library.subnegotiation)) {
    library = Library{};
    library.error = std::string(kLibraryName) + " lacks the functions of libtelnet";
  }
  return library;
}

const Library& Telnet() {
  static const Library library = Load();
  return library;
}

}  // namespace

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
  if (Telnet().init == nullptr) return;
  state_->telnet = Telnet().init(kNoOptions, TelnetEvents::Handle, TELNET_FLAG_PROXY, this);
}

TelnetLink::~TelnetLink() {
  if (state_->telnet != nullptr) Telnet().free(state_->telnet);
}

bool TelnetLink::Ready() const {
  return state_->telnet != nullptr;
}

std::string TelnetLink::LoadError() {
  return Telnet().error.empty() ? "libtelnet could not make its state" : Telnet().error;
}

void TelnetLink::Start() {
  for (const TelnetNegotiation& offer : options_.Start()) Negotiate(offer);
}

void TelnetLink::Answer(TelnetNegotiation negotiation) {
  for (const TelnetNegotiation& answer : options_.Received(negotiation)) Negotiate(answer);
}

void TelnetLink::Negotiate(TelnetNegotiation negotiation) {
  if (state_->telnet == nullptr) return;
  Telnet().negotiate(state_->telnet, negotiation.verb, negotiation.option);
}

void TelnetLink::Receive(const uint8_t* bytes, size_t count, Sink& sink) {
  if (state_->telnet == nullptr || count == 0) return;
  sink_ = &sink;
  Telnet().recv(state_->telnet, reinterpret_cast<const char*>(bytes), count);
  sink_ = nullptr;
}

void TelnetLink::SendData(const uint8_t* bytes, size_t count) {
  if (state_->telnet == nullptr || count == 0) return;
  Telnet().send(state_->telnet, reinterpret_cast<const char*>(bytes), count);
}

void TelnetLink::SendComPort(std::string_view message) {
  if (state_->telnet == nullptr) return;
  Telnet().subnegotiation(state_->telnet, kComPortOption, message.data(), message.size());
}

}  // namespace kestravo
