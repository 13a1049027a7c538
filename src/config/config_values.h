// The seven configuration texts and the login prefix derived from them.
#pragma once

#include <string>

namespace kestravo {

struct ConfigValues {
  std::string ComPort;
  std::string BaudRate;
  std::string StarlinkUser;
  std::string StarlinkPassword;
  std::string ControlCode;
  std::string GalaxyUser;
  std::string GalaxyPassword;
};

}  // namespace kestravo
