/*
 * Runs a program to its end while feeding its input and collecting its two output streams, and
 * provides the environments, readable transcripts and scratch folders that tests need around it.
 * RunCommand builds its argument arrays before the fork, wires the pipes in the child and calls
 * internal::Exec; the parent then works through one poll loop and a reaping loop under a single
 * deadline. The functions in internal are shared with the code that runs interactive programs.
 */
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>

#include "exec.h"

extern char** environ;

namespace test_support {
namespace internal {

// The result points into the strings, which must stay alive and unchanged until the exec. Building
// it before the fork keeps memory allocation out of the child, where another thread's lock could
// be held for good.
std::vector<char*> ArgumentPointers(const std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (const std::string& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// The signal mask, ignored signals and resource limits all survive an exec, so they are reset
// here. SIGPIPE matters most: RunCommand ignores it in the test, and the program would inherit
// that and not die on a closed pipe as it normally does.
void Exec(char* const* argv, char* const* envp) {
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  signal(SIGPIPE, SIG_DFL);
  // execvpe searches the PATH of this process, not that of envp.
  execvpe(argv[0], argv, envp);
  // Only async-signal-safe calls here: the parent may have had threads.
  constexpr char kCannotRun[] = "test harness: cannot run ";
  (void)!write(STDERR_FILENO, kCannotRun, sizeof kCannotRun - 1);
  (void)!write(STDERR_FILENO, argv[0], std::strlen(argv[0]));
  (void)!write(STDERR_FILENO, "\n", 1);
  // Leaves without running the exit handlers or flushing the buffers copied from the test.
  _exit(127);
}

}  // namespace internal

namespace {

using Clock = std::chrono::steady_clock;

ExitStatus FromWaitStatus(int status) {
  return WIFEXITED(status) ? ExitStatus::Code(WEXITSTATUS(status))
                           : ExitStatus::Signal(WTERMSIG(status));
}

}  // namespace

// GoogleTest finds this by argument-dependent lookup and uses it when a comparison fails, giving
// for example "exit status 2" instead of raw bytes.
void PrintTo(const ExitStatus& status, std::ostream* out) {
  if (status.exited)
    *out << "exit status " << status.code;
  else
    *out << "signal " << status.code << " (" << strsignal(status.code) << ")";
}

std::vector<std::string> TestEnvironment(const std::string& term, const std::string& display) {
  static const char* const kDropped[] = {"DISPLAY",
                                         "WAYLAND_DISPLAY",
                                         "XAUTHORITY",
                                         "SDL_VIDEODRIVER",
                                         "TERM",
                                         "LINES",
                                         "COLUMNS",
                                         "COLORTERM",
                                         "TERM_PROGRAM",
                                         "TERM_PROGRAM_VERSION",
                                         "KITTY_WINDOW_ID",
                                         "VTE_VERSION",
                                         "WT_SESSION",
                                         "KONSOLE_VERSION",
                                         "TMUX",
                                         "STY"};
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string variable = *entry;
    const std::string name = variable.substr(0, variable.find('='));
    // The whole name is compared, so TERM in the list does not also remove a name that merely
    // begins with it.
    if (std::find(std::begin(kDropped), std::end(kDropped), name) != std::end(kDropped)) continue;
    env.push_back(variable);
  }
  env.push_back("TERM=" + term);
  if (!display.empty()) env.push_back("DISPLAY=" + display);
  return env;
}

void SetVariable(std::vector<std::string>& env, const std::string& name, const std::string& value) {
  // The "=" is part of the prefix: setting TERM removes "TERM=xterm" but keeps "TERM_PROGRAM=x".
  // Duplicates of the name all go, leaving one entry at the end.
  std::erase_if(env, [&](const std::string& v) { return v.starts_with(name + "="); });
  env.push_back(name + "=" + value);
}

CommandResult RunCommand(const std::vector<std::string>& argv, const CommandOptions& options) {
  CommandResult result;
  // A program that ends without reading all its input must not end the test.
  signal(SIGPIPE, SIG_IGN);
  int in[2], out[2], err[2];
  // With close-on-exec the program keeps only the copies that dup2 makes, which do not carry the
  // flag. A stray write end of its own input would hide the end of file from it.
  if (pipe2(in, O_CLOEXEC) != 0) return result;
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    result.err = "harness: pipe failed";
    return result;
  }
  std::vector<char*> args = internal::ArgumentPointers(argv);
  std::vector<char*> envp = internal::ArgumentPointers(options.env);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    if (!options.output_path.empty()) {
      // There is no O_CREAT, so the path must already exist. It is opened before the chdir below,
      // so a relative path is resolved from the test's directory.
      const int file = open(options.output_path.c_str(), O_WRONLY | O_CLOEXEC);
      if (file < 0 || dup2(file, STDOUT_FILENO) < 0) _exit(126);
    }
    if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) _exit(126);
    internal::Exec(args.data(), envp.data());
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  int input = in[1];
  // Poll can report room for fewer bytes than remain to be written; a blocking write would then
  // hang while the program waits for its output to be read.
  fcntl(input, F_SETFL, fcntl(input, F_GETFL) | O_NONBLOCK);
  std::size_t written = 0;
  // With nothing to send, closing at once gives the program an immediate end of file.
  if (options.input.empty()) {
    close(input);
    input = -1;
  }
  // Feeds the input and reads both streams together, so that neither side
  // waits on a full pipe.
  int streams[2] = {out[0], err[0]};
  std::string* kept[2] = {&result.out, &result.err};
  const auto deadline = Clock::now() + options.patience;
  while ((streams[0] >= 0 || streams[1] >= 0) && Clock::now() < deadline) {
    // Poll skips negative descriptors and clears their revents, so a closed stream can stay in the
    // array as -1.
    pollfd ready[3] = {{streams[0], POLLIN, 0}, {streams[1], POLLIN, 0}, {input, POLLOUT, 0}};
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    // At least 1 ms, because a remainder below a millisecond rounds down to 0 and would make the
    // loop spin.
    if (poll(ready, 3, static_cast<int>(std::max<long>(left.count(), 1))) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (streams[i] < 0 || ready[i].revents == 0) continue;
      char buffer[65536];
      const ssize_t n = read(streams[i], buffer, sizeof buffer);
      if (n > 0) {
        kept[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(streams[i]);
        streams[i] = -1;
      }
    }
    if (input >= 0 && ready[2].revents != 0) {
      const ssize_t n =
          write(input, options.input.data() + written, options.input.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      // Closing after the last byte tells the program that its input has ended. An error such as
      // EPIPE, when the program has stopped reading, also ends the feeding but not the reading of
      // its output.
      if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == options.input.size()) {
        close(input);
        input = -1;
      }
    }
  }
  for (int fd : {streams[0], streams[1], input})
    if (fd >= 0) close(fd);
  // Both streams may be closed while the program still runs, so its end is awaited separately
  // under the same deadline. After a kill the status stays empty, which callers see as -1 from
  // ShellStatus.
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      result.status = FromWaitStatus(status);
      break;
    }
    if (done < 0 && errno != EINTR) break;
    if (Clock::now() >= deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      break;
    }
    // Used as a 5 ms sleep.
    poll(nullptr, 0, 5);
  }
  return result;
}

// A line end is shown as \n and also breaks the line, so "a\tb" plus a line end reads a\x09b\n.
// Bytes from 0x80 up pass unchanged, which keeps UTF-8 text readable.
std::string Visible(const std::string& text) {
  std::string shown;
  for (unsigned char c : text) {
    if (c == '\n') {
      shown += "\\n\n";
    } else if (c < 0x20 || c == 0x7f) {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02x", c);
      shown += code;
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

std::string Excerpt(const std::string& text) {
  constexpr std::size_t kShown = 3000;
  // The cut is made before the escapes are added, so the limit counts original bytes: of 3500, the
  // first 500 are replaced by "...".
  return Visible(text.size() <= kShown ? text : "..." + text.substr(text.size() - kShown));
}

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "lumitrax-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so the string must be writable and afterwards holds the
  // real name.
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp " << pattern << ": " << std::strerror(errno);
    return;
  }
  // Resolves symbolic links, so the path agrees with what a program reports as its current
  // directory. After a failure above, path_ stays empty and the destructor removes nothing.
  path_ = std::filesystem::canonical(pattern);
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // The error_code overload reports a failed removal through its argument instead of throwing out
  // of the destructor.
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

}  // namespace test_support
