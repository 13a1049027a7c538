// The scenario: what each dialed number brings, attempt by attempt, the
// services menu and the network's habits. The file's grammar is in the
// manual page (SCENARIO); each kind of rule is read by a function of its own.
#pragma once

#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "starlink_sim/texts.h"

namespace starlink_sim {

inline constexpr int kDefaultDelayMs = 300;
// How a number without a rule answers when the scenario names no default.
inline constexpr Outcome kFallbackOutcomes[] = {Outcome::Busy, Outcome::Connect};

// How one number answers: one outcome per attempt, the last one repeated.
struct Rule {
  std::vector<Outcome> outcomes;
  int delayMs = kDefaultDelayMs;
  bool sameWrite = false;  // a failure's text and the prompt after it in one write
  std::string board = std::string(kDefaultBoard);
};

struct Service {
  std::string code;
  bool available = false;
  std::string description;
};

struct Scenario {
  std::map<std::string, Rule> numbers;  // by the digits dialed
  Rule fallback{{std::begin(kFallbackOutcomes), std::end(kFallbackOutcomes)}};
  std::vector<Service> services = DefaultServices();
  bool tryAgain = false;  // the first services login is asked for its password again
  bool spaceBar = false;  // the menu waits for a blank first

  const Rule& RuleFor(const std::string& number) const;
  static std::vector<Service> DefaultServices();
};

// Reads a scenario's text. On the first malformed line returns false and
// sets `error` to a message that names `fileName`, the line's number and
// what would be right; `scenario` is then not to be used.
bool ParseScenario(std::string_view text, std::string_view fileName, Scenario& scenario,
                   std::string& error);

// The outcome a scenario writes as `name`, or false.
bool OutcomeNamed(std::string_view name, Outcome& outcome);

}  // namespace starlink_sim
