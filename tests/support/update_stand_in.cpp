// A stand-in for a new version of the shell, a real executable: it notes where it runs, its process id and the
// state the process named by QIRANO_STAND_IN_WATCH is in ("gone" when there is none; "@FILE": the id written in
// FILE) in "<its own path>.ran", then, when QIRANO_STAND_IN_THEN names a program, becomes that program.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string state_of(const char* watch) {
  if (watch == nullptr) return "gone";
  std::string pid = watch;
  if (pid.starts_with("@")) {
    std::ifstream file(pid.substr(1));
    pid.clear();
    file >> pid;
  }
  std::ifstream status("/proc/" + pid + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("State:", 0) == 0) {
      std::istringstream words(line.substr(6));
      std::string state;
      words >> state;
      return state.empty() ? "gone" : state;
    }
  }
  return "gone";
}

}  // namespace

int main(int, char** argv) {
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return 1;
  self[length] = '\0';
  {
    std::ofstream ran(std::string(self) + ".ran");
    ran << getpid() << ' ' << state_of(std::getenv("QIRANO_STAND_IN_WATCH")) << '\n';
  }
  if (const char* then = std::getenv("QIRANO_STAND_IN_THEN")) {
    execv(then, argv);
    return 127;
  }
  return 0;
}
