#include "base/pc_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace kestravo {
namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The value of c as a digit of `base` (8 or 16), or -1.
int DigitValue(char c, int base) {
  int d = -1;
  if (c >= '0' && c <= '9') {
    d = c - '0';
  } else if (c >= 'a' && c <= 'f') {
    d = c - 'a' + 10;
  } else if (c >= 'A' && c <= 'F') {
    d = c - 'A' + 10;
  }
  return d < base ? d : -1;
}

// The whole number after the & of t: &H hexadecimal, &O or a bare & octal.
double ReadBased(std::string_view t) {
  size_t i = 1;
  int base = 8;
  if (i < t.size() && (t[i] == 'H' || t[i] == 'h')) {
    base = 16;
    ++i;
  } else if (i < t.size() && (t[i] == 'O' || t[i] == 'o')) {
    ++i;
  }
  double value = 0;
  for (; i < t.size(); ++i) {
    const int d = DigitValue(t[i], base);
    if (d < 0) break;
    value = value * base + d;
  }
  return value;
}

}  // namespace

double RoundHalfEven(double value) {
  // From 2^52 on every double is a whole number; NaN fails both tests.
  constexpr double kAllWhole = 4503599627370496.0;
  if (!(value > -kAllWhole && value < kAllWhole)) return value;
  // Within that range a 64-bit integer holds the whole part exactly, the
  // whole number below the value is one less for a negative fraction, and
  // the fraction taken away is exact too.
  const double truncated = static_cast<double>(static_cast<int64_t>(value));
  const double below = truncated > value ? truncated - 1 : truncated;
  const double fraction = value - below;
  double rounded = below;
  if (fraction > 0.5 || (fraction == 0.5 && static_cast<int64_t>(below) % 2 != 0))
    rounded = below + 1;
  // A value that rounds to zero keeps its sign, as -0.4 gives -0.
  if (rounded == 0) return std::signbit(value) ? -0.0 : 0.0;
  return rounded;
}

std::vector<std::string> TextLines(std::string_view text, size_t maxLines) {
  std::vector<std::string> lines;
  std::string current;
  for (const char c : text) {
    if (lines.size() >= maxLines || c == kDosEndOfFile) break;
    if (c == '\n') {
      if (!current.empty() && current.back() == '\r') current.pop_back();
      lines.push_back(std::move(current));
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty() && lines.size() < maxLines) {
    if (current.back() == '\r') current.pop_back();
    lines.push_back(std::move(current));
  }
  return lines;
}

std::string NumberToText(double value) {
  if (!std::isfinite(value)) return "";
  std::string text = value < 0 ? "-" : " ";
  const double magnitude = std::fabs(value);
  char buffer[64];
  std::to_chars_result r;
  if (magnitude < 1e15 && magnitude == static_cast<double>(static_cast<int64_t>(magnitude))) {
    r = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::fixed);
  } else {
    r = std::to_chars(buffer, buffer + sizeof buffer, magnitude);
  }
  std::string digits(buffer, r.ptr);
  std::replace(digits.begin(), digits.end(), 'e', 'E');
  // " 0.5" would read as the zero rule's " 0": the fraction goes without it.
  if (digits.size() > 1 && digits[0] == '0' && digits[1] == '.') digits.erase(0, 1);
  text += digits;
  // The zero rule: zero is held as the empty text.
  if (text.size() >= 2 && text[0] == ' ' && text[1] == '0') text.clear();
  return text;
}

double TextToNumber(std::string_view text) {
  std::string t;
  t.reserve(text.size());
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') t += c;
  if (!t.empty() && t[0] == '&') return ReadBased(t);

  size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  std::string whole, fraction;
  while (i < t.size() && IsDigit(t[i])) whole += t[i++];
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && IsDigit(t[i])) fraction += t[i++];
  }
  if (whole.empty() && fraction.empty()) return 0;

  // The exponent counts only when digits follow its letter and sign; held
  // far beyond any double's range so that it cannot overflow.
  long exponent = 0;
  if (i < t.size() && (t[i] == 'E' || t[i] == 'e' || t[i] == 'D' || t[i] == 'd')) {
    size_t j = i + 1;
    bool exponentNegative = false;
    if (j < t.size() && (t[j] == '+' || t[j] == '-')) exponentNegative = t[j++] == '-';
    for (; j < t.size() && IsDigit(t[j]); ++j)
      exponent = std::min(exponent * 10 + (t[j] - '0'), 100000L);
    if (exponentNegative) exponent = -exponent;
  }

  std::string number =
      (whole.empty() ? "0" : whole) + "." + fraction + "e" + std::to_string(exponent);
  double value = 0;
  const auto r = std::from_chars(number.data(), number.data() + number.size(), value);
  if (r.ec == std::errc::result_out_of_range) {
    // Where the first significant digit stands decides between too large
    // and too small.
    const size_t firstWhole = whole.find_first_not_of('0');
    long magnitude = 0;
    if (firstWhole != std::string::npos) {
      magnitude = static_cast<long>(whole.size() - firstWhole);
    } else {
      magnitude = -static_cast<long>(fraction.find_first_not_of('0'));
    }
    value = magnitude + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  }
  return negative ? -value : value;
}

int16_t PortFromText(std::string_view text) {
  const double value = TextToNumber(text);
  if (std::isnan(value)) return 0;
  if (value >= 32767) return 32767;
  if (value <= -32768) return -32768;
  return static_cast<int16_t>(RoundHalfEven(value));
}

std::string WrapWords(std::string_view text, size_t width) {
  std::string out;
  size_t lineStart = 0;
  while (lineStart <= text.size()) {
    const size_t end = std::min(text.find('\n', lineStart), text.size());
    std::string_view rest = text.substr(lineStart, end - lineStart);
    while (width > 0 && rest.size() > width) {
      // The last blank that leaves the part before it within the width, else
      // the first blank after a word too long for any line.
      size_t cut = rest.find_last_of(' ', width);
      if (cut == std::string_view::npos || rest.find_first_not_of(' ') > cut) {
        cut = rest.find(' ', rest.find_first_not_of(' '));
        if (cut == std::string_view::npos) break;
      }
      std::string_view head = rest.substr(0, cut);
      head = head.substr(0, head.find_last_not_of(' ') + 1);
      out.append(head);
      out += '\n';
      const size_t next = rest.find_first_not_of(' ', cut);
      rest = next == std::string_view::npos ? std::string_view() : rest.substr(next);
    }
    out.append(rest);
    if (end == text.size()) break;
    out += '\n';
    lineStart = end + 1;
  }
  return out;
}

}  // namespace kestravo
