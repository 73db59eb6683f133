// The advisory lock that serialises runs of both tools.
#include "lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "text.h"

namespace {

// What the user can do when the lock's place is taken by something else,
// and when its folder cannot hold it.
const char* const way_out = "; remove it, or set XDG_RUNTIME_DIR to a folder of your own";
const char* const no_folder = "; set XDG_RUNTIME_DIR to a folder of your own";

// The temporary folder is shared: the lock goes in a folder of the user's
// own there, made 0700 and taken only while it is still that, so that no
// other user can put a file, a FIFO or a link where the lock goes. One
// that takes the folder's name first leaves the user the variable.
std::string privateLockPath(const std::filesystem::path& shared) {
    const std::string folder = (shared / ("trelka-" + std::to_string(geteuid()))).string();
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        throw std::runtime_error("cannot make the folder " + folder +
                                 " for the lock: " + std::strerror(errno) + no_folder);
    }
    struct stat status {};
    if (lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        status.st_uid != geteuid() || (status.st_mode & 077) != 0) {
        throw std::runtime_error("the folder " + folder +
                                 " for the lock is not a private folder of this user's" +
                                 no_folder);
    }
    return folder + "/trelka.lock";
}

}  // namespace

// One lock for each user, with or without XDG_RUNTIME_DIR: a session sets it
// to /run/user/UID, so a run without it looks there too before it falls back
// to the temporary folder.
std::string lockPath() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') return std::string(runtime) + "/trelka.lock";
    const std::string user_runtime = "/run/user/" + std::to_string(geteuid());
    struct stat runtime_folder {};
    if (lstat(user_runtime.c_str(), &runtime_folder) == 0 && S_ISDIR(runtime_folder.st_mode) &&
        runtime_folder.st_uid == geteuid()) {
        return user_runtime + "/trelka.lock";
    }
    // A relative TMPDIR ("."), a folder of each run's own, is no place to
    // take turns in.
    std::error_code ignored;
    std::filesystem::path folder = std::filesystem::temp_directory_path(ignored);
    if (!folder.is_absolute()) folder = "/tmp";
    return privateLockPath(folder);
}

FileDescriptor waitForEarlierRun(std::chrono::milliseconds wait) {
    const std::string path = lockPath();
    // No links followed and only a file of our own: the temporary folder is
    // shared. O_NONBLOCK: a FIFO there opens at once, and is refused below.
    FileDescriptor lock(
        open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    // Above the standard streams, which the children's own take.
    if (lock.get() >= 0 && lock.get() < 3) lock.reset(fcntl(lock.get(), F_DUPFD_CLOEXEC, 3));
    struct stat status {};
    if (lock.get() < 0 || fstat(lock.get(), &status) != 0) {
        const int error = errno;
        // Something there to remove, or a folder that is not there or not ours.
        const bool taken = lstat(path.c_str(), &status) == 0;
        throw std::runtime_error("cannot open the lock file " + path + ": " + std::strerror(error) +
                                 (taken ? way_out : no_folder));
    }
    if (status.st_uid != geteuid() || !S_ISREG(status.st_mode)) {
        throw std::runtime_error("the lock file " + path + " is not a file of this user's" +
                                 way_out);
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            throw std::runtime_error("cannot lock " + path + ": " + std::strerror(errno));
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            throw std::runtime_error("an earlier " TRELKA_TOOLS_OR " run still holds " + path +
                                     " after " + inSeconds(wait) + "; try again");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return lock;
}
