// What the factory of lines (line/line_port) and the kinds of line it makes
// share: the waits a network line is allowed, and the options a port is
// made with. A header of its own, so that the kinds need not include the
// factory that makes them.
#pragma once

#include <string>

#include "line/uucp_lock.h"

namespace kestravo {

// How long a network line's connection may take to be made...
inline constexpr int kConnectWaitMs = 10000;
// ...and how long its server's answers to the settings may take.
inline constexpr int kAnswerWaitMs = 5000;

struct LineOptions {
  // The line named on the command line, which whichever port is opened
  // stands for instead of its variable's; empty: the variables decide.
  std::string lineName;
  std::string lockFolder = kLockFolder;  // for a device's UUCP lock file
  int connectWaitMs = kConnectWaitMs;    // for a network line's connection...
  int answerWaitMs = kAnswerWaitMs;      // ...and for its server's answers
};

}  // namespace kestravo
