// What a test reads from a port of the line: everything that comes, until
// `wanted` bytes came or a wait of a few seconds found nothing more.
#pragma once

#include <poll.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "line/serial_port.h"

namespace kestravo::test {

inline std::string ReadPort(SerialPort& port, size_t wanted) {
  std::string got;
  while (got.size() < wanted) {
    uint8_t buffer[4096];
    const int n = port.Read(buffer, sizeof buffer);
    if (n < 0) break;
    if (n > 0) {
      got.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
      continue;
    }
    pollfd watched{port.Fd(), POLLIN, 0};
    if (poll(&watched, 1, 5000) <= 0) break;
  }
  return got;
}

}  // namespace kestravo::test
