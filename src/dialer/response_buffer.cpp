#include "dialer/response_buffer.h"

#include <algorithm>

namespace kestravo {

void ResponseBuffer::Append(std::string_view text) {
  if (text.size() >= kLimit) {
    // Only the newest kLimit characters can stay.
    dropped_ += text_.size() + (text.size() - kLimit);
    text_.assign(text.substr(text.size() - kLimit));
    return;
  }
  if (text_.size() + text.size() > 2 * kLimit) {
    const size_t cut = text_.size() - (kLimit - text.size());
    text_.erase(0, cut);
    dropped_ += cut;
  }
  text_.append(text);
}

void ResponseBuffer::Clear() {
  text_.clear();
  dropped_ = 0;
  for (Search& s : searches_) s.from = 0;
}

std::string_view ResponseBuffer::Text() const {
  const std::string_view all(text_);
  return all.size() > kLimit ? all.substr(all.size() - kLimit) : all;
}

bool ResponseBuffer::ClearThrough(std::string_view word) {
  const size_t at = Find(word);
  if (at == npos) return false;
  // Everything before Text() goes too; the searches keep their positions.
  const size_t cut = (text_.size() - Size()) + at + word.size();
  text_.erase(0, cut);
  dropped_ += cut;
  return true;
}

size_t ResponseBuffer::Find(std::string_view word) {
  auto it = std::find_if(searches_.begin(), searches_.end(),
                         [word](const Search& s) { return s.word == word; });
  if (it == searches_.end()) {
    searches_.push_back(Search{std::string(word), 0});
    it = searches_.end() - 1;
  }
  const uint64_t start = Start();
  const uint64_t end = start + Size();
  const uint64_t from = std::max(it->from, start);
  const size_t found = Text().find(word, static_cast<size_t>(from - start));
  if (found != npos) {
    // Found it stays until the buffer is cleared or the word dropped out.
    it->from = start + found;
    return found;
  }
  // A word that arrives in pieces starts at most its length less one before
  // the end of what has been looked at.
  it->from = end - std::min<uint64_t>(end, word.empty() ? 0 : word.size() - 1);
  return npos;
}

}  // namespace kestravo
