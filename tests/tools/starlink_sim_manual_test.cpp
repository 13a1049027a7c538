// The network simulator's manual page is its contract. These tests hold the
// page to the simulator's own tables: every option with its value and its
// default, every outcome with the text it sends, every text the network
// sends of its own. The page is read as roff, with only the few macros and
// escapes it uses; one the reader does not know fails the tests, so that no
// text can hide behind it.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "starlink_sim/options.h"
#include "starlink_sim/scenario.h"
#include "starlink_sim/texts.h"
#include "support/temp_dir.h"

namespace kestravo::test {
namespace {

// A tagged paragraph (.TP) or an untagged one, with its text as the page
// shows it, font changes left out.
struct Entry {
  std::string tag;
  std::string body;
};
struct Section {
  std::string name;
  std::vector<Entry> entries;
  std::string Text() const {
    std::string text;
    for (const Entry& e : entries) text += e.tag + " " + e.body + " ";
    return text;
  }
  const Entry* Tagged(std::string_view tag) const {
    for (const Entry& e : entries)
      if (e.tag == tag) return &e;
    return nullptr;
  }
};
struct Manual {
  std::vector<Section> sections;
  std::vector<std::string> problems;  // what the reader did not know
  const Section* Named(std::string_view name) const {
    for (const Section& s : sections)
      if (s.name == name) return &s;
    return nullptr;
  }
};

// The text of a line with its escapes read.
std::string Unescape(std::string_view line, std::vector<std::string>& problems) {
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '\\') {
      out += line[i];
      continue;
    }
    const std::string_view rest = line.substr(i + 1);
    if (rest.rfind("fB", 0) == 0 || rest.rfind("fI", 0) == 0 || rest.rfind("fR", 0) == 0 ||
        rest.rfind("fP", 0) == 0) {
      i += 2;
    } else if (rest.rfind("(dq", 0) == 0) {
      out += '"';
      i += 3;
    } else if (!rest.empty() && (rest[0] == 'e' || rest[0] == '-' || rest[0] == ' ')) {
      out += rest[0] == 'e' ? '\\' : rest[0];
      i += 1;
    } else if (!rest.empty() && rest[0] == '&') {
      i += 1;
    } else {
      problems.push_back("an escape the reader does not know: " + std::string(line));
      break;
    }
  }
  return out;
}

// A macro line's arguments: separated by blanks, or quoted.
std::vector<std::string> Arguments(std::string_view text) {
  std::vector<std::string> arguments;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    if (i >= text.size()) break;
    std::string argument;
    if (text[i] == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i) argument += text[i];
      ++i;
    } else {
      for (; i < text.size() && text[i] != ' '; ++i) argument += text[i];
    }
    arguments.push_back(argument);
  }
  return arguments;
}

Manual ReadManual(const std::string& source) {
  Manual manual;
  manual.sections.push_back({"", {{}}});
  bool tagNext = false;
  const auto add = [&](const std::string& text) {
    Entry& entry = manual.sections.back().entries.back();
    if (tagNext) {
      entry.tag = text;
      tagNext = false;
    } else {
      entry.body += (entry.body.empty() ? "" : " ") + text;
    }
  };
  size_t at = 0;
  while (at < source.size()) {
    size_t end = source.find('\n', at);
    if (end == std::string::npos) end = source.size();
    const std::string_view line(source.data() + at, end - at);
    at = end + 1;
    if (line.empty() || line[0] != '.') {
      add(Unescape(line, manual.problems));
      continue;
    }
    if (line.rfind(".\\\"", 0) == 0) continue;  // a comment
    const size_t blank = line.find(' ');
    const std::string macro(line.substr(1, blank == std::string_view::npos ? blank : blank - 1));
    const std::vector<std::string> arguments =
        Arguments(blank == std::string_view::npos ? "" : line.substr(blank + 1));
    if (macro == "SH") {
      std::string name;
      for (const std::string& a : arguments) name += (name.empty() ? "" : " ") + a;
      manual.sections.push_back({name, {{}}});
    } else if (macro == "TP" || macro == "PP" || macro == "IP") {
      manual.sections.back().entries.push_back({});
      tagNext = macro == "TP";
    } else if (macro == "B" || macro == "I") {
      std::string text;
      for (const std::string& a : arguments) text += (text.empty() ? "" : " ") + a;
      add(Unescape(text, manual.problems));
    } else if (macro == "BR" || macro == "RB" || macro == "IR" || macro == "RI" || macro == "BI" ||
               macro == "IB") {
      std::string text;
      for (const std::string& a : arguments) text += a;
      add(Unescape(text, manual.problems));
    } else if (macro != "TH" && macro != "RS" && macro != "RE" && macro != "nf" && macro != "fi" &&
               macro != "ad" && macro != "nh") {
      manual.problems.push_back("a macro the reader does not know: " + std::string(line));
    }
  }
  return manual;
}

const Manual& TheManual() {
  static const Manual manual =
      ReadManual(ReadFile(std::string(KESTRAVO_SOURCE_DIR) + "/man/starlink_sim.1"));
  return manual;
}

// A text as the page writes it: \r and \n for the line's controls.
std::string AsWritten(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

TEST(StarlinkSimManual, TheReaderKnowsEverythingThePageUses) {
  const Manual& manual = TheManual();
  EXPECT_EQ(manual.problems, std::vector<std::string>{});
  for (const char* name : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "THE DIALOGUE", "SCENARIO",
                           "LOG", "EXIT STATUS"}) {
    EXPECT_NE(manual.Named(name), nullptr) << name;
  }
}

// The options the page describes are the table's, in its order, and the
// synopsis names each with its value.
TEST(StarlinkSimManual, DescribesEveryOptionOfTheTableAndNoOther) {
  const Manual& manual = TheManual();
  const Section* options = manual.Named("OPTIONS");
  const Section* synopsis = manual.Named("SYNOPSIS");
  ASSERT_NE(options, nullptr);
  ASSERT_NE(synopsis, nullptr);
  std::vector<std::string> described;
  for (const Entry& e : options->entries)
    if (!e.tag.empty()) described.push_back(e.tag);
  std::vector<std::string> table;
  for (const starlink_sim::OptionRow& row : starlink_sim::kOptionRows) {
    table.push_back(std::string(row.name) + " " + Lower(std::string(row.value)));
    SCOPED_TRACE(table.back());
    EXPECT_TRUE(Contains(synopsis->Text(), table.back())) << synopsis->Text();
  }
  for (std::string_view alone : {starlink_sim::kHelpOption, starlink_sim::kVersionOption}) {
    table.push_back(std::string(alone));
    EXPECT_TRUE(Contains(synopsis->Text(), alone)) << synopsis->Text();
  }
  EXPECT_EQ(described, table);
}

TEST(StarlinkSimManual, GivesEachOptionsDefault) {
  const Section* options = TheManual().Named("OPTIONS");
  ASSERT_NE(options, nullptr);
  const starlink_sim::Options defaults;
  for (const starlink_sim::OptionRow& row : starlink_sim::kOptionRows) {
    const std::string value =
        row.text != nullptr ? defaults.*row.text : std::to_string(defaults.*row.count);
    if (value.empty()) continue;
    SCOPED_TRACE(std::string(row.name) + " defaults to " + value);
    const Entry* entry =
        options->Tagged(std::string(row.name) + " " + Lower(std::string(row.value)));
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(Contains(entry->body, "default " + value) ||
                Contains(entry->body, "default \"" + value + "\""))
        << entry->body;
  }
}

TEST(StarlinkSimManual, GivesEachOutcomeWithTheTextItSends) {
  const Section* scenario = TheManual().Named("SCENARIO");
  ASSERT_NE(scenario, nullptr);
  for (const starlink_sim::OutcomeText& o : starlink_sim::kOutcomes) {
    SCOPED_TRACE(std::string(o.name));
    const Entry* entry = scenario->Tagged(o.name);
    ASSERT_NE(entry, nullptr);
    const std::string text = o.text.empty() ? "Nothing" : "\"" + AsWritten(o.text) + "\"";
    EXPECT_EQ(entry->body.rfind(text, 0), 0u) << "it begins with " << text << ": " << entry->body;
    EXPECT_EQ(Contains(entry->body, "then Connected"), o.connects) << entry->body;
  }
  EXPECT_TRUE(
      Contains(scenario->Text(), "default " + std::to_string(starlink_sim::kDefaultDelayMs)));
  std::string fallback;
  for (starlink_sim::Outcome o : starlink_sim::kFallbackOutcomes)
    fallback += (fallback.empty() ? "" : ",") + std::string(starlink_sim::TextOf(o).name);
  EXPECT_TRUE(Contains(scenario->Text(), "(default " + fallback + ")")) << fallback;
}

// Every text the network sends of its own is on the page as it goes out (a
// text around a value as its two pieces).
TEST(StarlinkSimManual, ShowsEveryTextTheNetworkSends) {
  std::string text;
  for (const Section& s : TheManual().sections) text += s.Text();
  for (const starlink_sim::NamedText& t : starlink_sim::kFixedTexts) {
    SCOPED_TRACE(std::string(t.name) + ": " + AsWritten(t.text));
    EXPECT_TRUE(Contains(text, AsWritten(t.text)));
  }
}

}  // namespace
}  // namespace kestravo::test
