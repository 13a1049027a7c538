#include "dialer/response_buffer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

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

TEST(ResponseBuffer, AnswersEverySearchAsASearchOfTheWholeTextWould) {
  const std::vector<std::string> words = {"onnect", "busy", "log in:", ">", "ON LINE", "x"};
  const std::string letters = "onectbusylgi:> ONLIEx\r";
  std::mt19937 random(20261224);
  for (int run = 0; run < 40; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    ResponseBuffer buffer;
    PlainBuffer plain;
    for (int step = 0; step < 300; ++step) {
      const int what = static_cast<int>(random() % 100);
      if (what < 3) {
        buffer.Clear();
        plain.text.clear();
        continue;
      }
      if (what < 15) {
        const std::string& word = words[random() % words.size()];
        ASSERT_EQ(buffer.ClearThrough(word), plain.ClearThrough(word)) << "step " << step;
        ASSERT_EQ(buffer.Text(), plain.text) << "step " << step << " through " << word;
        continue;
      }
      // Mostly short reads, now and then one that passes the limit whole.
      const size_t length = what < 6 ? kLimit + random() % 50 : random() % (what < 20 ? 9000 : 12);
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
