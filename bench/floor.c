/* The floor: starts exactly the children a run of the tools starts, reads
 * their output and waits for them, and does nothing else.
 *   floor TARGETS   TARGETS holds one move target a line ("5,address:0x...") */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

static void drain(FILE* stream) {
    char buffer[4096];
    while (fread(buffer, 1, sizeof buffer, stream) > 0) {
    }
}

// vfork and execvp are the cheapest way to start a child: posix_spawn first
// resets every signal's disposition in it, over a hundred system calls.
static void move(char* target) {
    char* argv[] = {"hyprctl", "dispatch", "movetoworkspacesilent", target, NULL};
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) exit(1);
    const pid_t pid = vfork();
    if (pid == 0) {
        dup2(ends[1], 1);
        execvp("hyprctl", argv);
        _exit(127);
    }
    if (pid < 0) exit(1);
    close(ends[1]);
    char buffer[4096];
    while (read(ends[0], buffer, sizeof buffer) > 0) {
    }
    close(ends[0]);
    waitpid(pid, NULL, 0);
}

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    FILE* targets = fopen(argv[1], "r");
    if (targets == NULL) return 1;
    FILE* list = popen("hyprctl clients -j | gojq -c -M", "re");
    if (list == NULL) return 1;
    drain(list);
    pclose(list);
    char line[256];
    while (fgets(line, sizeof line, targets) != NULL) {
        line[strcspn(line, "\n")] = '\0';
        move(line);
    }
    fclose(targets);
    return 0;
}
