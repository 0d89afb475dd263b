// Runs fake_backend.py on an ephemeral loopback port for the duration of a test.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "integration/backend/child_processes.h"
#include "support/backend/temp_dir.h"

namespace qirano::testing {

class FakeBackendServer {
 public:
  // `options` are fake_backend.py's command-line options.
  explicit FakeBackendServer(std::vector<std::string> options = {});

  bool started() const { return !base_url_.empty(); }
  const std::string& base_url() const { return base_url_; }
  // Every line the server has reported so far (requests, and bytes sent for an endless body).
  std::vector<nlohmann::json> reports() const;

 private:
  TempDir dir_{"qirano-fake-backend"};
  std::unique_ptr<Child> child_;
  std::string base_url_;
};

}  // namespace qirano::testing
