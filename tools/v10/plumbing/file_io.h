#pragma once
// Files as the commands read and write them.
//
// Inputs are opened without blocking and must be regular files: a FIFO or
// a device is refused ("not a regular file"), so is a directory ("is a
// directory").
//
// Outputs: a symbolic link is followed and the file it names is written.
// A name that exists and is not a regular file (a device, a FIFO) is
// written directly. Otherwise the bytes go to an unnamed file beside the
// target that takes the target's name only on Commit, so that a failed or
// interrupted run leaves neither a half-written file nor a temporary; an
// existing file keeps its permissions. Where the file system has no unnamed
// files, a hidden one (".v10-" and eight letters) takes their place, and a
// handler of every signal that would end the process removes it first. An output that is one of the
// command's inputs is refused.
//
// Failures come back as false with the reason in `error`.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "plumbing/byte_sink.h"

namespace v10 {

// Checks that `path` names a regular file that can be read, without
// blocking on a FIFO or a device.
bool CheckInputFile(const std::string& path, std::string& error);

// Reads at most max_bytes of a regular file.
bool ReadInputFile(const std::string& path, std::size_t max_bytes, std::vector<std::uint8_t>& bytes,
                   std::string& error);

// Writes all of `bytes` to a file descriptor with plain write(), going on
// after interruptions and short writes; false with errno set.
bool WriteAll(int fd, std::span<const std::uint8_t> bytes);

// Writes to a file descriptor; errno tells why it failed.
ByteSink DescriptorSink(int fd);

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // discards what was not committed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // `inputs` are the files the command reads; writing over one is refused.
  bool Open(const std::string& path, const std::vector<std::string>& inputs, std::string& error);
  int fd() const { return fd_; }
  ByteSink sink() { return DescriptorSink(fd_); }
  // Gives the bytes written their name.
  bool Commit(std::string& error);

 private:
  void Discard();

  std::string target_;     // the path after following symbolic links
  std::string temporary_;  // a named temporary, where unnamed files are not offered
  int fd_ = -1;
  int pending_slot_ = -1;  // where a signal handler finds temporary_
  bool direct_ = false;    // writing into the target itself
  bool keep_mode_ = false;
  mode_t mode_ = 0;
};

// In a child just forked: the parent's temporaries are not this process's
// to remove, whatever signal ends it.
void ForgetTemporariesAfterFork();

// "errno's text", for messages.
std::string ErrnoText(int error_number);

}  // namespace v10
