// Running the built programs for the end-to-end tests.
#include "support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as empty text, not as an error.
std::string slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

// Runs `argv[0]`, a path since PATH is not searched, and waits for it to end. The child sees only
// the variables in `env`, none of the test runner's. `cwd` must be absolute: the child opens its
// output files after changing folder, while the parent reads them from its own.
Result runProgram(const Args& argv, const Args& env, const fs::path& cwd,
                  const std::vector<int>& blocked) {
    // Files rather than pipes, so a child with much output never blocks on a reader. Two runs at
    // once in one `cwd` would overwrite each other's.
    const fs::path out = cwd / ".stdout", err = cwd / ".stderr";
    std::vector<char*> args, envp;
    // The pointers borrow from `argv` and `env`, which outlive the spawn.
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    for (const std::string& var : env) envp.push_back(const_cast<char*>(var.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t mask;
    sigemptyset(&mask);
    // With `blocked` empty the child starts with no signal blocked, whatever the test runner
    // itself blocks.
    for (const int signal : blocked) sigaddset(&mask, signal);
    posix_spawnattr_setsigmask(&attributes, &mask);
    // Group 0 means a new group led by the child, so a signal sent to the tool's whole group does
    // not reach the test runner.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    Result result;
    const auto start = std::chrono::steady_clock::now();
    if (posix_spawn(&pid, args[0], &actions, &attributes, args.data(), envp.data()) == 0) {
        int status = 0;
        rusage usage{};
        // `wait4` gives the usage of this one child; a wait cut short by a signal is taken up
        // again.
        while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
        }
        result.max_rss_kib = usage.ru_maxrss;
        // As a shell reports it: an end by SIGTERM (15) gives 143, which an exit with code 143
        // would give too.
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    result.out = slurp(out);
    result.err = slurp(err);
    fs::remove(out);
    fs::remove(err);
    return result;
}

json window(const std::string& address, int workspace) {
    return {{"address", address},
            {"mapped", true},
            {"hidden", false},
            {"at", {10, 42}},
            {"size", {1260, 1356}},
            {"workspace", {{"id", workspace}, {"name", std::to_string(workspace)}}},
            {"floating", false},
            {"class", "foot"},
            {"title", "window " + address},
            {"pid", 4242},
            {"grouped", json::array()}};
}

// Swapping 2 and 5 here takes three moves. `focused` gives 0xa1 history number 0, the one
// `focusedWindow` looks for.
json interruptedDesktop(bool focused) {
    json first = window("0xa1", 2);
    if (focused) first["focusHistoryID"] = 0;
    return {first, window("0xa2", 2), window("0xb1", 5)};
}

Places interruptedBefore() { return {{"0xa1", 2}, {"0xa2", 2}, {"0xb1", 5}}; }

Places interruptedExchanged() { return {{"0xa1", 5}, {"0xa2", 5}, {"0xb1", 2}}; }

Args query() { return {"clients", "-j"}; }

Args move(const std::string& address, int workspace) {
    return {"dispatch", "movetoworkspacesilent", std::to_string(workspace) + ",address:" + address};
}

// The whole Lua call is one argument, with the workspace as a quoted string even when it is a
// number.
Args luaMove(const std::string& address, int workspace) {
    return {"dispatch", "hl.dsp.window.move({ workspace = \"" + std::to_string(workspace) +
                            "\", follow = false, window = \"address:" + address + "\" })"};
}

Args notify(const std::string& line) { return {"notify", "3", "10000", "0", line}; }

std::string echoOf(const std::vector<Args>& calls) {
    std::string lines;
    for (const Args& call : calls) {
        lines += "hyprctl";
        // The Lua text in single quotes, as a shell would read it back.
        for (const std::string& arg : call) {
            // `rfind` from position 0 matches only a prefix. Other arguments are joined bare, even
            // if they hold spaces.
            lines += " " + (arg.rfind("hl.", 0) == 0 ? "'" + arg + "'" : arg);
        }
        lines += "\n";
    }
    return lines;
}

// A `TESTED_TOOLS_DIR` that is set wins and holds the programs side by side; otherwise each is in
// a folder of its own name, as in `trelka/trelka`.
std::string toolPath(const std::string& tool) {
    if (*TESTED_TOOLS_DIR != '\0') return std::string(TESTED_TOOLS_DIR) + "/" + tool;
    return std::string(TOOLS_DIR) + "/" + tool + "/" + tool;
}

void ToolTest::SetUp() {
    std::string scratch = (fs::temp_directory_path() / "trelka-test-XXXXXX").string();
    // `mkdtemp` writes the final name over the X's, so `scratch` must be a mutable string.
    ASSERT_NE(mkdtemp(scratch.data()), nullptr);
    dir = scratch;
    path_var = std::string(STANDIN_BIN_DIR) + ":/usr/local/bin:/usr/bin:/bin";
    desktop(json::array());
}

void ToolTest::TearDown() { fs::remove_all(dir); }

void ToolTest::desktop(const json& clients) {
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // program reads it.
    std::ofstream(dir / "desktop.json") << clients.dump(4);
}

Args ToolTest::toolEnv() const {
    Args env = {"PATH=" + path_var, "FAKE_HYPRCTL_STATE=" + (dir / "desktop.json").string(),
                "FAKE_HYPRCTL_LOG=" + (dir / "received.log").string(), "TMPDIR=" + dir.string()};
    if (runtime_dir) env.push_back("XDG_RUNTIME_DIR=" + dir.string());
    // The child inherits nothing, so the sanitizers' options must be handed on by name.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
    }
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    return env;
}

Result ToolTest::run(const std::string& tool, const Args& args) {
    Args argv = {toolPath(tool)};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProgram(argv, toolEnv(), dir, blocked_signals);
}

Result ToolTest::runShell(const std::string& tool, const std::string& script) {
    // The argument after a `-c` script becomes its `$0`, which is how scripts name the tool.
    return runProgram({"/bin/bash", "-c", script, toolPath(tool)}, toolEnv(), dir, blocked_signals);
}

// One JSON array per line, in order; no log gives an empty list. A test that runs a tool
// repeatedly removes the log in between.
std::vector<Args> ToolTest::received() const {
    std::vector<Args> calls;
    std::ifstream log(dir / "received.log");
    for (std::string line; std::getline(log, line);) calls.push_back(json::parse(line).get<Args>());
    return calls;
}

// Needs a numeric id within `int` on every window; `names` serves desktops without that.
std::map<std::string, int> ToolTest::places() const {
    std::map<std::string, int> where;
    for (const json& client : json::parse(slurp(dir / "desktop.json"))) {
        where[client["address"].get<std::string>()] = client["workspace"]["id"].get<int>();
    }
    return where;
}

std::map<std::string, std::string> ToolTest::names() const {
    std::map<std::string, std::string> where;
    for (const json& client : json::parse(slurp(dir / "desktop.json"))) {
        where[client["address"].get<std::string>()] =
            client["workspace"]["name"].get<std::string>();
    }
    return where;
}

// A window without a history number counts as -1, so it never matches; with none focused the
// result is empty.
std::string ToolTest::focusedWindow() const {
    for (const json& client : json::parse(slurp(dir / "desktop.json"))) {
        if (client.value("focusHistoryID", -1) == 0) return client["address"].get<std::string>();
    }
    return "";
}

// The two workspaces alternate in the list: 0xa0, 0xb0, 0xa1, 0xb1 for a `count` of 2.
void ToolTest::twoFullWorkspaces(int count) {
    json clients = json::array();
    for (int i = 0; i < count; ++i) {
        clients.push_back(window("0xa" + std::to_string(i), 2));
        clients.push_back(window("0xb" + std::to_string(i), 5));
    }
    desktop(clients);
}

void ToolTest::wrapHyprctl(const std::string& script) {
    const fs::path folder = dir / "wrapper";
    fs::create_directories(folder);
    std::ofstream(folder / "hyprctl") << "#!/bin/sh\nstandin=" << STANDIN_BIN_DIR << "/hyprctl\n"
                                      << script << "\n";
    // A newly written file has no execute permission.
    fs::permissions(folder / "hyprctl", fs::perms::owner_all);
    path_var = folder.string() + ":" + path_var;
}
