// The GIO URL opener: the URL reaches the desktop's default handler once, byte for byte, with no shell between.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "display_harness.h"
#include "platform/native.h"

namespace qirano::gtk::testing {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as bytes. A file that does not exist yet gives an empty string, so a wait
// on its size just goes on waiting.
std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Makes a shell script the desktop's default http and https handler through the XDG data and
// config folders, so that whatever GIO launches is written down.
TEST(GioUrlOpener, TheDefaultHandlerGetsTheUrlUnchanged) {
  const fs::path data = std::getenv("XDG_DATA_HOME");
  const fs::path config = std::getenv("XDG_CONFIG_HOME");
  const fs::path record = data / "opened.txt";
  const fs::path handler = data / "record-url.sh";
  fs::create_directories(data / "applications");
  // Appends each argument it receives to the record file, one per line.
  std::ofstream(handler) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << record.string() << "'\n";
  fs::permissions(handler, fs::perms::owner_all);
  std::ofstream(data / "applications" / "qirano-test-browser.desktop")
      << "[Desktop Entry]\nType=Application\nName=Test browser\nExec=" << handler.string()
      << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n";
  std::ofstream(config / "mimeapps.list") << "[Default Applications]\n"
                                             "x-scheme-handler/http=qirano-test-browser.desktop\n"
                                             "x-scheme-handler/https=qirano-test-browser.desktop\n";

  auto opener = make_native_url_opener();
  // Holds a space, a percent escape, $(...), a semicolon and both kinds of quote. If any shell
  // stood between the opener and the handler, the recorded text would differ from this.
  const std::string url = "https://example.com/a b?x=1&y=%20$(touch /tmp/x);'\"";
  ASSERT_TRUE(opener->open_url(url));
  // The handler writes the URL followed by a newline, so one byte more than the URL means the
  // whole line is there.
  ASSERT_TRUE(pump_until([&] { return read_all(record).size() > url.size(); }));
  EXPECT_EQ(read_all(record), url + "\n");

  // This string holds an embedded NUL character, and opening it must fail.
  EXPECT_FALSE(opener->open_url(std::string("https://example.com/\0cut", 23)));
  EXPECT_FALSE(opener->open_url(""));
}

}  // namespace
}  // namespace qirano::gtk::testing
