// Strict parser for the messages pages post: nlohmann's SAX events checked against the message table.
#include "bridge/ipc_message.h"

#include <array>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <type_traits>
#include <utility>

namespace qirano {
namespace {

using json = nlohmann::json;

// Every member name that is a field of some variant. "type" is tracked on its own.
enum class Field : std::uint8_t {
  // The position of each enumerator is its index into FIELD_NAMES, values_ and counts_.
  // field_named casts a position back to a Field and store casts a Field to a position, so a new
  // field needs the same place in both lists and a matching FIELD_COUNT.
  Source,
  Expanded,
  WidthPct,
  HeightPct,
  Position,
  IslandShape,
  AlwaysOnTop,
  RawJson,
  Preset,
  Active,
  StartStep,
  Force,
  Ignore,
  Url,
};
constexpr std::size_t FIELD_COUNT = 14;

// Names are compared exactly and case-sensitively. That is why "islandShape" must appear in camel
// case in the JSON while every other field uses underscores.
constexpr std::array<std::string_view, FIELD_COUNT> FIELD_NAMES = {
    "source",   "expanded", "width_pct", "height_pct", "position", "islandShape", "always_on_top",
    "raw_json", "preset",   "active",    "start_step", "force",    "ignore",      "url",
};

// In the order of the IpcMessage alternatives.
constexpr std::array<std::string_view, std::variant_size_v<IpcMessage>> TAGS = {
    "toggle_island",       "show_desktop",  "drag_window",          "minimize_window",
    "toggle_maximize",     "close_window",  "start_tunnel",         "set_island_expanded",
    "set_island_config",   "set_app_icon",  "set_onboarding_stage", "set_onboarding_click_through",
    "apply_binary_update", "open_external",
};

// Does a linear search over the field names for each top-level key. A name no field uses yields
// nullopt, and key then ignores that member.
std::optional<Field> field_named(std::string_view name) {
  for (std::size_t i = 0; i < FIELD_COUNT; ++i) {
    if (FIELD_NAMES[i] == name) return static_cast<Field>(i);
  }
  return std::nullopt;
}

// One member value of the top-level object, as far as the field rules need to see it.
struct Value {
  // Integer kinds follow nlohmann's split: non-negative numerals arrive through number_unsigned,
  // and those written with a minus, including "-0", through number_integer. So Negative can hold
  // 0. Compound stands for any object or array given as a member value.
  enum class Kind : std::uint8_t { Null, Bool, Unsigned, Negative, Float, String, Compound };
  Kind kind = Kind::Null;
  bool boolean = false;
  std::uint64_t unsigned_value = 0;
  std::int64_t negative_value = 0;
  double float_value = 0.0;
  bool integer_form = false;  // a float-classified number written without fraction or exponent (too large)
  std::string text;
};

IpcRejection reject(IpcRejectionKind kind, std::string description) { return {kind, std::move(description)}; }

// Collects the first value of every known field and counts occurrences; everything else only has to be valid JSON.
class MessageSax {
 public:
  // Each scalar callback hands a filler to scalar, which runs it only when the value belongs to a
  // known field seen for the first time.
  bool null() {
    return scalar([](Value& v) { v.kind = Value::Kind::Null; });
  }
  bool boolean(bool b) {
    return scalar([b](Value& v) {
      v.kind = Value::Kind::Bool;
      v.boolean = b;
    });
  }
  bool number_integer(json::number_integer_t n) {
    return scalar([n](Value& v) {
      v.kind = Value::Kind::Negative;
      v.negative_value = n;
    });
  }
  bool number_unsigned(json::number_unsigned_t n) {
    return scalar([n](Value& v) {
      v.kind = Value::Kind::Unsigned;
      v.unsigned_value = n;
    });
  }
  // nlohmann hands integers that overflow 64 bits to this callback too; the raw text tells them apart.
  bool number_float(json::number_float_t d, const json::string_t& raw) {
    return scalar([d, &raw](Value& v) {
      v.kind = Value::Kind::Float;
      v.float_value = d;
      // A numeral with no '.', 'e' or 'E', such as a 25-digit integer, sets integer_form. A U32
      // field then reports it as out of range rather than as the wrong type.
      v.integer_form = raw.find_first_of(".eE") == std::string::npos;
    });
  }
  // Every top-level "type" value is counted, but only the first is kept. So
  // {"type":"a","type":"b"} becomes DuplicateTag in finish whatever the second value is.
  bool string(json::string_t& s) {
    if (depth_ == 1 && slot_ == Slot::Type) {
      ++tag_count_;
      if (tag_count_ == 1) {
        tag_is_string_ = true;
        tag_ = std::move(s);
      }
      slot_ = Slot::None;
      return true;
    }
    return scalar([&s](Value& v) {
      v.kind = Value::Kind::String;
      v.text = std::move(s);
    });
  }
  bool binary(json::binary_t&) { return true; }  // never produced by the JSON reader

  // Objects and arrays share open and close. Only the outermost container decides top_is_object_.
  bool start_object(std::size_t) { return open(true); }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(false); }
  bool end_array() { return close(); }

  // Keys below the top level never touch the slot, so nested members named like fields are
  // ignored. The slot chosen here is used up by the next value callback at depth 1 (scalar, string
  // or open), which resets it to None.
  bool key(json::string_t& name) {
    if (depth_ != 1) return true;
    if (name == "type") {
      slot_ = Slot::Type;
    } else if (auto f = field_named(name)) {
      slot_ = Slot::Known;
      field_ = *f;
    } else {
      slot_ = Slot::None;
    }
    return true;
  }

  // If value_done_ is already true, the outermost value had closed before the reader found more
  // input, as in `{} x`, so this reports TrailingCharacters instead of the reader's message.
  // Returning false stops the reader.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    if (!rejection_) {
      rejection_ = value_done_ ? reject(IpcRejectionKind::TrailingCharacters, "characters after the value")
                               : reject(IpcRejectionKind::MalformedJson, e.what());
    }
    return false;
  }

  // Only meaningful after a parse without syntax failure.
  bool syntax_ok() const { return !rejection_ && value_done_; }
  std::optional<IpcRejection>& rejection() { return rejection_; }

  IpcParseResult finish();

 private:
  // Says what the next value at depth 1 belongs to: the "type" member, a known field, or a member
  // nobody reads.
  enum class Slot : std::uint8_t { None, Type, Known };

  // Depth 0 means the whole text is one scalar, which finish rejects because top_is_object_ stays
  // false. Values deeper than level 1 sit inside a container that was already attributed when it
  // opened.
  template <class Fill>
  bool scalar(Fill fill) {
    if (depth_ == 0) {
      value_done_ = true;  // a lone scalar: valid JSON, wrong shape
    } else if (depth_ == 1) {
      if (slot_ == Slot::Type) {
        ++tag_count_;
      } else if (slot_ == Slot::Known) {
        store(fill);
      }
      slot_ = Slot::None;
    }
    return true;
  }

  // Keeps only the first value and lets the count stop at 2, since the builder only tells absent,
  // once and more than once apart. For example, {"url":"a","url":"b"} keeps "a" with count 2,
  // which check turns into DuplicateField.
  template <class Fill>
  void store(Fill fill) {
    auto i = static_cast<std::size_t>(field_);
    if (counts_[i] == 0) fill(values_[i]);
    if (counts_[i] < 2) ++counts_[i];
  }

  // The check runs after the increment, so the outermost container is level 1 and the 128th nested
  // container is refused. Returning false ends the reader at once, keeping this rejection.
  bool open(bool object) {
    if (depth_ == 0) {
      top_is_object_ = object;
    } else if (depth_ == 1) {
      // A container as a member value: fine for unknown members, the wrong type for any field.
      if (slot_ == Slot::Type) {
        ++tag_count_;
      } else if (slot_ == Slot::Known) {
        store([](Value& v) { v.kind = Value::Kind::Compound; });
      }
      slot_ = Slot::None;
    }
    if (++depth_ > IPC_MAX_DEPTH) {
      rejection_ = reject(IpcRejectionKind::NestingTooDeep, "nesting deeper than 127 levels");
      return false;
    }
    return true;
  }

  // Getting back to depth 0 marks the value complete. Any further input then reaches parse_error
  // as trailing characters.
  bool close() {
    if (--depth_ == 0) value_done_ = true;
    return true;
  }

  int depth_ = 0;
  bool value_done_ = false;
  bool top_is_object_ = false;
  Slot slot_ = Slot::None;
  Field field_ = Field::Source;
  // Counts "type" values of any JSON type. So {"type":1} later fails as WrongValueType, not
  // MissingTag.
  int tag_count_ = 0;
  bool tag_is_string_ = false;
  std::string tag_;
  // values_ and counts_ are indexed by Field. MessageBuilder reads them through the friend
  // declaration.
  std::array<Value, FIELD_COUNT> values_{};
  std::array<std::uint8_t, FIELD_COUNT> counts_{};
  std::optional<IpcRejection> rejection_;

  friend class MessageBuilder;
};

// The Opt kinds also accept null, which the getters then treat like an absent member.
enum class FieldType : std::uint8_t { Bool, String, U32, OptDouble, OptString, OptBool };

struct FieldRule {
  Field field;
  FieldType type;
  bool required;
};

// Turns the collected members into the chosen variant, checking duplicates, then values, then completeness.
class MessageBuilder {
 public:
  explicit MessageBuilder(MessageSax& sax) : sax_(sax) {}

  // Runs three passes in a fixed order, so a duplicate outranks a bad value, which outranks a
  // missing required field. For example, {"type":"open_external","url":1,"url":2} is
  // DuplicateField. Members not named in the rules, duplicates included, are never examined.
  template <std::size_t N>
  std::optional<IpcRejection> check(const std::array<FieldRule, N>& rules) {
    for (const auto& r : rules) {
      if (count(r.field) > 1) {
        return reject(IpcRejectionKind::DuplicateField, "field \"" + name(r.field) + "\" given twice");
      }
    }
    for (const auto& r : rules) {
      if (count(r.field) == 1) {
        if (auto bad = check_value(r)) return bad;
      }
    }
    for (const auto& r : rules) {
      if (r.required && count(r.field) == 0) {
        return reject(IpcRejectionKind::MissingRequiredField, "field \"" + name(r.field) + "\" missing");
      }
    }
    return std::nullopt;
  }

  // A null counts as absent, so each getter falls back to its default. check has already limited
  // null to the Opt field types.
  bool present(Field f) const { return count(f) == 1 && value(f).kind != Value::Kind::Null; }
  bool get_bool(Field f, bool fallback = false) { return present(f) ? value(f).boolean : fallback; }
  std::string take_string(Field f) { return present(f) ? std::move(value(f).text) : std::string(); }
  std::optional<std::string> take_opt_string(Field f) {
    if (!present(f)) return std::nullopt;
    return std::move(value(f).text);
  }
  std::optional<bool> opt_bool(Field f) {
    if (!present(f)) return std::nullopt;
    return value(f).boolean;
  }
  // Integers of either sign are converted to double, so a width may be written 50 or 50.0.
  std::optional<double> opt_double(Field f) {
    if (!present(f)) return std::nullopt;
    const Value& v = value(f);
    switch (v.kind) {
      case Value::Kind::Unsigned: return static_cast<double>(v.unsigned_value);
      case Value::Kind::Negative: return static_cast<double>(v.negative_value);
      default: return v.float_value;
    }
  }
  // The narrowing cast cannot lose bits because check_value has refused anything above the 32-bit
  // maximum. An absent start_step yields 0.
  std::uint32_t u32(Field f) {
    if (!present(f)) return 0;
    const Value& v = value(f);
    return v.kind == Value::Kind::Unsigned ? static_cast<std::uint32_t>(v.unsigned_value) : 0;  // "-0" is 0
  }

 private:
  std::uint8_t count(Field f) const { return sax_.counts_[static_cast<std::size_t>(f)]; }
  Value& value(Field f) const { return sax_.values_[static_cast<std::size_t>(f)]; }
  static std::string name(Field f) { return std::string(FIELD_NAMES[static_cast<std::size_t>(f)]); }

  // For U32, every integer-like kind returns or rejects on its own. So only non-numbers and
  // fractional floats such as 1.5 or 1.0 reach WrongValueType.
  std::optional<IpcRejection> check_value(const FieldRule& r) const {
    using K = Value::Kind;
    const Value& v = value(r.field);
    bool ok = false;
    switch (r.type) {
      case FieldType::Bool: ok = v.kind == K::Bool; break;
      case FieldType::String: ok = v.kind == K::String; break;
      case FieldType::OptBool: ok = v.kind == K::Bool || v.kind == K::Null; break;
      case FieldType::OptString: ok = v.kind == K::String || v.kind == K::Null; break;
      case FieldType::OptDouble:
        ok = v.kind == K::Unsigned || v.kind == K::Negative || v.kind == K::Float || v.kind == K::Null;
        break;
      case FieldType::U32:
        if (v.kind == K::Unsigned) {
          if (v.unsigned_value <= std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
          return reject(IpcRejectionKind::IntegerOutOfRange, "\"" + name(r.field) + "\" above 4294967295");
        }
        if (v.kind == K::Negative) {
          if (v.negative_value == 0) return std::nullopt;
          return reject(IpcRejectionKind::IntegerOutOfRange, "\"" + name(r.field) + "\" negative");
        }
        // A Float kind in integer form is an integer too big for 64 bits. It is out of range, not
        // of the wrong type.
        if (v.kind == K::Float && v.integer_form) {
          return reject(IpcRejectionKind::IntegerOutOfRange, "\"" + name(r.field) + "\" out of range");
        }
        ok = false;
        break;
    }
    if (ok) return std::nullopt;
    return reject(IpcRejectionKind::WrongValueType, "field \"" + name(r.field) + "\" has the wrong type");
  }

  MessageSax& sax_;
};

// Position of an alternative in IpcMessage, so the tag table and the builder cannot drift apart.
template <class T, std::size_t I = 0>
constexpr std::size_t index_of() {
  // Recursion stops at the first alternative equal to T. A T outside IpcMessage runs past the last
  // index and does not compile.
  if constexpr (std::is_same_v<T, std::variant_alternative_t<I, IpcMessage>>) {
    return I;
  } else {
    return index_of<T, I + 1>();
  }
}

// Tags built here check no members at all, so {"type":"close_window","url":5} still parses.
template <class Message>
IpcParseResult no_fields() {
  return IpcMessage{Message{}};
}

// Checks shape, then the tag count, then the tag's type, then the lookup. So {"type":3} is
// WrongValueType, and {"type":"x"} is UnknownTag only once the earlier checks pass.
IpcParseResult MessageSax::finish() {
  if (!top_is_object_) return reject(IpcRejectionKind::WrongTopLevelType, "not a JSON object");
  if (tag_count_ == 0) return reject(IpcRejectionKind::MissingTag, "no \"type\"");
  if (tag_count_ > 1) return reject(IpcRejectionKind::DuplicateTag, "\"type\" given twice");
  if (!tag_is_string_) return reject(IpcRejectionKind::WrongValueType, "\"type\" is not a string");

  // For an unknown tag, index stays at TAGS.size(). No case label equals that value, so control
  // reaches default.
  std::size_t index = TAGS.size();
  for (std::size_t i = 0; i < TAGS.size(); ++i) {
    if (TAGS[i] == tag_) {
      index = i;
      break;
    }
  }

  // Case labels come from index_of, so each case keeps its alternative if IpcMessage is reordered.
  // TAGS must still follow the same order.
  MessageBuilder b(*this);
  using F = Field;
  using T = FieldType;
  switch (index) {
    case index_of<ToggleIsland>(): return no_fields<ToggleIsland>();
    case index_of<ShowDesktop>(): return no_fields<ShowDesktop>();
    // source may be omitted, which gives an empty string. A null is refused because the rule is
    // String.
    case index_of<DragWindow>(): {
      if (auto bad = b.check(std::array{FieldRule{F::Source, T::String, false}})) return *bad;
      return IpcMessage{DragWindow{b.take_string(F::Source)}};
    }
    case index_of<MinimizeWindow>(): return no_fields<MinimizeWindow>();
    case index_of<ToggleMaximize>(): return no_fields<ToggleMaximize>();
    case index_of<CloseWindow>(): return no_fields<CloseWindow>();
    case index_of<StartTunnel>(): return no_fields<StartTunnel>();
    case index_of<SetIslandExpanded>(): {
      if (auto bad = b.check(std::array{FieldRule{F::Expanded, T::Bool, true}})) return *bad;
      return IpcMessage{SetIslandExpanded{b.get_bool(F::Expanded)}};
    }
    case index_of<SetIslandConfig>(): {
      if (auto bad = b.check(
              std::array{FieldRule{F::WidthPct, T::OptDouble, false}, FieldRule{F::HeightPct, T::OptDouble, false},
                         FieldRule{F::Position, T::OptString, false}, FieldRule{F::IslandShape, T::OptString, false},
                         FieldRule{F::AlwaysOnTop, T::OptBool, false}, FieldRule{F::RawJson, T::OptString, false}})) {
        return *bad;
      }
      // Each member is left as nullopt when absent or null.
      SetIslandConfig c;
      c.width_pct = b.opt_double(F::WidthPct);
      c.height_pct = b.opt_double(F::HeightPct);
      c.position = b.take_opt_string(F::Position);
      c.islandShape = b.take_opt_string(F::IslandShape);
      c.always_on_top = b.opt_bool(F::AlwaysOnTop);
      c.raw_json = b.take_opt_string(F::RawJson);
      return IpcMessage{std::move(c)};
    }
    case index_of<SetAppIcon>(): {
      if (auto bad = b.check(std::array{FieldRule{F::Preset, T::String, true}})) return *bad;
      return IpcMessage{SetAppIcon{b.take_string(F::Preset)}};
    }
    // start_step and force default to 0 and false when absent.
    case index_of<SetOnboardingStage>(): {
      if (auto bad = b.check(std::array{FieldRule{F::Active, T::Bool, true}, FieldRule{F::StartStep, T::U32, false},
                                        FieldRule{F::Force, T::Bool, false}})) {
        return *bad;
      }
      return IpcMessage{SetOnboardingStage{b.get_bool(F::Active), b.u32(F::StartStep), b.get_bool(F::Force)}};
    }
    case index_of<SetOnboardingClickThrough>(): {
      if (auto bad = b.check(std::array{FieldRule{F::Ignore, T::Bool, true}})) return *bad;
      return IpcMessage{SetOnboardingClickThrough{b.get_bool(F::Ignore)}};
    }
    case index_of<ApplyBinaryUpdate>(): return no_fields<ApplyBinaryUpdate>();
    case index_of<OpenExternal>(): {
      if (auto bad = b.check(std::array{FieldRule{F::Url, T::String, true}})) return *bad;
      return IpcMessage{OpenExternal{b.take_string(F::Url)}};
    }
    default: return reject(IpcRejectionKind::UnknownTag, "unknown \"type\"");
  }
}

// Runs the SAX reader over text; false when the syntax (or depth) check failed.
bool read_json(std::string_view text, MessageSax& sax) {
  // With strict set, the reader requires the input to end after the value and reports anything
  // else through parse_error. Comments are not accepted.
  bool ok = json::sax_parse(text.begin(), text.end(), &sax, json::input_format_t::json, /*strict=*/true,
                            /*ignore_comments=*/false);
  // A true result from the reader is not enough: syntax_ok also requires a completed value and no
  // rejection.
  return ok && sax.syntax_ok();
}

}  // namespace

IpcParseResult parse_ipc_message(std::string_view text) {
  // The reader would skip a byte order mark; only the four JSON white-space characters may precede the value.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") {
    return reject(IpcRejectionKind::MalformedJson, "byte order mark before the value");
  }
  // The reader treats a NUL byte outside strings as the end of input, which would hide whatever follows it.
  if (auto nul = text.find('\0'); nul != std::string_view::npos) {
    // Parses only the part before the NUL. "{}" followed by NUL and more text becomes
    // TrailingCharacters, while "{" followed by NUL gets the prefix's own syntax error.
    MessageSax prefix;
    if (read_json(text.substr(0, nul), prefix)) {
      return reject(IpcRejectionKind::TrailingCharacters, "characters after the value");
    }
    if (prefix.rejection()) return std::move(*prefix.rejection());
    return reject(IpcRejectionKind::MalformedJson, "NUL byte in the text");
  }
  MessageSax sax;
  if (!read_json(text, sax)) {
    if (sax.rejection()) return std::move(*sax.rejection());
    return reject(IpcRejectionKind::MalformedJson, "incomplete JSON");
  }
  // Only text that passed the syntax check gets here, so finish classifies a well-formed JSON
  // value of the wrong shape.
  return sax.finish();
}

// Indexes TAGS by the variant's index. This holds because TAGS has one entry per alternative, in
// the same order.
std::string_view ipc_tag(const IpcMessage& message) { return TAGS[message.index()]; }

// Every enumerator has a case. The trailing return covers a value cast from outside the
// enumeration.
std::string_view to_string(IpcRejectionKind kind) {
  switch (kind) {
    case IpcRejectionKind::MalformedJson: return "malformed JSON";
    case IpcRejectionKind::TrailingCharacters: return "characters after the value";
    case IpcRejectionKind::NestingTooDeep: return "nesting too deep";
    case IpcRejectionKind::WrongTopLevelType: return "wrong top-level type";
    case IpcRejectionKind::MissingTag: return "missing tag";
    case IpcRejectionKind::DuplicateTag: return "duplicate tag";
    case IpcRejectionKind::UnknownTag: return "tag not in the table";
    case IpcRejectionKind::DuplicateField: return "duplicate field";
    case IpcRejectionKind::MissingRequiredField: return "missing required field";
    case IpcRejectionKind::WrongValueType: return "value of the wrong type";
    case IpcRejectionKind::IntegerOutOfRange: return "integer out of range";
  }
  return "unknown";
}

}  // namespace qirano
