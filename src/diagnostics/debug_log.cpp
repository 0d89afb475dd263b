#include "diagnostics/debug_log.h"

#include <atomic>
#include <cstring>

namespace qirano {
namespace {

// Set once by start_debug_log() before any other thread exists; only read afterwards.
std::atomic<DebugSink> active_sink{nullptr};
std::atomic<bool> started{false};

std::chrono::steady_clock::time_point start_time() {
  static const auto start = std::chrono::steady_clock::now();
  return start;
}

constexpr char HEX[] = "0123456789abcdef";

void append_hex_byte(std::string& out, std::string_view escape, unsigned value) {
  out += escape;
  out += HEX[(value >> 4) & 0x0f];
  out += HEX[value & 0x0f];
}

// Length of the well-formed UTF-8 sequence at the start of `text` (no overlong forms, no surrogates, at most
// U+10FFFF), or 0 when its first byte starts none.
std::size_t utf8_sequence_length(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xbf;  // allowed range of the second byte
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else {
    return 0;
  }
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xbf) return 0;
  }
  return length;
}

// Appends one character (a sequence of `length` bytes, or one invalid byte when length is 0) so that the line
// stays one line of printable text.
void append_escaped(std::string& out, std::string_view character, std::size_t length) {
  const auto first = static_cast<unsigned char>(character[0]);
  if (length == 0) return append_hex_byte(out, "\\x", first);
  if (length == 1) {
    const char c = character[0];
    switch (c) {
      case '\n': out += "\\n"; return;
      case '\r': out += "\\r"; return;
      case '\t': out += "\\t"; return;
      case '\\': out += "\\\\"; return;
      case '"': out += "\\\""; return;
      default: break;
    }
    if (first < 0x20 || first == 0x7f) return append_hex_byte(out, "\\u00", first);
    out += c;
    return;
  }
  // C1 controls (U+0080 to U+009F, written C2 80 to C2 9F): some terminals act on them as on ESC sequences.
  const auto second = static_cast<unsigned char>(character[1]);
  if (length == 2 && first == 0xc2 && second < 0xa0) return append_hex_byte(out, "\\u00", second);
  out.append(character.substr(0, length));
}

}  // namespace

DebugSwitch read_debug_switch(const char* value) {
  if (value == nullptr || value[0] == '\0' || std::strcmp(value, "0") == 0) return DebugSwitch::Off;
  if (std::strcmp(value, "1") == 0) return DebugSwitch::On;
  return DebugSwitch::NotUnderstood;
}

std::optional<std::string> debug_switch_hint(const char* value, bool terminal) {
  if (!terminal || read_debug_switch(value) != DebugSwitch::NotUnderstood) return std::nullopt;
  // Not a log line (the log is off), so no time: a plain hint for whoever set the variable by hand.
  return std::string(DEBUG_LINE_PREFIX) + DEBUG_SWITCH_VARIABLE + "=" + debug_excerpt(value) +
         " is not understood, so debug output stays off; 1 turns it on, 0 or nothing keeps it off\n";
}

DebugSwitch start_debug_log(const char* switch_value, DebugSink sink, bool sink_is_terminal) {
  const DebugSwitch setting = read_debug_switch(switch_value);
  if (started.exchange(true)) return setting;
  start_time();
  if (sink == nullptr) return setting;
  if (setting == DebugSwitch::On) {
    active_sink.store(sink, std::memory_order_release);
  } else if (const auto hint = debug_switch_hint(switch_value, sink_is_terminal)) {
    sink(*hint);
  }
  return setting;
}

bool debug_log_on() { return active_sink.load(std::memory_order_acquire) != nullptr; }

std::string debug_line(std::chrono::milliseconds since_start, std::string_view message) {
  std::string line(DEBUG_LINE_PREFIX);
  line += std::to_string(since_start.count());
  line += " ms ";
  // Messages are the shell's own words around already escaped excerpts; a stray line break must still not
  // split the line, so the few control characters left are escaped here too.
  for (std::size_t i = 0; i < message.size(); ++i) {
    const auto c = static_cast<unsigned char>(message[i]);
    if (c < 0x20 || c == 0x7f) {
      append_hex_byte(line, "\\u00", c);
    } else {
      line += message[i];
    }
  }
  line += '\n';
  return line;
}

std::string debug_excerpt(std::string_view text, std::size_t max_characters) {
  std::string out = "\"";
  std::size_t characters = 0;
  std::size_t at = 0;
  while (at < text.size() && characters < max_characters) {
    const std::size_t length = utf8_sequence_length(text.substr(at));
    append_escaped(out, text.substr(at), length);
    at += length == 0 ? 1 : length;
    ++characters;
  }
  out += '"';
  if (at < text.size()) {
    out += " (first " + std::to_string(characters) + " characters of " + std::to_string(text.size()) + " bytes)";
  }
  return out;
}

std::string debug_quoted(std::string_view text) { return debug_excerpt(text, text.size()); }

void write_debug_line(std::string_view message) {
  const DebugSink sink = active_sink.load(std::memory_order_acquire);
  if (sink == nullptr) return;
  const auto since_start =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_time());
  sink(debug_line(since_start, message));
}

}  // namespace qirano
