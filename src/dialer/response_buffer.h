// The text received since it was last cleared, in which the dialer looks for
// the network's words.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestravo {

class ResponseBuffer {
 public:
  // The most text it holds. Appending past it drops the oldest characters,
  // so the newest text is always there to be searched.
  static constexpr size_t kLimit = 32767;

  static constexpr size_t npos = std::string_view::npos;

  // The room for the most text_ holds is taken once, so that a stream never
  // makes it grow: growing by doubling would leave every smaller block it
  // outgrew in the heap, and the last one twice the size it needs.
  ResponseBuffer() { text_.reserve(2 * kLimit); }

  void Append(std::string_view text);
  void Clear();
  // Drops the text up to the end of the first place where `word` stands and
  // keeps what came after it, so that a word which arrived in the same read
  // is still there to be found. False, with nothing changed, when the word
  // is not in the buffer.
  bool ClearThrough(std::string_view word);

  // Where `word` first stands in the buffer (exact, case-sensitive): its
  // offset in Text(), or npos. Each word remembers how far it has been
  // looked for, so a search costs time in proportion to the text added
  // since that word was last looked for, not to the whole buffer: an
  // endless stream without the word is as cheap as showing it.
  size_t Find(std::string_view word);
  bool Contains(std::string_view word) { return Find(word) != npos; }

  // The buffer's text, oldest first.
  std::string_view Text() const;
  size_t Size() const { return Text().size(); }

 private:
  struct Search {
    std::string word;
    uint64_t from = 0;  // stream position from which the word may yet start
  };

  // The stream position of Text()[0]: every character ever appended has one
  // position, counted from the last Clear. A search keeps its progress as
  // such a position, so dropping text from the front never moves it.
  uint64_t Start() const { return dropped_ + (text_.size() - Size()); }

  // text_ may run past kLimit before the surplus is cut away, so that a
  // steady stream moves the kept text only once per kLimit characters; the
  // buffer is its last kLimit characters.
  std::string text_;
  uint64_t dropped_ = 0;  // characters cut from the front of text_
  std::vector<Search> searches_;
};

}  // namespace kestravo
