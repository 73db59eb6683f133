// Helpers of the end-to-end tests: run a built tool for real in a scratch
// folder, against the stand-in compositor's desktop, and read what it did.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using json = nlohmann::json;
using Args = std::vector<std::string>;
/// Address -> workspace id.
using Places = std::map<std::string, int>;

struct Result {
    std::string out;
    std::string err;
    int status = -1;       // the exit status, or 128 + the signal that ended it
    double seconds = 0;    // how long it ran
    long max_rss_kib = 0;  // the most memory it held, of it and what it waited for
};

/// Runs `argv` (argv[0] a path) with exactly `env`, in `cwd`, and collects both
/// outputs. It runs in a process group of its own, with `blocked` signals
/// blocked, so that a test can signal that group.
Result runProgram(const Args& argv, const Args& env, const std::filesystem::path& cwd,
                  const std::vector<int>& blocked = {});

/// A client as the compositor lists it, with members the tools must ignore.
json window(const std::string& address, int workspace);

/// The desktop of the runs that something interrupts: 0xa1 and 0xa2 on
/// workspace 2, 0xb1 on 5; with `focused`, 0xa1 has the focus. Where its
/// windows are before `trelka 2 5`, and after it.
json interruptedDesktop(bool focused);
Places interruptedBefore();
Places interruptedExchanged();

/// What the stand-in receives for the query and for one move.
Args query();
Args move(const std::string& address, int workspace);
/// The same move in the Lua form.
Args luaMove(const std::string& address, int workspace);
/// What the tools ask the stand-in to show in its error banner.
Args notify(const std::string& line);
/// What --output prints for these calls: "hyprctl" and the arguments, a line
/// each, the Lua text of a Lua dispatch in single quotes.
std::string echoOf(const std::vector<Args>& calls);

class ToolTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    void desktop(const json& clients);
    Result run(const std::string& tool, const Args& args);
    /// Runs a bash `script` in the tool's environment, with $0 the path of `tool`.
    Result runShell(const std::string& tool, const std::string& script);
    /// Each invocation the stand-in received, in order.
    std::vector<Args> received() const;
    /// Address -> workspace id, as the desktop stands now.
    std::map<std::string, int> places() const;
    /// Address -> workspace name, for desktops whose windows may have no id.
    std::map<std::string, std::string> names() const;
    /// The window first in the focus history, as the desktop stands now.
    std::string focusedWindow() const;
    /// `count` windows on each of workspaces 2 and 5: 0xa0, 0xa1, ... and 0xb0, ...
    void twoFullWorkspaces(int count);
    /// Puts a hyprctl first on PATH that runs the shell `script`, in which
    /// $standin is the stand-in itself.
    void wrapHyprctl(const std::string& script);

    std::filesystem::path dir;
    std::string path_var;  // PATH of the run; the stand-in first
    Args extra_env;
    bool runtime_dir = true;           // whether the run gets XDG_RUNTIME_DIR (the scratch folder)
    std::vector<int> blocked_signals;  // blocked as the run starts

  private:
    Args toolEnv() const;
};

/// The built tool of that name, in its folder of the build: "trelka", "morvalen".
std::string toolPath(const std::string& tool);
