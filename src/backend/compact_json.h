// Canonical compact JSON text of a parsed value.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace qirano {

// No whitespace; members sorted by the bytes of their keys at every depth; strings escaped only where JSON
// requires (quotation mark, backslash, control characters), everything else written as UTF-8; numbers from
// their parsed values. A key repeated in the source has already kept its last value when parsed.
std::string compact_json_text(const nlohmann::json& value);

}  // namespace qirano
