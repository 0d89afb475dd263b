// The island bar's layout settings, stored as received; the geometry rules interpret them.
#pragma once

#include <string>

namespace qirano {

struct IslandConfig {
  std::string position = "top-center";
  std::string island_shape = "classic";
  double width_pct = 100.0;
  double height_pct = 100.0;
  bool always_on_top = true;
  bool expanded = false;
  bool operator==(const IslandConfig&) const = default;
};

}  // namespace qirano
