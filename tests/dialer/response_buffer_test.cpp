#include "dialer/response_buffer.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "dialer/login_texts.h"

namespace kestravo {
namespace {

// The limit as a number, not as the class names it: a change of it is a
// change of what the dialer keeps, and fails here.
constexpr size_t kLimit = 32767;

// The buffer as plainly as it can be said: the newest kLimit characters of
// everything appended since the last clear, searched from its start.
struct PlainBuffer {
  std::string text;
  void Append(const std::string& more) {
    text += more;
    if (text.size() > kLimit) text.erase(0, text.size() - kLimit);
  }
  bool Contains(const std::string& word) const { return text.find(word) != std::string::npos; }
  size_t Find(const std::string& word) const { return text.find(word); }
  bool ClearThrough(const std::string& word) {
    const size_t at = text.find(word);
    if (at == std::string::npos) return false;
    text.erase(0, at + word.size());
    return true;
  }
};

// The seed of the random runs: KESTRAVO_BUFFER_SEED when set, else the one
// they were written with.
unsigned RandomSeed() {
  if (const char* given = std::getenv("KESTRAVO_BUFFER_SEED")) {
    unsigned seed = 0;
    const char* end = given + std::strlen(given);
    if (std::from_chars(given, end, seed).ptr == end) return seed;
    ADD_FAILURE() << "KESTRAVO_BUFFER_SEED is no number: " << given;
  }
  return 20261224;
}

TEST(ResponseBuffer, AnswersEverySearchAsASearchOfTheWholeTextWould) {
  const std::vector<std::string> words = {"onnect", "busy", "log in:", ">", "ON LINE", "x"};
  const std::string letters = "onectbusylgi:> ONLIEx\r";
  const unsigned seed = RandomSeed();
  std::cout << "seed " << seed << " (KESTRAVO_BUFFER_SEED=" << seed << " repeats it)\n";
  SCOPED_TRACE("KESTRAVO_BUFFER_SEED=" + std::to_string(seed));
  std::mt19937 random(seed);
  for (int run = 0; run < 40; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    ResponseBuffer buffer;
    PlainBuffer plain;
    for (int step = 0; step < 300; ++step) {
      const int what = static_cast<int>(random() % 100);
      if (what < 2) {
        buffer.Clear();
        plain.text.clear();
        continue;
      }
      if (what < 14) {
        const std::string& word = words[random() % words.size()];
        ASSERT_EQ(buffer.ClearThrough(word), plain.ClearThrough(word)) << "step " << step;
        ASSERT_EQ(buffer.Text(), plain.text) << "step " << step << " through " << word;
        continue;
      }
      // Mostly short reads, often long ones that take the buffer past its
      // limit, now and then one that passes the limit whole.
      const size_t length =
          what < 17 ? kLimit + random() % 50 : random() % (what < 30 ? 20000 : 12);
      std::string more;
      for (size_t i = 0; i < length; ++i) more += letters[random() % letters.size()];
      buffer.Append(more);
      plain.Append(more);
      ASSERT_EQ(buffer.Text(), plain.text) << "step " << step;
      for (const std::string& word : words) {
        ASSERT_EQ(buffer.Contains(word), plain.Contains(word)) << "step " << step << " " << word;
        ASSERT_EQ(buffer.Find(word), plain.Find(word)) << "step " << step << " " << word;
      }
    }
  }
}

// A word found and answered takes with it only what came up to its end: a
// prompt that came in the same read stays, and so does a word that is still
// arriving.
TEST(ResponseBuffer, ClearThroughAWordKeepsWhatCameAfterIt) {
  ResponseBuffer buffer;
  buffer.Append("Outdial port ready\r>\rCall failed: busy\r");
  EXPECT_TRUE(buffer.Contains(">"));  // the prompt before the failure, found early
  buffer.Append(">\rlog i");
  EXPECT_FALSE(buffer.Contains("log in:"));
  ASSERT_TRUE(buffer.ClearThrough("busy"));
  EXPECT_EQ(buffer.Text(), "\r>\rlog i");
  EXPECT_EQ(buffer.Find(">"), 1u);  // the one after the failure, not the one before
  EXPECT_FALSE(buffer.Contains("busy"));
  buffer.Append("n:");
  EXPECT_EQ(buffer.Find("log in:"), 3u);
  // Through the last character: nothing is left, and nothing is found.
  ASSERT_TRUE(buffer.ClearThrough("log in:"));
  EXPECT_EQ(buffer.Size(), 0u);
  EXPECT_FALSE(buffer.Contains(">"));
  // A word that is not there changes nothing.
  buffer.Append("ringing");
  EXPECT_FALSE(buffer.ClearThrough("busy"));
  EXPECT_EQ(buffer.Text(), "ringing");
}

TEST(ResponseBuffer, ClearThroughAtTheLimitKeepsTheNewestText) {
  ResponseBuffer buffer;
  // More than the limit in small reads: the buffer's front is cut away, and
  // a word beyond the cut is cleared through as anywhere else.
  for (int i = 0; i < 40; ++i) buffer.Append(std::string(1000, '.'));
  buffer.Append("busy\r>");
  ASSERT_EQ(buffer.Size(), kLimit);
  ASSERT_TRUE(buffer.ClearThrough("busy"));
  EXPECT_EQ(buffer.Text(), "\r>");
  buffer.Append(std::string(kLimit, 'x'));
  EXPECT_EQ(buffer.Size(), kLimit);
  EXPECT_FALSE(buffer.Contains(">"));
}

TEST(ResponseBuffer, KeepsTheNewestTextAtItsLimit) {
  ResponseBuffer buffer;
  buffer.Append(std::string(kLimit - 3, 'a'));
  EXPECT_EQ(buffer.Size(), kLimit - 3);
  buffer.Append("bbbbbb");
  EXPECT_EQ(buffer.Size(), kLimit);
  EXPECT_EQ(buffer.Text().substr(0, 3), "aaa");
  EXPECT_EQ(buffer.Text().substr(kLimit - 6), "bbbbbb");
  // A word that has just arrived is always there to be found.
  for (int i = 0; i < 100; ++i) buffer.Append(std::string(1000, '.'));
  buffer.Append("...busy");
  EXPECT_EQ(buffer.Size(), kLimit);
  EXPECT_TRUE(buffer.Contains("busy"));
}

// The dial wait looks for its words after every read, while a board's
// stream runs on far past the limit: a word is found in whichever read it
// comes, the reads at which the buffer cuts its front away among them.
TEST(ResponseBuffer, AWordIsFoundInWhicheverReadItComesAsTheStreamPassesTheLimit) {
  constexpr int kReads = 140;  // past the limit four times over
  const std::string read(1000, '.');
  for (int wordAt = 0; wordAt < kReads; ++wordAt) {
    SCOPED_TRACE("the word in read " + std::to_string(wordAt));
    ResponseBuffer buffer;
    for (int r = 0; r < wordAt; ++r) {
      buffer.Append(read);
      ASSERT_FALSE(buffer.Contains("busy"));
      ASSERT_FALSE(buffer.Contains(">"));
    }
    buffer.Append(read + "busy\r\n>");
    ASSERT_EQ(buffer.Find("busy"), buffer.Size() - 7);
    ASSERT_EQ(buffer.Find(">"), buffer.Size() - 1);
  }
}

TEST(ResponseBuffer, FindsAWordThatArrivesInPiecesAndLosesOneWhoseStartWasDropped) {
  ResponseBuffer buffer;
  buffer.Append("...c");
  EXPECT_FALSE(buffer.Contains("connect"));
  buffer.Append("on");
  EXPECT_FALSE(buffer.Contains("connect"));
  buffer.Append("nect 2400");
  EXPECT_TRUE(buffer.Contains("connect"));
  EXPECT_TRUE(buffer.Contains("connect"));  // found stays found until cleared

  buffer.Clear();
  EXPECT_FALSE(buffer.Contains("connect"));
  // A word found while it was the oldest text is lost once its first letters
  // are dropped to make room: what is left is no longer the word.
  buffer.Append("conn");
  buffer.Append("ect");
  EXPECT_TRUE(buffer.Contains("connect"));
  buffer.Append(std::string(kLimit - 5, '.'));
  EXPECT_EQ(buffer.Text().substr(0, 5), "nnect");
  EXPECT_FALSE(buffer.Contains("connect"));
  EXPECT_TRUE(buffer.Contains("nnect"));
}

// The network's words, each cut at every place and also arriving one
// character at a time, after text that was already looked through: found
// where it stands once its last character has come, and not before.
TEST(ResponseBuffer, FindsEveryNetworkWordWhereverTheReadsCutIt) {
  const std::string before = "Outdial 2 ready\r\n";
  for (std::string_view word : kNetworkWords) {
    for (size_t cut = 1; cut < word.size(); ++cut) {
      SCOPED_TRACE(std::string(word) + " cut after " + std::to_string(cut));
      ResponseBuffer buffer;
      buffer.Append(before);
      EXPECT_FALSE(buffer.Contains(word));
      buffer.Append(word.substr(0, cut));
      EXPECT_FALSE(buffer.Contains(word));
      buffer.Append(std::string(word.substr(cut)) + "\r\n");
      EXPECT_EQ(buffer.Find(word), before.size());
    }
    SCOPED_TRACE(std::string(word) + " one character at a time");
    ResponseBuffer buffer;
    buffer.Append(before);
    for (size_t i = 0; i + 1 < word.size(); ++i) {
      buffer.Append(word.substr(i, 1));
      ASSERT_FALSE(buffer.Contains(word)) << i;
    }
    buffer.Append(word.substr(word.size() - 1));
    EXPECT_EQ(buffer.Find(word), before.size());
  }
}

TEST(ResponseBuffer, ClearForgetsTheTextAndWhatWasFound) {
  ResponseBuffer buffer;
  buffer.Append("line busy\r>");
  EXPECT_TRUE(buffer.Contains("busy"));
  EXPECT_TRUE(buffer.Contains(">"));
  buffer.Clear();
  EXPECT_EQ(buffer.Size(), 0u);
  EXPECT_FALSE(buffer.Contains("busy"));
  buffer.Append("bu");
  buffer.Append("sy");
  EXPECT_TRUE(buffer.Contains("busy"));
}

}  // namespace
}  // namespace kestravo
