// The one entry both tools share: command line, query, mode, and the report
// of what went wrong. Each tool's main hands it only its name and its mode.
#pragma once

struct Run;

/// Reads a workspace number the way std::stoi does ("3rd" is 3). Throws
/// std::runtime_error naming the argument (`which`: "first" or "second").
int readWorkspaceNumber(const char* text, const char* which);

/// A tool: its name, what it does in a sentence (for --help), and its mode.
struct Tool {
    const char* name;
    const char* summary;
    void (*mode)(Run&);
};

/// Runs one whole invocation of `tool` and returns its exit status:
/// `--version` or `--help` (`-h`) alone prints the version or the help. 0 when
/// it ends normally, 1 with one line on standard error when anything fails.
/// When standard error is closed or /dev/null at the start, as under a key
/// binding, that line is also shown on screen.
int runTool(const Tool& tool, int argc, char** argv);
