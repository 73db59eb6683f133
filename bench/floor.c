/* The floor: starts exactly the children a run of the tools starts, reads
 * their output and waits for them, and does nothing else.
 *   floor TARGETS   TARGETS holds one move target a line ("5,address:0x...") */
#define _GNU_SOURCE
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

static void drain(FILE* stream) {
    char buffer[4096];
    while (fread(buffer, 1, sizeof buffer, stream) > 0) {
    }
}

static void move(char* target) {
    char* argv[] = {"hyprctl", "dispatch", "movetoworkspacesilent", target, NULL};
    int ends[2];
    pid_t pid;
    if (pipe2(ends, O_CLOEXEC) != 0) exit(1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    if (posix_spawnp(&pid, "hyprctl", &actions, NULL, argv, environ) != 0) exit(1);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    FILE* reply = fdopen(ends[0], "r");
    drain(reply);
    fclose(reply);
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
