#include "backend/compact_json.h"

namespace qirano {

std::string compact_json_text(const nlohmann::json& value) {
  // nlohmann::json keeps objects in a std::map<std::string, ...>, whose ordering compares bytes as unsigned
  // characters: exactly the required member order. The replace handler only matters for values built from
  // invalid UTF-8 by hand; a parsed value never has any.
  return value.dump(-1, ' ', /*ensure_ascii=*/false, nlohmann::json::error_handler_t::replace);
}

}  // namespace qirano
