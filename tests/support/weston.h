#pragma once
// A private Wayland compositor for one test (Debian's weston, drawing with
// pixman on the processor), and screenshots of its output through its own
// screenshooter. Programs reach it with WaylandEnvironment(): its socket and
// runtime folder, and no DISPLAY.
#include <sys/types.h>

#include <string>
#include <vector>

#include "x_server.h"

namespace test_support {

class Weston {
 public:
  // Headless: an output of width x height in memory and no seat at all (no
  // keyboard, no pointer). On an X server: the output is a window of that
  // server, with the seat its keyboard and pointer make, placed at the
  // server's top left. `kiosk` makes every window fill the output.
  struct Options {
    int width = 1400, height = 1100;
    std::string x_display{};  // empty: headless
    bool kiosk = true;
  };
  explicit Weston(const Options& options);
  ~Weston();
  Weston(const Weston&) = delete;
  Weston& operator=(const Weston&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  const std::string& socket() const { return socket_; }
  pid_t pid() const { return pid_; }

  // The test environment (TestEnvironment(term)) with this compositor as the
  // only desktop.
  std::vector<std::string> WaylandEnvironment(const std::string& term = "dumb") const;

  // The whole output as it is now; empty when the screenshooter fails.
  Image Screenshot() const;

 private:
  pid_t pid_ = -1;
  std::string runtime_dir_;
  std::string socket_;
  std::string error_;
};

// Whether weston is installed; tests without it skip with this message.
bool HaveWeston();

}  // namespace test_support
