/*
 * Turns a scenario's text into a Scenario, one line at a time. ParseScenario cuts a line into
 * fields, ReadRule picks the reader by the first field, and that reader returns an empty string or
 * the problem, to which ParseScenario adds the file name and line number. Number rules and network
 * habits go straight into the scenario, while services gather in Reading until the last line.
 * RuleFor then answers lookups by dialed number.
 */
#include "starlink_sim/scenario.h"

#include <charconv>
#include <set>

namespace starlink_sim {
namespace {

constexpr int kLongestDelayMs = 3600000;

std::vector<std::string> Fields(std::string_view line) {
  std::vector<std::string> fields;
  size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    size_t end = at;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
    // Blanks at the end of the line leave `end` equal to `at`, so they add no empty field.
    if (end > at) fields.emplace_back(line.substr(at, end - at));
    at = end;
  }
  return fields;
}

// A delay in milliseconds, digits only, within the longest delay.
bool ParseDelay(std::string_view text, int& ms) {
  const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), ms);
  // from_chars accepts a minus sign and only the upper limit is tested below, so without the test
  // of the first character "-5" would pass.
  return !text.empty() && text[0] != '-' && text[0] != '+' && problem == std::errc() &&
         end == text.data() + text.size() && ms <= kLongestDelayMs;
}

// An empty text is no number, although the loop alone would let it through.
bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string OutcomeNames() {
  std::string names;
  for (const OutcomeText& o : kOutcomes) {
    if (!names.empty()) names += ", ";
    names += o.name;
  }
  return names;
}

// Reads "busy,connect" and the options after it into `rule`; false with
// `problem` set when something is not right.
bool ReadOutcomes(const std::vector<std::string>& fields, size_t first, Rule& rule,
                  std::string& problem) {
  if (first >= fields.size()) {
    problem = "no outcomes; write them as a comma-separated list, for example busy,connect";
    return false;
  }
  rule.outcomes.clear();
  const std::string& list = fields[first];
  size_t at = 0;
  for (;;) {
    const size_t comma = list.find(',', at);
    // For "busy,connect" the comma is at 4, giving "busy"; `at` becomes 5 and the rest is
    // "connect". A comma at the end leaves an empty name, which is refused below.
    const std::string name =
        list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    Outcome outcome{};
    if (!OutcomeNamed(name, outcome)) {
      problem = name.empty() ? "an empty outcome in \"" + list + "\""
                             : "unknown outcome \"" + name + "\"";
      problem += "; the outcomes are " + OutcomeNames();
      return false;
    }
    rule.outcomes.push_back(outcome);
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  std::set<std::string> seen;
  for (size_t i = first + 1; i < fields.size(); ++i) {
    const std::string& option = fields[i];
    // The key is what stands before '=', or the whole option without one, so "delay=5 delay=9"
    // counts as given twice although the texts differ.
    const std::string key = option.substr(0, option.find('='));
    if (!seen.insert(key).second) {
      problem = "\"" + key + "\" given twice";
      return false;
    }
    if (option.rfind("delay=", 0) == 0) {
      const std::string value = option.substr(6);
      if (!ParseDelay(value, rule.delayMs)) {
        problem = "delay must be a number of milliseconds from 0 to " +
                  std::to_string(kLongestDelayMs) + ", not \"" + value + "\"";
        return false;
      }
    } else if (option == "same-write") {
      rule.sameWrite = true;
    } else if (option.rfind("board=", 0) == 0 && option.size() > 6) {
      // Fields splits at blanks, so a board's name must come as one word: "board=My_Board" becomes
      // "My Board". An empty "board=" falls through to the unknown option message.
      rule.board = option.substr(6);
      for (char& c : rule.board)
        if (c == '_') c = ' ';
    } else {
      problem = "unknown option \"" + option + "\"; the options are delay=MS, same-write and " +
                "board=NAME (underscores for blanks)";
      return false;
    }
  }
  return true;
}

// What the rules read so far have given, for the rules still to come.
struct Reading {
  // A reference, so rules are written directly into the caller's scenario, which must outlive the
  // reading.
  Scenario& scenario;
  std::vector<Service> services;         // in the order of their lines
  std::map<std::string, int> ruleLines;  // where each number (and "default") was given
};

// NUMBER OUTCOMES [options] and default OUTCOMES [options].
std::string NumberRule(const std::vector<std::string>& fields, int lineNumber, Reading& reading) {
  // Numbers are compared as text, so "0123" and "123" are different. "default" can share the map
  // because every other key is all digits.
  const std::string& head = fields[0];
  const auto earlier = reading.ruleLines.find(head);
  if (earlier != reading.ruleLines.end()) {
    return (head == "default" ? std::string("the default") : "number " + head) +
           " already has its rule on line " + std::to_string(earlier->second);
  }
  Rule rule;
  std::string problem;
  if (!ReadOutcomes(fields, 1, rule, problem)) return problem;
  // Recorded once the outcomes have been read without a problem. The choice below touches
  // `numbers` only for a number, so a default adds no entry there.
  reading.ruleLines[head] = lineNumber;
  (head == "default" ? reading.scenario.fallback : reading.scenario.numbers[head]) = rule;
  return "";
}

// service CODE available|unavailable DESCRIPTION...
std::string ServiceRule(const std::vector<std::string>& fields, Reading& reading) {
  if (fields.size() < 4 || (fields[2] != "available" && fields[2] != "unavailable"))
    return "write a service as: service CODE available|unavailable DESCRIPTION";
  if (fields[1] == kServicesLogout)
    return "\"" + fields[1] + "\" is the menu's logout and cannot be a service's code";
  // Codes are compared case-sensitively, so "GA" and "ga" can both be listed.
  for (const Service& s : reading.services)
    if (s.code == fields[1]) return "service " + fields[1] + " is listed twice";
  Service service{fields[1], fields[2] == "available", fields[3]};
  // The words are joined again with one blank each, so wider gaps in the file are not kept.
  for (size_t i = 4; i < fields.size(); ++i) service.description += " " + fields[i];
  reading.services.push_back(service);
  return "";
}

// network try-again, network space-bar.
std::string NetworkRule(const std::vector<std::string>& fields, Reading& reading) {
  // The exact field count refuses extra words after the habit. Giving the same habit twice changes
  // nothing.
  if (fields.size() == 2 && fields[1] == "try-again") {
    reading.scenario.tryAgain = true;
  } else if (fields.size() == 2 && fields[1] == "space-bar") {
    reading.scenario.spaceBar = true;
  } else {
    return "write \"network try-again\" or \"network space-bar\"";
  }
  return "";
}

// One line's rule, told by its first field; what is wrong with it, or "".
std::string ReadRule(const std::vector<std::string>& fields, int lineNumber, Reading& reading) {
  const std::string& head = fields[0];
  if (head == "default" || AllDigits(head)) return NumberRule(fields, lineNumber, reading);
  if (head == "service") return ServiceRule(fields, reading);
  if (head == "network") return NetworkRule(fields, reading);
  return "unknown rule \"" + head +
         "\"; a line begins with a number (digits), default, service or network";
}

}  // namespace

std::vector<Service> Scenario::DefaultServices() {
  std::vector<Service> services;
  for (const DefaultService& s : kDefaultServices)
    services.push_back({std::string(s.code), s.available, std::string(s.description)});
  return services;
}

// Looks up without adding an entry. The reference points into this scenario, so it must not be
// used after the scenario is gone or assigned anew.
const Rule& Scenario::RuleFor(const std::string& number) const {
  const auto found = numbers.find(number);
  return found == numbers.end() ? fallback : found->second;
}

// Leaves `outcome` untouched when the name is not found. Case matters: "connect" and "CONNECT" are
// different outcomes.
bool OutcomeNamed(std::string_view name, Outcome& outcome) {
  for (const OutcomeText& o : kOutcomes) {
    if (o.name == name) {
      outcome = o.outcome;
      return true;
    }
  }
  return false;
}

bool ParseScenario(std::string_view text, std::string_view fileName, Scenario& scenario,
                   std::string& error) {
  // Starts from the defaults, so nothing from an earlier reading remains and an empty text gives a
  // usable scenario.
  scenario = Scenario{};
  Reading reading{scenario, {}, {}};
  int lineNumber = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    // The last line may lack its newline; `at` then moves past the end and the loop stops.
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    // Counted before blank and comment lines are skipped, so messages give the line's real place
    // in the file.
    ++lineNumber;
    // A '#' begins a comment even inside a word, so no field can contain one.
    line = line.substr(0, line.find('#'));
    // Fields does not treat a carriage return as a blank; left in place, it would make the last
    // field "connect\r", an unknown outcome.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::vector<std::string> fields = Fields(line);
    if (fields.empty()) continue;
    const std::string problem = ReadRule(fields, lineNumber, reading);
    if (!problem.empty()) {
      error = std::string(fileName) + ":" + std::to_string(lineNumber) + ": " + problem;
      return false;
    }
  }
  // Listed services replace the default menu as a whole; with none listed, the defaults stay.
  if (!reading.services.empty()) scenario.services = reading.services;
  return true;
}

}  // namespace starlink_sim
