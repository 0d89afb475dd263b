/*
 * Starts the fake backend script under the test interpreter, with a report file in the server's
 * own temporary directory. The script's first output line is taken as its port. reports() reads
 * that file as JSON lines and skips any line that does not parse.
 */
#include "integration/backend/fake_backend_server.h"

#include <sstream>

namespace qirano::testing {

FakeBackendServer::FakeBackendServer(std::vector<std::string> options) {
  std::vector<std::string> argv{QIRANO_TEST_PYTHON, QIRANO_FAKE_BACKEND, "--report", dir_ / "report.jsonl"};
  argv.insert(argv.end(), options.begin(), options.end());
  child_ = std::make_unique<Child>(argv);
  if (auto port = child_->read_line()) base_url_ = "http://127.0.0.1:" + *port;
}

std::vector<nlohmann::json> FakeBackendServer::reports() const {
  std::vector<nlohmann::json> lines;
  std::istringstream in(read_file(dir_ / "report.jsonl"));
  std::string line;
  while (std::getline(in, line)) {
    auto entry = nlohmann::json::parse(line, nullptr, false);
    if (!entry.is_discarded()) lines.push_back(std::move(entry));
  }
  return lines;
}

}  // namespace qirano::testing
