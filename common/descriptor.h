// An owned file descriptor: the runner's pipe ends and the session lock.
#pragma once

#include <unistd.h>

#include <utility>

/// An open descriptor (or none, -1), closed when its owner goes.
class FileDescriptor {
  public:
    explicit FileDescriptor(int opened) : fd_(opened) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        reset(other.release());
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { reset(); }

    int get() const { return fd_; }
    /// Hands the descriptor over, no longer owned.
    int release() { return std::exchange(fd_, -1); }
    /// Closes the descriptor held, if any, and takes `opened` instead.
    void reset(int opened = -1) {
        if (fd_ >= 0) close(fd_);
        fd_ = opened;
    }

  private:
    int fd_ = -1;
};
