// What a Telnet link made of a server's bytes, kept for a test or a fuzz
// check to compare: the data, and each COM-PORT-OPTION message with the
// length of the data before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "line/telnet_link.h"

namespace kestravo::test {

struct TelnetRecord : TelnetLink::Sink {
  std::string data;
  std::vector<std::string> messages;
  std::vector<size_t> dataBefore;
  void Data(const uint8_t* bytes, size_t count) override {
    data.append(reinterpret_cast<const char*>(bytes), count);
  }
  void ComPort(std::string_view message) override {
    messages.emplace_back(message);
    dataBefore.push_back(data.size());
  }
};

}  // namespace kestravo::test
