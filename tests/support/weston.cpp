/*
 * Runs a weston process for a test and takes pictures of its output. The constructor makes a
 * temporary runtime folder, forks weston with its socket and log in there, and returns once a
 * first screenshot succeeds or error_ holds a reason. Clients find the compositor through the two
 * variables WaylandEnvironment sets, and Screenshot sets the same two to run weston-screenshooter.
 * The destructor ends the process before it deletes the folder.
 */
#include "weston.h"

#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "exec.h"
#include "process.h"

namespace test_support {
namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Decodes through libpng's simplified interface, which converts the file to plain RGB rows. The
// size is set after the pixels have been read, so a width of 0 tells the caller that the file
// could not be decoded.
Image ReadPng(const fs::path& path) {
  Image image;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&png, path.c_str()) == 0) return image;
  png.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(png));
  if (png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr) == 0) {
    png_image_free(&png);
    return image;
  }
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.rgb = std::move(rgb);
  return image;
}

}  // namespace

// Both programs must be found: without the screenshooter the constructor could never see its first
// picture and would wait out its deadline.
bool HaveWeston() {
  return RunCommand({"sh", "-c", "command -v weston && command -v weston-screenshooter"})
             .ShellStatus() == 0;
}

Weston::Weston(const Options& options) {
  char folder[] = "/tmp/lumitrax-weston-XXXXXX";  // mkdtemp makes it 0700
  if (mkdtemp(folder) == nullptr) {
    error_ = "cannot make a runtime folder";
    return;
  }
  runtime_dir_ = folder;
  // The process number separates test programs running side by side, and the counter separates
  // compositors within one of them.
  static std::atomic<int> count{0};
  socket_ = "lumitrax-" + std::to_string(getpid()) + "-" + std::to_string(count++);
  std::vector<std::string> args = {
      "weston",
      options.x_display.empty() ? "--backend=headless-backend.so" : "--backend=x11-backend.so",
      "--use-pixman", "--socket=" + socket_, "--width=" + std::to_string(options.width),
      "--height=" + std::to_string(options.height),
      // Never blanked for want of input, and screenshots allowed to anyone.
      "--idle-time=0", "--no-config", "--debug", "--log=" + runtime_dir_ + "/weston.log"};
  if (options.kiosk) args.push_back("--shell=kiosk-shell.so");
  std::vector<std::string> env = TestEnvironment("dumb", options.x_display);
  SetVariable(env, "XDG_RUNTIME_DIR", runtime_dir_);
  // The pointer arrays are built before the fork, so the child has little left to do but redirect
  // its streams and exec. They point into args and env, which must stay unchanged until then.
  std::vector<char*> argv = internal::ArgumentPointers(args);
  std::vector<char*> envp = internal::ArgumentPointers(env);
  pid_ = fork();
  if (pid_ == 0) {
    const int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, STDIN_FILENO);
    dup2(devnull, STDOUT_FILENO);
    dup2(devnull, STDERR_FILENO);
    internal::Exec(argv.data(), envp.data());
  }
  if (pid_ < 0) {
    error_ = "cannot start weston";
    return;
  }
  // Ready when its socket is there and a screenshot can be taken.
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  // waitpid gives 0 while the child still runs, so a weston that exits early ends the wait at once
  // instead of after ten seconds.
  while (Clock::now() < deadline && waitpid(pid_, nullptr, WNOHANG) == 0) {
    if (fs::exists(runtime_dir_ + "/" + socket_) && Screenshot().width > 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  error_ = "weston did not start (see " + runtime_dir_ + "/weston.log)";
}

Weston::~Weston() {
  if (pid_ > 0) {
    // A compositor a test has stopped must run again to end.
    kill(pid_, SIGCONT);
    kill(pid_, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(3);
    // Three seconds to end by itself, then SIGKILL. The blocking wait after that collects the
    // child, so no zombie is left.
    while (waitpid(pid_, nullptr, WNOHANG) == 0) {
      if (Clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // Comes after the process has ended, since its socket and log lie in this folder. The name is
  // empty when mkdtemp failed.
  if (!runtime_dir_.empty()) {
    std::error_code ignored;
    fs::remove_all(runtime_dir_, ignored);
  }
}

std::vector<std::string> Weston::WaylandEnvironment(const std::string& term) const {
  std::vector<std::string> env = TestEnvironment(term);
  SetVariable(env, "XDG_RUNTIME_DIR", runtime_dir_);
  SetVariable(env, "WAYLAND_DISPLAY", socket_);
  return env;
}

Image Weston::Screenshot() const {
  // The screenshooter writes a file named by the time into its folder: a
  // folder of its own for each shot.
  static std::atomic<int> shots{0};
  const fs::path folder = fs::path(runtime_dir_) / ("shot-" + std::to_string(shots++));
  std::error_code ignored;
  fs::create_directory(folder, ignored);
  std::vector<std::string> env = TestEnvironment();
  SetVariable(env, "XDG_RUNTIME_DIR", runtime_dir_);
  SetVariable(env, "WAYLAND_DISPLAY", socket_);
  Image image;
  if (RunCommand({"weston-screenshooter"},
                 {.env = env, .directory = folder.string(), .patience = std::chrono::seconds(5)})
          .ShellStatus() == 0) {
    // The file's name is not known beforehand, so it is found by its extension. With no PNG there
    // the image stays empty.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ignored))
      if (entry.path().extension() == ".png") image = ReadPng(entry.path());
  }
  fs::remove_all(folder, ignored);
  return image;
}

}  // namespace test_support
