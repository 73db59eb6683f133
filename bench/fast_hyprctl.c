/* A minimal hyprctl for timing: `clients -j` prints the prepared list in
 * $BENCH_CLIENTS, anything else prints "ok". With $BENCH_LOG set, each call's
 * arguments are appended there, for the check that precedes the timing. */
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void logCall(int argc, char** argv) {
    const char* path = getenv("BENCH_LOG");
    if (path == NULL) return;
    char line[4096] = "";
    for (int i = 1; i < argc; ++i) {
        strncat(line, argv[i], sizeof line - strlen(line) - 2);
        strncat(line, i + 1 < argc ? " " : "\n", sizeof line - strlen(line) - 1);
    }
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd >= 0 && write(fd, line, strlen(line)) < 0) return;
    close(fd);
}

int main(int argc, char** argv) {
    logCall(argc, argv);
    if (argc == 3 && strcmp(argv[1], "clients") == 0) {
        const int fd = open(getenv("BENCH_CLIENTS"), O_RDONLY);
        char buffer[65536];
        ssize_t got;
        while (fd >= 0 && (got = read(fd, buffer, sizeof buffer)) > 0) {
            if (write(1, buffer, (size_t)got) != got) return 1;
        }
        return 0;
    }
    return write(1, "ok\n", 3) == 3 ? 0 : 1;
}
