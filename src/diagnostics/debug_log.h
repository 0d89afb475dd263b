// The developer switch QIRANO_DEBUG: one timestamped line per event on standard error, nothing when it is off.
#pragma once

#include <chrono>
#include <concepts>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qirano {

inline constexpr const char* DEBUG_SWITCH_VARIABLE = "QIRANO_DEBUG";
inline constexpr std::string_view DEBUG_LINE_PREFIX = "qirano: ";
// Page texts and other outside input are cut to this many characters in a line.
inline constexpr std::size_t DEBUG_EXCERPT_CHARACTERS = 120;

// Unset, empty or "0": off. "1": on. Anything else: off, and worth one line saying so.
enum class DebugSwitch { Off, On, NotUnderstood };
DebugSwitch read_debug_switch(const char* value);
// The one line that says a value was not understood, when someone watches a terminal; nothing otherwise.
std::optional<std::string> debug_switch_hint(const char* value, bool terminal);

// Receives one finished line, line feed included, from any thread. It must write it in one piece (one write()
// on POSIX) so that lines from different threads never interleave.
using DebugSink = void (*)(std::string_view line);

// Reads the switch's value (nullptr when unset) once, at the very start of main(), before any other thread
// exists. When it says on, every later debug_log() goes to `sink`; when it was not understood and the sink is a
// terminal, one line says so and the log stays off. Later calls change nothing.
//
// The one process-wide state beside backend_pid and the kits' queues: written once before the first thread starts,
// only read afterwards, so any number of shells in one process (as in the tests) see the same, fixed setting,
// and threads need no lock to read it. Tests that want the lines start it with a capturing sink.
DebugSwitch start_debug_log(const char* switch_value, DebugSink sink, bool sink_is_terminal);

// Whether the log is on; fixed after start_debug_log().
bool debug_log_on();

// "qirano: <milliseconds> ms <message>\n", the message's control characters escaped.
std::string debug_line(std::chrono::milliseconds since_start, std::string_view message);

// Outside text as one quoted, single-line excerpt: at most `max_characters` characters (UTF-8 sequences are never
// split; a byte that is not part of one counts as one character), control characters, DEL, backslash and the
// quotation mark escaped, invalid bytes written as \xNN. A cut text ends with a note of its full length.
std::string debug_excerpt(std::string_view text, std::size_t max_characters = DEBUG_EXCERPT_CHARACTERS);

// The whole text, quoted and escaped the same way (paths, program names).
std::string debug_quoted(std::string_view text);

// Hands the message, as a finished line stamped with the time since start, to the sink when the log is on.
void write_debug_line(std::string_view message);

namespace debug_detail {
inline void append(std::string& out, std::string_view part) { out += part; }
inline void append(std::string& out, const char* part) { out += part; }
inline void append(std::string& out, char part) { out += part; }
template <std::integral N>
requires(!std::same_as<N, char> && !std::same_as<N, bool>) void append(std::string& out, N number) {
  out += std::to_string(number);
}
}  // namespace debug_detail

// One line made of `parts` (texts, characters and integers) when the log is on; only a check when it is off.
// The parts themselves are evaluated either way: guard costly ones with debug_log_on().
template <class... Parts>
void debug_log(const Parts&... parts) {
  if (!debug_log_on()) return;
  std::string message;
  (debug_detail::append(message, parts), ...);
  write_debug_line(message);
}

}  // namespace qirano
