// The lock that makes runs take turns: its wait for an earlier run, tried
// in milliseconds; its refusals end to end are in hardening_test.cpp.
#include "lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "scoped_env.h"

namespace {

using std::chrono::milliseconds;

// A runtime folder of the test's own, whose lock an earlier run holds.
struct HeldLock {
    std::string folder;
    std::optional<ScopedEnv> runtime;
    int earlier = -1;

    HeldLock() {
        char name[] = "/tmp/trelka-lock-XXXXXX";
        if (mkdtemp(name) == nullptr) throw std::runtime_error("no scratch folder");
        folder = name;
        runtime.emplace("XDG_RUNTIME_DIR", name);
        earlier = open((folder + "/trelka.lock").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
        flock(earlier, LOCK_EX);
    }
    ~HeldLock() {
        close(earlier);
        runtime.reset();
        std::filesystem::remove_all(folder);
    }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
};

TEST(WaitForEarlierRun, GivesUpAfterItsWaitAndSaysHowLong) {
    const HeldLock held;
    const auto start = std::chrono::steady_clock::now();
    try {
        waitForEarlierRun(milliseconds(50));
        ADD_FAILURE() << "took a lock that an earlier run holds";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "an earlier trelka or morvalen run still holds " +
                                                 held.folder +
                                                 "/trelka.lock after 0.05 seconds; try again");
    }
    EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(50));
}

TEST(WaitForEarlierRun, TakesTheTurnOnceTheEarlierRunEnds) {
    HeldLock held;
    std::thread ends([&held] {
        std::this_thread::sleep_for(milliseconds(30));
        flock(held.earlier, LOCK_UN);
    });
    EXPECT_GE(waitForEarlierRun(std::chrono::seconds(30)).get(), 3);
    ends.join();
}

}  // namespace
