#include "line/name_lookup.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace kestravo {
namespace {

// What the child writes: a header, then each address.
struct AnswerHeader {
  int32_t status = 0;  // getaddrinfo's return value
  int32_t error = 0;   // errno, for EAI_SYSTEM
  int32_t count = 0;   // addresses that follow
};
struct AddressHeader {
  int32_t family = 0;
  int32_t socketType = 0;
  int32_t protocol = 0;
  uint32_t length = 0;
};
constexpr size_t kMostAnswerBytes =
    sizeof(AnswerHeader) + kMostHostAddresses * (sizeof(AddressHeader) + sizeof(sockaddr_storage));

addrinfo Hints(int flags) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV | flags;
  return hints;
}

void Append(std::string& bytes, const void* data, size_t size) {
  bytes.append(static_cast<const char*>(data), size);
}

// getaddrinfo's answer as the child writes it.
std::string Answer(int status, int error, const addrinfo* addresses) {
  std::string bytes;
  AnswerHeader header{status, error, 0};
  std::string body;
  for (const addrinfo* a = addresses;
       a != nullptr && header.count < static_cast<int32_t>(kMostHostAddresses); a = a->ai_next) {
    if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
    const AddressHeader address{a->ai_family, a->ai_socktype, a->ai_protocol,
                                static_cast<uint32_t>(a->ai_addrlen)};
    Append(body, &address, sizeof address);
    Append(body, a->ai_addr, a->ai_addrlen);
    ++header.count;
  }
  Append(bytes, &header, sizeof header);
  return bytes + body;
}

// Reads the answer back; false when it is cut short or does not add up.
bool ReadAnswer(const std::string& bytes, Lookup& lookup) {
  AnswerHeader header;
  if (bytes.size() < sizeof header) return false;
  std::memcpy(&header, bytes.data(), sizeof header);
  if (header.count < 0 || header.count > static_cast<int32_t>(kMostHostAddresses)) return false;
  size_t at = sizeof header;
  for (int32_t i = 0; i < header.count; ++i) {
    AddressHeader address;
    if (bytes.size() - at < sizeof address) return false;
    std::memcpy(&address, bytes.data() + at, sizeof address);
    at += sizeof address;
    HostAddress host;
    if (address.length > host.address.size() || bytes.size() - at < address.length) return false;
    host.family = address.family;
    host.socketType = address.socketType;
    host.protocol = address.protocol;
    host.length = address.length;
    std::memcpy(host.address.data(), bytes.data() + at, address.length);
    at += address.length;
    lookup.addresses.push_back(host);
  }
  if (header.status == 0) {
    lookup.end = lookup.addresses.empty() ? LookupEnd::NotFound : LookupEnd::Found;
    if (lookup.addresses.empty()) lookup.reason = gai_strerror(EAI_NONAME);
  } else if (header.status == EAI_SYSTEM) {
    lookup.end = LookupEnd::Failed;
    lookup.error = header.error;
  } else {
    lookup.end = LookupEnd::NotFound;
    lookup.reason = gai_strerror(header.status);
  }
  return true;
}

// The child's whole life: nothing of the parent's runs in it. It starts
// with every signal blocked (the parent blocks them across the fork), so
// none reaches a handler of the parent's before the defaults are back.
[[noreturn]] void LookUpInChild(int out, const std::string& host, const std::string& service) {
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &byDefault, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  const addrinfo hints = Hints(0);
  addrinfo* addresses = nullptr;
  const int status = getaddrinfo(host.c_str(), service.c_str(), &hints, &addresses);
  const std::string bytes = Answer(status, status == EAI_SYSTEM ? errno : 0, addresses);
  // Far below a pipe's buffer: one write, never waiting.
  const ssize_t written = write(out, bytes.data(), bytes.size());
  _exit(written == static_cast<ssize_t>(bytes.size()) ? 0 : 1);
}

void Reap(pid_t child) {
  kill(child, SIGKILL);
  while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

Lookup LookUpHost(const std::string& host, uint16_t port, int64_t deadlineMs, LineWait& wait,
                  WaitNotice* notice) {
  Lookup lookup;
  const std::string service = std::to_string(port);
  // Digits need no resolver.
  const addrinfo numeric = Hints(AI_NUMERICHOST);
  addrinfo* addresses = nullptr;
  if (getaddrinfo(host.c_str(), service.c_str(), &numeric, &addresses) == 0) {
    const std::string bytes = Answer(0, 0, addresses);
    freeaddrinfo(addresses);
    if (!ReadAnswer(bytes, lookup)) lookup.end = LookupEnd::Failed;
    return lookup;
  }

  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    lookup.error = errno;
    return lookup;
  }
  // A signal that came between the fork and the child's reset of its
  // handlers would run the parent's in the child (the terminal's restore
  // among them): the fork is made with every signal blocked, and the
  // parent's come once it is made.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  sigprocmask(SIG_SETMASK, &all, &before);
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    LookUpInChild(fds[1], host, service);
  }
  const int forkError = errno;
  sigprocmask(SIG_SETMASK, &before, nullptr);
  if (child < 0) {
    lookup.error = forkError;
    close(fds[0]);
    close(fds[1]);
    return lookup;
  }
  close(fds[1]);
  std::string bytes;
  for (;;) {
    const LineWait::Result seen = wait.WaitFor(fds[0], POLLIN, deadlineMs, notice);
    if (seen.end != LineWait::End::Ready) {
      lookup.end = seen.end == LineWait::End::Esc ? LookupEnd::Esc : LookupEnd::TimeUp;
      break;
    }
    char buffer[4096];
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n > 0) {
      bytes.append(buffer, static_cast<size_t>(n));
      if (bytes.size() <= kMostAnswerBytes) continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      continue;
    }
    // The end of the answer: the child has written it and gone.
    if (!ReadAnswer(bytes, lookup)) {
      lookup = Lookup{};
      lookup.error = EIO;
    }
    break;
  }
  close(fds[0]);
  Reap(child);
  return lookup;
}

}  // namespace kestravo
