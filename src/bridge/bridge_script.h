// The script that defines window.QiranoHostBridge in every top-level document of a web view.
#pragma once

#include <string>
#include <string_view>

namespace qirano {

// `source_label` ("desktop" or "island") is inserted verbatim at its two places.
std::string bridge_script(std::string_view source_label);

}  // namespace qirano
