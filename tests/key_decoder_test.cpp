/*
 * Feeds bytes to the key decoder and compares the keystrokes that come out, written as names, with
 * the expected text. Tables of cases pair a byte string with its keys, and the same tables are run
 * as one read, cut in two at each inner byte, and, for the first table, one byte at a time. A
 * decoder carries a half-read key from one decode_keys call to the next, while flush_key_decoder
 * settles what is still held, so the order of these calls is part of what is tested. Later tests
 * vary the terminal profile, check the reported status, and send bytes after a flush.
 */
#include "keys/key_decoder.h"

#include <gtest/gtest.h>

#include <string_view>

#include "support/keystroke_names.h"

namespace bbs {
namespace {

using testing::key_names;

// Gives a view, not a copy: the text must outlive the span. The length comes from the string_view,
// so a zero byte inside the text is passed on like the others.
std::span<const std::uint8_t> as_bytes(std::string_view text) {
  // The decoder takes unsigned bytes, so 0xc3 arrives as 195 even where plain char is signed.
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Decodes `bytes` as one read, then lets the short wait run out.
std::string decode_then_flush(std::string_view bytes, KeyDecoder decoder = {}) {
  // The decoder parameter is a copy, and this queue is local, so nothing held from one case can
  // leak into the next.
  std::deque<Keystroke> keys;
  decode_keys(decoder, as_bytes(bytes), keys);
  // Both calls append to the same queue, so keys finished by the read come before what the flush
  // adds. For "ab\x1b" the read gives a and b, and the flush turns the held Esc into a third key.
  // For "\x1b[1;5" the flush adds nothing.
  flush_key_decoder(decoder, keys);
  return key_names(keys);
}

// One row of a table. A row whose bytes include a zero must give the string_view an explicit
// length, because building it from a plain literal stops at the first zero. A literal is broken in
// two where a hex escape is followed by a hex digit: "\x1b" "5" is two bytes, while "\x1b5" would
// be read as one oversized escape.
struct DecodeCase {
  const char* what;
  std::string_view bytes;
  const char* keys;
};

// Bytes as real terminals send them, each decoded as one read followed by the short wait.
const DecodeCase kCases[] = {
    // xterm, VTE (GNOME Terminal), alacritty, kitty, and tmux passing them on.
    {"arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", "Up Down Right Left"},
    {"arrows, application cursor mode", "\x1bOA\x1bOB\x1bOC\x1bOD", "Up Down Right Left"},
    {"home and end", "\x1b[H\x1b[F\x1bOH\x1bOF", "Home End Home End"},
    {"editing keys", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", "Insert Delete PgUp PgDn"},
    {"F1 to F4", "\x1bOP\x1bOQ\x1bOR\x1bOS", "F1 F2 F3 F4"},
    {"F5 to F12", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
     "F5 F6 F7 F8 F9 F10 F11 F12"},
    {"ctrl word moves", "\x1b[1;5D\x1b[1;5C", "Ctrl+Left Ctrl+Right"},
    {"ctrl home and end", "\x1b[1;5H\x1b[1;5F", "Ctrl+Home Ctrl+End"},
    {"ctrl page keys", "\x1b[5;5~\x1b[6;5~", "Ctrl+PgUp Ctrl+PgDn"},
    {"modified function keys", "\x1b[15;2~\x1b[1;5P\x1b[1;3R\x1b[24;6~\x1b[1;9S",
     "Shift+F5 Ctrl+F1 Alt+F3 Ctrl+Shift+F12 Alt+F4"},
    {"shift tab", "\x1b[Z", "Shift+Tab"},
    {"modified keys the editor has no use for",
     "\x1b[1;2D\x1b[1;3A\x1b[1;5A\x1b[1;6D\x1b[3;5~\x1b[2;2~\x1b[1;3H",
     "Other Other Other Other Other Other Other"},
    {"konsole modified F1 to F4", "\x1bO5P\x1bO2R", "Ctrl+F1 Shift+F3"},
    // tmux and screen.
    {"tmux home and end", "\x1b[1~\x1b[4~", "Home End"},
    // rxvt.
    {"rxvt home and end", "\x1b[7~\x1b[8~\x1b[7^\x1b[8^", "Home End Ctrl+Home Ctrl+End"},
    {"rxvt ctrl page keys", "\x1b[5^\x1b[6^", "Ctrl+PgUp Ctrl+PgDn"},
    {"rxvt F1 to F5", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~", "F1 F2 F3 F4 F5"},
    {"rxvt modified function keys", "\x1b[11^\x1b[23$\x1b[15@", "Ctrl+F1 Shift+F11 Ctrl+Shift+F5"},
    {"rxvt shift F3 to F10", "\x1b[25~\x1b[26~\x1b[28~\x1b[29~\x1b[31~\x1b[32~\x1b[33~\x1b[34~",
     "Shift+F3 Shift+F4 Shift+F5 Shift+F6 Shift+F7 Shift+F8 Shift+F9 Shift+F10"},
    {"rxvt ctrl arrows", "\x1bOd\x1bOc\x1bOa", "Ctrl+Left Ctrl+Right Other"},
    {"rxvt shift arrows and shift insert", "\x1b[a\x1b[d\x1b[2$", "Other Other Other"},
    {"rxvt alt on a sequence", "\x1b\x1b[15~\x1b\x1bOP\x1b\x1b[A", "Alt+F5 Alt+F1 Other"},
    // The Linux console.
    {"linux F1 to F5", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", "F1 F2 F3 F4 F5"},
    {"linux home, end and shift F3", "\x1b[1~\x1b[4~\x1b[25~", "Home End Shift+F3"},
    // Alt as an Esc prefix.
    {"alt with letters, digits, - and =",
     "\x1bx\x1bX\x1b"
     "5\x1b-\x1b=",
     "Alt+x Alt+X Alt+5 Alt+- Alt+="},
    {"alt with other characters", "\x1b!\x1b \x1b\xc3\xa9", "Other Other Other"},
    {"esc esc letter", "\x1b\x1bx", "Esc Alt+x"},
    {"esc before control keys keeps them", "\x1b\r\x1b\x7f\x1b\x03",
     "Esc Enter Esc Backspace Esc ^C"},
    // Control bytes.
    {"backspace both ways", "\x7f\x08", "Backspace Backspace"},
    {"enter, ctrl+j, tab, break", "\r\n\t\x03", "Enter ^J ^I ^C"},
    {"ctrl+2", std::string_view("\0", 1), "Ctrl+2"},
    {"ctrl punctuation", "\x1c\x1d\x1e\x1f", "^\\ ^] ^^ ^_"},
    {"printable ascii", "a Z~", "a Space Z ~"},
    // Typed characters in UTF-8.
    {"characters with a code page 437 byte", "\xc3\xa9\xc2\xa3\xe2\x96\x91\xc3\xbc\xc2\xa0",
     "\\x82 \\x9C \\xB0 \\x81 \\xFF"},
    {"characters without one", "\xe2\x82\xac\xf0\x9f\x98\x80\xe2\x98\xba",
     "NoCp437 NoCp437 NoCp437"},
    {"malformed utf-8 is dropped, the keys after it kept",
     "\x80"
     "a\xc3"
     "b\xc0\xaf"
     "c\xe0\x80\xaf"
     "d\xed\xa0\x80"
     "e\xf4\x90\x80\x80"
     "f\xff"
     "g",
     "a b c d e f g"},
    {"utf-8 broken by a sequence", "\xe2\x96\x1b[A", "Up"},
    // Sequences that are no key are consumed whole; what follows survives.
    {"private and mouse reports", "\x1b[?25hx\x1b[<0;10;5My", "x y"},
    {"bracketed paste markers and focus", "\x1b[200~p\x1b[201~\x1b[I\x1b[O", "p"},
    {"out of range parameters", "\x1b[1;99Dx\x1b[99999~y\x1b[1;2;3;4;5;6Az", "x y z"},
    {"intermediates and sub-parameters", "\x1b[1 qx\x1b[12:3~y\x1b[!pz", "x y z"},
    {"unknown finals", "\x1b[5Xx\x1bOjy\x1b[[Zz", "x y z"},
    {"control byte ends a sequence and acts", "\x1b[1;\rx\x1b[1\x03", "Enter x ^C"},
    {"esc restarts a broken sequence", "\x1b[1;5\x1b[Dx", "Left x"},
    // The short wait runs out.
    {"lone esc", "\x1b", "Esc"},
    {"two escs", "\x1b\x1b", "Esc Esc"},
    {"esc [ and esc O alone are alt keys", "\x1b[", "Other"},
    {"esc O alone", "\x1bO", "Alt+O"},
    {"keys then a lone esc", "ab\x1b", "a b Esc"},
    {"truncated sequences are dropped", "\x1b[1;5", ""},
    {"truncated linux function key", "\x1b[[", ""},
    {"truncated utf-8", "\xe2\x96", ""},
};

// Uses the default decoder, which has to behave as xterm sending UTF-8. EXPECT rather than ASSERT
// lets the remaining rows run after a failure, and the row's label tells which one failed.
TEST(KeyDecoder, DecodesTerminalSequences) {
  for (const DecodeCase& c : kCases) {
    EXPECT_EQ(decode_then_flush(c.bytes), c.keys) << c.what;
  }
}

// A key split across reads resumes where it stopped, at whatever byte the split falls.
TEST(KeyDecoder, ResumesAtEveryByteBoundary) {
  for (const DecodeCase& c : kCases) {
    // Both parts are non-empty: the three bytes of "\x1b[A" are cut after 1 and after 2. A
    // one-byte row such as the lone Esc has no cut and skips this loop, so only the byte-by-byte
    // pass below covers it.
    for (std::size_t split = 1; split < c.bytes.size(); ++split) {
      // Decoder and queue are new for each cut, otherwise the keys of the previous cut would still
      // be in the queue.
      KeyDecoder decoder;
      std::deque<Keystroke> keys;
      decode_keys(decoder, as_bytes(c.bytes.substr(0, split)), keys);
      // No flush may come between the two reads. With one, "\x1b" then "[A" would be Esc, [ and A
      // instead of Up.
      decode_keys(decoder, as_bytes(c.bytes.substr(split)), keys);
      flush_key_decoder(decoder, keys);
      EXPECT_EQ(key_names(keys), c.keys) << c.what << ", split after byte " << split;
    }
    // A cut in two resumes a key at most once. Here the six bytes of "\x1b[1;5D" make the decoder
    // stop and resume five times within one key.
    KeyDecoder decoder;
    std::deque<Keystroke> keys;
    for (std::size_t i = 0; i < c.bytes.size(); ++i) {
      decode_keys(decoder, as_bytes(c.bytes.substr(i, 1)), keys);
    }
    flush_key_decoder(decoder, keys);
    EXPECT_EQ(key_names(keys), c.keys) << c.what << ", one byte at a time";
  }
}

// Differs from the default profile in both members, and the results show it: bytes 0x7f and 0x82
// give Delete and a typed character here, but Backspace and nothing under the default.
constexpr TerminalProfile kBbs{.family = TerminalFamily::ansi_bbs,
                               .characters = CharacterSet::cp437};

// SyncTERM's keys as its CTerm manual gives them, and a BBS terminal's code page 437 bytes.
const DecodeCase kSyncTermCases[] = {
    {"arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", "Up Down Right Left"},
    {"home and end", "\x1b[H\x1b[K", "Home End"},
    {"insert, delete, backspace", "\x1b[@\x7f\x08", "Insert Delete Backspace"},
    {"page keys", "\x1b[V\x1b[U", "PgUp PgDn"},
    {"back tab", "\x1b[Z", "Shift+Tab"},
    {"F1 to F5", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~", "F1 F2 F3 F4 F5"},
    {"F6 to F12", "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
     "F6 F7 F8 F9 F10 F11 F12"},
    {"modified function keys", "\x1b[11;5~\x1b[15;2~\x1b[24;3~\x1b[17;5~",
     "Ctrl+F1 Shift+F5 Alt+F12 Ctrl+F6"},
    {"enter, tab, break, ctrl+2", std::string_view("\r\t\x03\0", 4), "Enter ^I ^C Ctrl+2"},
    {"code page 437 characters", "\x82\x9c\xb0\xdb\xe1\xff", "\\x82 \\x9C \\xB0 \\xDB \\xE1 \\xFF"},
    {"characters that would be UTF-8 elsewhere", "\xc3\xa9\xe2\x96\x91",
     "\\xC3 \\xA9 \\xE2 \\x96 \\x91"},
    {"alt with letters and with a code page 437 character", "\x1bx\x1b\x82", "Alt+x Other"},
    {"esc before delete keeps it", "\x1b\x7f", "Esc Delete"},
    {"a high byte ends a sequence and is typed", "\x1b[1\x82", "\\x82"},
    {"printable ascii", "a Z~", "a Space Z ~"},
    {"lone esc", "\x1b", "Esc"},
    {"truncated sequence", "\x1b[11;5", ""},
};

TEST(KeyDecoder, DecodesSyncTermKeysInTheBbsFamily) {
  for (const DecodeCase& c : kSyncTermCases) {
    // The decoder must be built from the profile. With the default one, the row "\x1b[@\x7f\x08"
    // would lose its Insert and turn its Delete into Backspace.
    EXPECT_EQ(decode_then_flush(c.bytes, key_decoder_for(kBbs)), c.keys) << c.what;
  }
}

// The same cuts as for the first table, with the family's decoder. Cutting "\x1b[1\x82" after
// three bytes leaves a sequence held, and the high byte arriving alone must both end it and still
// be typed.
TEST(KeyDecoder, ResumesSyncTermKeysAtEveryByteBoundary) {
  for (const DecodeCase& c : kSyncTermCases) {
    for (std::size_t split = 1; split < c.bytes.size(); ++split) {
      // Built again for each cut, so that a key left over from one cut cannot join the next.
      KeyDecoder decoder = key_decoder_for(kBbs);
      std::deque<Keystroke> keys;
      decode_keys(decoder, as_bytes(c.bytes.substr(0, split)), keys);
      decode_keys(decoder, as_bytes(c.bytes.substr(split)), keys);
      flush_key_decoder(decoder, keys);
      EXPECT_EQ(key_names(keys), c.keys) << c.what << ", split after byte " << split;
    }
  }
}

// Each family and character set decodes only its own: SyncTERM's End, Insert and page keys mean
// nothing from xterm, byte 127 is Backspace there and Delete from a BBS terminal, and a forced
// character set decides how typed characters arrive in either family.
TEST(KeyDecoder, FamilyAndCharacterSetDecideWhatBytesMean) {
  // Each of these two profiles names one member and leaves the other at its default, so family and
  // character set are tested apart from each other.
  const TerminalProfile xterm_cp437{.characters = CharacterSet::cp437};
  // With this profile byte 0x82 has two fates in one row: inside "\xe2\x82\xac" it is part of a
  // character, while alone before x it is malformed UTF-8 and dropped.
  const TerminalProfile bbs_utf8{.family = TerminalFamily::ansi_bbs};
  const struct {
    TerminalProfile profile;
    std::string_view bytes;
    const char* keys;
  } cases[] = {
      {TerminalProfile{}, "\x1b[K\x1b[@\x1b[V\x1b[Ux", "x"},
      {TerminalProfile{}, "\x7f\x82", "Backspace"},
      {xterm_cp437, "\x7f\x82\xc3\xa9", "Backspace \\x82 \\xC3 \\xA9"},
      {xterm_cp437, "\x1b[3~\x1bOP", "Delete F1"},
      {bbs_utf8, "\x7f\xc3\xa9\xe2\x82\xac\x82x", "Delete \\x82 NoCp437 x"},
      {bbs_utf8, "\x1b[K\x1b[@", "End Insert"},
      // xterm's own forms still serve a caller whose terminal type said nothing.
      {kBbs, "\x1b[3~\x1b[2~\x1b[5~\x1b[6~\x1b[F\x1bOP\x1b[1;5D",
       "Delete Insert PgUp PgDn End F1 Ctrl+Left"},
  };
  for (const auto& c : cases) {
    // These rows have no label, so a failure prints the bytes themselves, with unprintable ones
    // escaped.
    EXPECT_EQ(decode_then_flush(c.bytes, key_decoder_for(c.profile)), c.keys)
        << ::testing::PrintToString(std::string(c.bytes));
  }
  // A part-read key dropped does not make the decoder forget whose keys it reads.
  KeyDecoder decoder = key_decoder_for(kBbs);
  std::deque<Keystroke> keys;
  decode_keys(decoder, as_bytes("\x1b[1;"), keys);
  // Drops the held "\x1b[1;" but must keep family and character set. A decoder set back to its
  // defaults would read the next two bytes as Backspace alone.
  reset_key_decoder(decoder);
  flush_key_decoder(decoder, keys);
  decode_keys(decoder, as_bytes("\x7f\x82"), keys);
  EXPECT_EQ(key_names(keys), "Delete \\x82");
}

TEST(KeyDecoder, SaysWhenItNeedsMore) {
  const struct {
    std::string_view bytes;
    // Complete means that nothing is held, not that a key came out: "\x1b[?25h" is complete and
    // yields no key. Two Escs still need more, since an Alt-prefixed sequence such as
    // "\x1b\x1b[15~" may follow.
    DecodeStatus status;
  } cases[] = {
      {"a", DecodeStatus::complete},         {"\x1b", DecodeStatus::need_more},
      {"\x1b[1;", DecodeStatus::need_more},  {"\x1b[[", DecodeStatus::need_more},
      {"\x1b\x1b", DecodeStatus::need_more}, {"\xc3", DecodeStatus::need_more},
      {"\x1b[A", DecodeStatus::complete},    {"\x1b[?25h", DecodeStatus::complete},
  };
  for (const auto& c : cases) {
    KeyDecoder decoder;
    std::deque<Keystroke> keys;
    EXPECT_EQ(decode_keys(decoder, as_bytes(c.bytes), keys), c.status) << key_names(keys);
    // The status returned by the call and the question put to the decoder afterwards must agree,
    // so a caller may rely on either.
    EXPECT_EQ(key_decoder_needs_more(decoder), c.status == DecodeStatus::need_more);
  }
}

// Once the wait has run out, a byte that comes later is a key of its own, not the end of a
// sequence or an Alt combination.
TEST(KeyDecoder, BytesAfterTheWaitStartAfresh) {
  const struct {
    // The two parts are separate reads with a flush between them. Joined, they would be Alt+x, Up,
    // Ctrl+Left and one accented character.
    std::string_view before, after;
    const char* keys;
  } cases[] = {
      {"\x1b", "x", "Esc x"},
      {"\x1b", "[A", "Esc [ A"},
      {"\x1b[1;", "5D", "5 D"},
      {"\xc3", "\xa9", ""},
  };
  for (const auto& c : cases) {
    KeyDecoder decoder;
    std::deque<Keystroke> keys;
    decode_keys(decoder, as_bytes(c.before), keys);
    // This flush is what sets the test apart from the resuming ones. After it "\xc3" is gone, so
    // "\xa9" has no lead byte to complete and is dropped as well, which leaves that row with no
    // keys at all.
    flush_key_decoder(decoder, keys);
    decode_keys(decoder, as_bytes(c.after), keys);
    EXPECT_EQ(key_names(keys), c.keys);
  }
}

}  // namespace
}  // namespace bbs
