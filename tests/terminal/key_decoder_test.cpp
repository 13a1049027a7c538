#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scripted_console.h"

namespace kestravo {
namespace {

using test::keys::F;
namespace k = test::keys;

std::string Printable(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 0x21 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "<%02X>", c);
      out += hex;
    }
  }
  return out;
}

std::string Printable(const std::vector<PcKey>& keys) {
  std::string out;
  for (const PcKey& key : keys) out += "[" + Printable(key) + "]";
  return out;
}

// All bytes at once, then enough time for anything pending to be settled.
std::vector<PcKey> DecodeAll(const std::string& bytes) {
  KeyDecoder decoder;
  std::vector<PcKey> keys;
  decoder.Feed(bytes, 1000, keys);
  decoder.Decide(1000 + KeyDecoder::kEscWaitMs, keys);
  EXPECT_FALSE(decoder.Pending()) << Printable(bytes);
  return keys;
}

// The C1 controls that terminals may send, as UTF-8 characters.
namespace c1 {
const std::string kCsi = "\xc2\x9b";
const std::string kSs3 = "\xc2\x8f";
const std::string kDcs = "\xc2\x90";
const std::string kSos = "\xc2\x98";
const std::string kSt = "\xc2\x9c";
const std::string kOsc = "\xc2\x9d";
const std::string kPm = "\xc2\x9e";
const std::string kApc = "\xc2\x9f";
}  // namespace c1

struct DecodeCase {
  std::string bytes;
  std::vector<PcKey> keys;
};

TEST(KeyDecoderSequences, EachKeyInEachForm) {
  const std::vector<DecodeCase> cases = {
      // Cursor keys, normal and application mode.
      {"\x1b[A", {k::kUp}},
      {"\x1b[B", {k::kDown}},
      {"\x1b[C", {k::kRight}},
      {"\x1b[D", {k::kLeft}},
      {"\x1bOA", {k::kUp}},
      {"\x1bOB", {k::kDown}},
      {"\x1bOC", {k::kRight}},
      {"\x1bOD", {k::kLeft}},
      // Home and End in their xterm, VT220, rxvt and Linux console forms.
      {"\x1b[H", {k::kHome}},
      {"\x1b[F", {k::kEnd}},
      {"\x1bOH", {k::kHome}},
      {"\x1bOF", {k::kEnd}},
      {"\x1b[1~", {k::kHome}},
      {"\x1b[4~", {k::kEnd}},
      {"\x1b[7~", {k::kHome}},
      {"\x1b[8~", {k::kEnd}},
      // The editing keypad.
      {"\x1b[5~", {k::kPgUp}},
      {"\x1b[6~", {k::kPgDn}},
      {"\x1b[2~", {k::kIns}},
      {"\x1b[3~", {k::kDel}},
      // Function keys.
      {"\x1bOP", {F(1)}},
      {"\x1bOQ", {F(2)}},
      {"\x1bOR", {F(3)}},
      {"\x1bOS", {F(4)}},
      {"\x1b[11~", {F(1)}},
      {"\x1b[12~", {F(2)}},
      {"\x1b[13~", {F(3)}},
      {"\x1b[14~", {F(4)}},
      {"\x1b[15~", {F(5)}},
      {"\x1b[17~", {F(6)}},
      {"\x1b[18~", {F(7)}},
      {"\x1b[19~", {F(8)}},
      {"\x1b[20~", {F(9)}},
      {"\x1b[21~", {F(10)}},
      {"\x1b[23~", {F(11)}},
      {"\x1b[24~", {F(12)}},
      {"\x1b[[A", {F(1)}},
      {"\x1b[[B", {F(2)}},
      {"\x1b[[C", {F(3)}},
      {"\x1b[[D", {F(4)}},
      {"\x1b[[E", {F(5)}},
      {"\x1b[Z", {k::kShiftTab}},
      // With modifiers the key is the plain one.
      {"\x1b[1;5A", {k::kUp}},
      {"\x1b[1;2D", {k::kLeft}},
      {"\x1b[1;3H", {k::kHome}},
      {"\x1b[1;2P", {F(1)}},
      {"\x1b[3;5~", {k::kDel}},
      {"\x1b[15;2~", {F(5)}},
      // rxvt's shifted forms.
      {"\x1b[a", {k::kUp}},
      {"\x1b[2$", {k::kIns}},
      // Ordinary keys.
      {"\r", {k::kEnter}},
      {"\n", {k::kEnter}},
      {"\x7f", {k::kBackspace}},
      {"\b", {k::kBackspace}},
      {"\t", {k::kTab}},
      {"\x01", {"\x01"}},
      {"\x03", {"\x03"}},
      {"\x1a", {"\x1a"}},
      {"aZ 9~", {"a", "Z", " ", "9", "~"}},
      // Typed characters outside ASCII become their code page 437 codes.
      {"\xc3\xa9", {"\x82"}},          // e acute
      {"\xc3\x9c", {"\x9a"}},          // U umlaut
      {"\xc3\x91", {"\xa5"}},          // N tilde
      {"\xe2\x96\x91", {"\xb0"}},      // light shade
      {"\xe2\x94\x80", {"\xc4"}},      // single horizontal line
      {"\xe2\x82\xac", {}},            // euro sign: none in the PC's set
      {"\xf0\x9f\x98\x80", {}},        // an emoji: none either
      {"x\xe2\x82\xacy", {"x", "y"}},  // ... and nothing of it leaks
      // The glyphs of the PC's control codes are characters to whoever types
      // them; as codes they would be Esc, Enter, Backspace: not taken.
      {"\xe2\x86\x90", {}},  // left arrow, code 27
      {"\xe2\x99\xaa", {}},  // eighth note, code 13
      {"\xe2\x97\x98", {}},  // inverse bullet, code 8
      {"\xe2\x8c\x82"
       "a",
       {"a"}},  // house, code 127
      // Unknown or broken sequences are dropped whole.
      {"\x1b[99~", {}},
      {"\x1b[99~a", {"a"}},
      {"\x1b[?1;2c", {}},
      {"\x1b[200~", {}},
      {"\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20X", {}},
      {"\x1b[12 q", {}},
      {"\x1bOx", {}},
      {"\x1b[[Z", {}},
      {"\x1b[1\r", {k::kEnter}},
      {"\xc3"
       "a",
       {"a"}},
      {"\xa9", {}},
      {"\xe0\x80\xa9", {}},  // an overlong form of ')'
      {std::string(1, '\0'), {}},
      // Esc pressed twice, and Esc just before a key.
      {"\x1b\x1b", {k::kEsc, k::kEsc}},
      {"\x1b\x1b[A", {k::kEsc, k::kUp}},
      {"\x1b", {k::kEsc}},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(Printable(c.bytes));
    const std::vector<PcKey> keys = DecodeAll(c.bytes);
    EXPECT_EQ(Printable(keys), Printable(c.keys));
  }
}

TEST(KeyDecoderSequences, SplitAtEveryByteDecodesTheSame) {
  const std::vector<DecodeCase> cases = {
      {"\x1b[15~", {F(5)}},
      {"\x1bOP", {F(1)}},
      {"\x1b[1;5A", {k::kUp}},
      {"\x1b[[B", {F(2)}},
      {"\xe2\x96\x91", {"\xb0"}},
      {"\x1b[24~q", {F(12), "q"}},
      {"\x1b[99~b", {"b"}},
      {"\x1bN\r", {k::kEsc, "N", k::kEnter}},
      {"\x1b]0;t\x1b\\x", {"x"}},
      {"\x1bP1$r0m\x07y", {"y"}},
      {c1::kOsc + "0;t" + c1::kSt + "z", {"z"}},
      {"\x1b[2;2Rw", {"w"}},
      {c1::kCsi + "B", {k::kDown}},
  };
  for (const DecodeCase& c : cases) {
    for (size_t cut = 1; cut < c.bytes.size(); ++cut) {
      SCOPED_TRACE(Printable(c.bytes) + " cut after " + std::to_string(cut));
      KeyDecoder decoder;
      std::vector<PcKey> keys;
      decoder.Feed(c.bytes.substr(0, cut), 0, keys);
      decoder.Feed(c.bytes.substr(cut), 10, keys);
      decoder.Decide(10 + KeyDecoder::kEscWaitMs, keys);
      EXPECT_EQ(Printable(keys), Printable(c.keys));
    }
    SCOPED_TRACE(Printable(c.bytes) + " a byte at a time");
    KeyDecoder decoder;
    std::vector<PcKey> keys;
    for (size_t i = 0; i < c.bytes.size(); ++i) {
      decoder.Feed(c.bytes.substr(i, 1), static_cast<int64_t>(i) * 5, keys);
      decoder.Decide(static_cast<int64_t>(i) * 5 + 1, keys);
    }
    decoder.Decide(1000, keys);
    EXPECT_EQ(Printable(keys), Printable(c.keys));
  }
}

TEST(KeyDecoderEscape, LoneEscIsDecidedAfterTheWait) {
  KeyDecoder decoder;
  std::vector<PcKey> keys;
  EXPECT_EQ(decoder.MsUntilDecided(0), -1);
  decoder.Feed("\x1b", 100, keys);
  EXPECT_TRUE(keys.empty());
  EXPECT_EQ(decoder.MsUntilDecided(100), KeyDecoder::kEscWaitMs);
  decoder.Decide(129, keys);
  EXPECT_TRUE(keys.empty());
  EXPECT_EQ(decoder.MsUntilDecided(129), 1);
  decoder.Decide(130, keys);
  EXPECT_EQ(Printable(keys), Printable(std::vector<PcKey>{k::kEsc}));
  EXPECT_EQ(decoder.MsUntilDecided(130), -1);
  // What follows later is a key of its own.
  decoder.Feed("x", 200, keys);
  EXPECT_EQ(Printable(keys), Printable(std::vector<PcKey>{k::kEsc, "x"}));
}

TEST(KeyDecoderEscape, EscFollowedInTimeStartsASequence) {
  KeyDecoder decoder;
  std::vector<PcKey> keys;
  decoder.Feed("\x1b", 100, keys);
  decoder.Decide(120, keys);
  decoder.Feed("[", 120, keys);
  // Each byte restarts the wait.
  decoder.Decide(145, keys);
  EXPECT_TRUE(keys.empty());
  decoder.Feed("B", 145, keys);
  EXPECT_EQ(Printable(keys), Printable(std::vector<PcKey>{k::kDown}));
}

TEST(KeyDecoderEscape, SequenceCutOffByTheWaitIsDroppedNotTyped) {
  KeyDecoder decoder;
  std::vector<PcKey> keys;
  decoder.Feed("\x1b[1", 0, keys);
  decoder.Decide(KeyDecoder::kEscWaitMs, keys);
  EXPECT_FALSE(decoder.Pending());
  decoder.Feed("~", 100, keys);
  EXPECT_EQ(Printable(keys), Printable(std::vector<PcKey>{"~"}));
}

TEST(KeyDecoderEscape, EndlessSequenceIsDroppedUpToItsEndHoweverItArrives) {
  const std::string endless = "\x1b[" + std::string(300, '1');
  for (size_t cut : {size_t{0}, size_t{100}, size_t{255}, size_t{256}, size_t{257}, size_t{301}}) {
    SCOPED_TRACE("cut after " + std::to_string(cut));
    KeyDecoder decoder;
    std::vector<PcKey> keys;
    decoder.Feed(endless.substr(0, cut), 0, keys);
    decoder.Feed(endless.substr(cut), 1, keys);
    EXPECT_TRUE(keys.empty());
    // Its final byte ends it; what follows is read as keys.
    decoder.Feed("~x", 2, keys);
    EXPECT_EQ(Printable(keys), Printable(std::vector<PcKey>{"x"}));
    EXPECT_FALSE(decoder.Pending());
  }
  // One that never ends is given up at the wait, like any other.
  KeyDecoder decoder;
  std::vector<PcKey> keys;
  decoder.Feed(endless, 0, keys);
  decoder.Decide(KeyDecoder::kEscWaitMs, keys);
  EXPECT_FALSE(decoder.Pending());
  decoder.Feed("1", 100, keys);
  EXPECT_EQ(Printable(keys), Printable(std::vector<PcKey>{"1"}));
}

TEST(KeyDecoderEscape, EscThenAKeyTypedFastGivesBoth) {
  const std::vector<DecodeCase> cases = {
      {"\x1bN\r", {k::kEsc, "N", k::kEnter}},  // "Save changed data?" answered at once
      {"\x1bn\r", {k::kEsc, "n", k::kEnter}},
      {"\x1b\r", {k::kEsc, k::kEnter}},
      {"\x1bx", {k::kEsc, "x"}},  // Alt-x, which the program does not know
      {"\x1b\x7f", {k::kEsc, k::kBackspace}},
      {"\x1b\t", {k::kEsc, k::kTab}},
      {"\x1b 1", {k::kEsc, " ", "1"}},
      {"\x1b\xc3\xa9", {k::kEsc, "\x82"}},
      {"\x1b\x1bN", {k::kEsc, k::kEsc, "N"}},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(Printable(c.bytes));
    EXPECT_EQ(Printable(DecodeAll(c.bytes)), Printable(c.keys));
  }
  // Typed a few milliseconds apart, within the wait.
  KeyDecoder decoder;
  std::vector<PcKey> keys;
  decoder.Feed("\x1b", 0, keys);
  decoder.Feed("N", 8, keys);
  decoder.Feed("\r", 16, keys);
  EXPECT_EQ(Printable(keys), Printable(std::vector<PcKey>{k::kEsc, "N", k::kEnter}));
}

TEST(KeyDecoderEscape, BytesAfterTheWaitStartAfreshWithoutADecide) {
  // The caller was busy past the wait and never called Decide: the bytes
  // that come then still do not continue what was pending.
  struct Case {
    std::string first;
    std::string later;
    std::vector<PcKey> keys;
  };
  const std::vector<Case> cases = {
      {"\x1b", "[A", {k::kEsc, "[", "A"}},
      {"\xc3", "\xa9!", {"!"}},
      {"\x1b[1", "5~", {"5", "~"}},
      {"\x1b]0;", "ok", {"o", "k"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Printable(c.first) + " then " + Printable(c.later));
    KeyDecoder decoder;
    std::vector<PcKey> keys;
    decoder.Feed(c.first, 0, keys);
    decoder.Feed(c.later, KeyDecoder::kEscWaitMs, keys);
    decoder.Decide(1000, keys);
    EXPECT_EQ(Printable(keys), Printable(c.keys));
  }
}

TEST(KeyDecoderReplies, TerminalRepliesAreDroppedWhole) {
  const std::vector<DecodeCase> cases = {
      // Control strings, ended by BEL or ST in its 7-bit and UTF-8 forms.
      {"\x1b]11;rgb:0000/0000/0000\x07", {}},  // OSC: the background colour
      {"\x1b]0;title\x1b\\", {}},
      {"\x1bP1$r0m\x1b\\", {}},              // DCS: a setting asked for
      {"\x1b_Gi=1;OK\x1b\\", {}},            // APC
      {"\x1b^private\x1b\\", {}},            // PM
      {"\x1bXstring\x1b\\", {}},             // SOS
      {c1::kOsc + "0;title" + c1::kSt, {}},  // as UTF-8 C1 characters
      {c1::kDcs + "1$r0m\x07", {}},
      {c1::kApc + "x" + c1::kSt + c1::kPm + "y" + c1::kSt + c1::kSos + "z" + c1::kSt, {}},
      {"\x1b]52;c;" + std::string(5000, 'Q') + "\x07", {}},  // long, all dropped
      // Bodies hold any byte but their end, even what looks like a key.
      {"\x1b]0;a\rb\xc3\xa9[A\x07", {}},
      // What follows is read as keys; an ESC cuts a string short and starts
      // afresh.
      {"\x1b]11;x\ab", {"b"}},  // \a is BEL
      {"\x1b]11;x\x1b[A", {k::kUp}},
      // Cursor position reports, in both forms.
      {"\x1b[2;2R", {}},
      {"\x1b[24;80R", {}},
      {"\x1b[1;1R", {}},
      {"\x1b[12R", {}},
      {c1::kCsi + "2;2R", {}},
      // F1 to F4 in every form a terminal sends them.
      {"\x1bOR", {F(3)}},
      {"\x1b[13~", {F(3)}},
      {"\x1b[[C", {F(3)}},
      {"\x1b[R", {F(3)}},
      {"\x1b[1;2R", {F(3)}},
      {"\x1b[1;5R", {F(3)}},
      {"\x1b[1;16S", {F(4)}},
      {"\x1b[1;2P", {F(1)}},
      {c1::kCsi + "A", {k::kUp}},
      {c1::kSs3 + "Q", {F(2)}},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(Printable(c.bytes.substr(0, 40)));
    EXPECT_EQ(Printable(DecodeAll(c.bytes)), Printable(c.keys));
  }
}

TEST(KeyDecoderReplies, AStringWithoutItsEndIsGivenUpAtTheWait) {
  KeyDecoder decoder;
  std::vector<PcKey> keys;
  decoder.Feed("\x1b]11;rgb:00", 0, keys);
  EXPECT_TRUE(decoder.Pending());
  EXPECT_EQ(decoder.MsUntilDecided(0), KeyDecoder::kEscWaitMs);
  decoder.Decide(KeyDecoder::kEscWaitMs, keys);
  EXPECT_FALSE(decoder.Pending());
  decoder.Feed("ok", 100, keys);
  EXPECT_EQ(Printable(keys), Printable(std::vector<PcKey>{"o", "k"}));
}

}  // namespace
}  // namespace kestravo
