// A hyprctl of a unit test's own: a shell script first on PATH while it
// lives, in a scratch folder of its own. The script may note each call in
// the file "calls" beside it.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

#include "scoped_env.h"

struct FakeHyprctl {
    std::filesystem::path folder;
    std::optional<ScopedEnv> path;

    explicit FakeHyprctl(const std::string& script) {
        char name[] = "/tmp/trelka-hyprctl-XXXXXX";
        if (mkdtemp(name) == nullptr) throw std::runtime_error("no scratch folder");
        folder = name;
        std::ofstream(folder / "hyprctl") << "#!/bin/sh\n" << script << "\n";
        chmod((folder / "hyprctl").c_str(), 0755);
        path.emplace("PATH", (folder.string() + ":/usr/bin:/bin").c_str());
    }
    ~FakeHyprctl() {
        path.reset();
        std::filesystem::remove_all(folder);
    }
    FakeHyprctl(const FakeHyprctl&) = delete;
    FakeHyprctl& operator=(const FakeHyprctl&) = delete;

    /// How many lines the script wrote to "calls".
    int calls() const {
        std::ifstream log(folder / "calls");
        int count = 0;
        for (std::string line; std::getline(log, line);) ++count;
        return count;
    }
};
