#include "plumbing/file_io.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>
#include <vector>

namespace v10 {

std::string ErrnoText(int error_number) {
  return std::strerror(error_number);
}

namespace {

// Opens without blocking and refuses what is not a regular file.
int OpenRegular(const std::string& path, std::string& error) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    error = ErrnoText(errno);
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = S_ISDIR(st.st_mode) ? "is a directory" : "not a regular file";
    close(fd);
    return -1;
  }
  return fd;
}

// Named temporaries that a signal must not leave behind. Written before
// the file exists and cleared after it is gone, so the handler only ever
// removes a file of ours.
constexpr int kMaxPending = 4;
std::array<std::array<char, PATH_MAX>, kMaxPending> pending_names;
std::array<std::atomic<bool>, kMaxPending> pending_used;

void RemovePendingAndDie(int signal_number) {
  for (int i = 0; i < kMaxPending; ++i)
    if (pending_used[i].load()) unlink(pending_names[i].data());
  // Ends the process as the signal would have: the status tells the same.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal_number, &fallback, nullptr);
  raise(signal_number);
}

// Every signal whose default ends the process and that can be caught; the
// ones the caller ignores or handles are left as they are.
void InstallHandlersOnce() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT,
                              SIGBUS,  SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGPIPE,
                              SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM,
                              SIGPROF, SIGIO,   SIGPWR,    SIGSYS};
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) signals.push_back(s);
  for (int s : signals) {
    struct sigaction old {};
    if (sigaction(s, nullptr, &old) != 0) continue;
    if ((old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL) continue;
    struct sigaction action {};
    action.sa_handler = RemovePendingAndDie;
    sigfillset(&action.sa_mask);  // one cleaning at a time
    sigaction(s, &action, nullptr);
  }
}

int AddPending(const std::string& name) {
  InstallHandlersOnce();
  for (int i = 0; i < kMaxPending; ++i) {
    if (pending_used[i].load() || name.size() >= PATH_MAX) continue;
    std::memcpy(pending_names[i].data(), name.c_str(), name.size() + 1);
    pending_used[i].store(true);
    return i;
  }
  return -1;
}

void DropPending(int slot) {
  if (slot >= 0) pending_used[slot].store(false);
}

// The path after following symbolic links, the last one possibly dangling:
// then the file it names is the one to make.
bool FollowLinks(const std::string& path, std::string& target, std::string& error) {
  target = path;
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st;
    if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    std::array<char, PATH_MAX> link{};
    const ssize_t length = readlink(target.c_str(), link.data(), link.size() - 1);
    if (length < 0) {
      error = ErrnoText(errno);
      return false;
    }
    const std::string to(link.data(), static_cast<std::size_t>(length));
    const std::size_t slash = target.rfind('/');
    target =
        to.starts_with('/') || slash == std::string::npos ? to : target.substr(0, slash + 1) + to;
  }
  error = ErrnoText(ELOOP);
  return false;
}

std::string Directory(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A short name beside the target, whatever the target's length: a name
// of 255 bytes leaves no room for a longer one.
std::string TemporaryName(const std::string& target) {
  static std::mt19937_64 random{std::random_device{}()};
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  const std::size_t slash = target.rfind('/');
  std::string name = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  name += ".v10-";
  for (int i = 0; i < 8; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
  return name;
}

}  // namespace

void ForgetTemporariesAfterFork() {
  for (std::atomic<bool>& used : pending_used) used.store(false);
}

bool CheckInputFile(const std::string& path, std::string& error) {
  const int fd = OpenRegular(path, error);
  if (fd < 0) return false;
  close(fd);
  return true;
}

bool ReadInputFile(const std::string& path, std::size_t max_bytes, std::vector<std::uint8_t>& bytes,
                   std::string& error) {
  const int fd = OpenRegular(path, error);
  if (fd < 0) return false;
  bytes.resize(max_bytes);
  std::size_t got = 0;
  while (got < max_bytes) {
    const ssize_t n = read(fd, bytes.data() + got, max_bytes - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = ErrnoText(errno);
      close(fd);
      return false;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  close(fd);
  bytes.resize(got);
  return true;
}

bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return true;
}

ByteSink DescriptorSink(int fd) {
  return [fd](std::span<const std::uint8_t> bytes) { return WriteAll(fd, bytes); };
}

OutputFile::~OutputFile() {
  Discard();
}

void OutputFile::Discard() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) {
    unlink(temporary_.c_str());
    temporary_.clear();
  }
  DropPending(pending_slot_);
  pending_slot_ = -1;
}

bool OutputFile::Open(const std::string& path, const std::vector<std::string>& inputs,
                      std::string& error) {
  Discard();
  if (!FollowLinks(path, target_, error)) return false;
  struct stat st;
  const bool exists = stat(target_.c_str(), &st) == 0;
  if (exists) {
    for (const std::string& input : inputs) {
      struct stat in;
      if (stat(input.c_str(), &in) == 0 && in.st_dev == st.st_dev && in.st_ino == st.st_ino) {
        error = "is the input file too; choose another output";
        return false;
      }
    }
  }
  if (exists && !S_ISREG(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) {
      error = "is a directory";
      return false;
    }
    // A device or a FIFO takes the bytes as they come.
    direct_ = true;
    fd_ = open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) error = ErrnoText(errno);
    return fd_ >= 0;
  }
  direct_ = false;
  keep_mode_ = exists;
  mode_ = exists ? st.st_mode & 07777 : 0666;
  // An unnamed file vanishes with the process, however it ends.
  fd_ = open(Directory(target_).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode_);
  if (fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // A named one instead: the signal handlers remove it, but nothing can
    // once the process is killed outright (SIGKILL).
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
      temporary_ = TemporaryName(target_);
      pending_slot_ = AddPending(temporary_);
      fd_ = open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode_);
      if (fd_ >= 0) break;
      const int failure = errno;
      DropPending(pending_slot_);
      pending_slot_ = -1;
      temporary_.clear();
      errno = failure;
      if (failure != EEXIST) break;
    }
  }
  if (fd_ < 0) {
    error = ErrnoText(errno);
    return false;
  }
  if (keep_mode_ && fchmod(fd_, mode_) != 0) {
    error = ErrnoText(errno);
    Discard();
    return false;
  }
  return true;
}

bool OutputFile::Commit(std::string& error) {
  if (fd_ < 0) {
    error = "not open";
    return false;
  }
  const int fd = fd_;
  fd_ = -1;
  if (direct_) {
    if (close(fd) != 0) {
      error = ErrnoText(errno);
      return false;
    }
    return true;
  }
  bool ok = true;
  int failure = 0;
  if (temporary_.empty()) {
    // Name the unnamed file beside the target, then move it over the target
    // in one step: readers see the old file or the new, never a part.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100 && temporary_.empty(); ++attempt) {
      const std::string name = TemporaryName(target_);
      pending_slot_ = AddPending(name);
      if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        temporary_ = name;
      } else {
        failure = errno;
        DropPending(pending_slot_);
        pending_slot_ = -1;
        if (failure != EEXIST) break;
      }
    }
    ok = !temporary_.empty();
  }
  if (close(fd) != 0 && ok) {
    failure = errno;
    ok = false;
  }
  if (ok && std::rename(temporary_.c_str(), target_.c_str()) != 0) {
    failure = errno;
    ok = false;
  }
  if (ok) {
    temporary_.clear();
    DropPending(pending_slot_);
    pending_slot_ = -1;
  } else {
    error = ErrnoText(failure);
    Discard();
  }
  return ok;
}

}  // namespace v10
