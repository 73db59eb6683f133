/* A minimal hyprctl for timing: `clients -j` prints the prepared list in
 * $BENCH_CLIENTS, anything else prints "ok". With $BENCH_LOG set, each call's
 * arguments are appended there, for the check that precedes the timing.
 *
 * Starting a process dominates every run, so the stand-in is built without
 * the C library on x86-64 (raw system calls, no loader, no start-up code):
 * that is what lets the tools' own cost, and the script's, show. */
#include <fcntl.h>
#include <sys/syscall.h>

#if defined(__x86_64__)
static long sys3(long number, long a, long b, long c) {
    long result;
    __asm__ volatile("syscall"
                     : "=a"(result)
                     : "a"(number), "D"(a), "S"(b), "d"(c)
                     : "rcx", "r11", "memory");
    return result;
}
#define SYSCALL(n, a, b, c) sys3(n, (long)(a), (long)(b), (long)(c))
#else
#include <unistd.h>
#define SYSCALL(n, a, b, c) syscall(n, a, b, c)
#endif

static int same(const char* a, const char* b) {
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}

static const char* variable(char** envp, const char* name) {
    for (; *envp; ++envp) {
        const char *e = *envp, *n = name;
        while (*n && *e == *n) ++e, ++n;
        if (!*n && *e == '=') return e + 1;
    }
    return 0;
}

static void logCall(int argc, char** argv, const char* path) {
    static char line[4096];
    unsigned long size = 0;
    for (int i = 1; i < argc; ++i) {
        for (const char* c = argv[i]; *c && size < sizeof line - 2; ++c) line[size++] = *c;
        line[size++] = i + 1 < argc ? ' ' : '\n';
    }
    const long fd = SYSCALL(SYS_open, path, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0) return;
    SYSCALL(SYS_write, fd, line, size);
    SYSCALL(SYS_close, fd, 0, 0);
}

static int run(int argc, char** argv, char** envp) {
    const char* log = variable(envp, "BENCH_LOG");
    if (log) logCall(argc, argv, log);
    if (argc == 3 && same(argv[1], "clients")) {
        static char buffer[65536];
        const char* list = variable(envp, "BENCH_CLIENTS");
        const long fd = list ? SYSCALL(SYS_open, list, O_RDONLY, 0) : -1;
        long got;
        while (fd >= 0 && (got = SYSCALL(SYS_read, fd, buffer, sizeof buffer)) > 0) {
            if (SYSCALL(SYS_write, 1, buffer, got) != got) return 1;
        }
        return 0;
    }
    return SYSCALL(SYS_write, 1, "ok\n", 3) == 3 ? 0 : 1;
}

#if defined(__x86_64__)
__attribute__((used)) static void begin(long* stack) {
    const int argc = (int)stack[0];
    char** argv = (char**)(stack + 1);
    SYSCALL(SYS_exit_group, run(argc, argv, argv + argc + 1), 0, 0);
}
__asm__(
    ".globl _start\n_start:\n  xor %rbp, %rbp\n  mov %rsp, %rdi\n  and $-16, %rsp\n"
    "  call begin\n  hlt\n");
#else
int main(int argc, char** argv, char** envp) { return run(argc, argv, envp); }
#endif
