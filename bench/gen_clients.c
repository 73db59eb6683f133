/* Prints a client list shaped like `hyprctl clients -j`: N windows on each of
 * workspaces 2 and 5, OTHERS more on other, special and named workspaces,
 * groups of two, and long titles. The focused window is on neither of the two
 * workspaces, so the runs timed are the query and the moves alone.
 *   gen_clients N OTHERS            the list, pretty-printed as hyprctl does
 *   gen_clients N OTHERS swap|dump  the move targets trelka|morvalen 2 5 make, in order */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int workspaceOf(long i, long n) {
    static const int others[] = {1, 3, 4, 6, 7, 8, 9, -98, -99, -1337};
    if (i < 2 * n) return i % 2 == 0 ? 2 : 5;
    return others[(i - 2 * n) % 10];
}

static void printClient(long i, long n, long total) {
    const int ws = workspaceOf(i, n);
    char name[32];
    if (ws == -98) strcpy(name, "special:scratch");
    else if (ws == -99) strcpy(name, "special:special");
    else if (ws == -1337) strcpy(name, "mail");
    else snprintf(name, sizeof name, "%d", ws);
    /* Every seventh window is grouped with the next one on the same workspace. */
    char grouped[64] = "";
    const long partner = i % 7 == 0 ? i + 2 : i % 7 == 2 ? i - 2 : -1;
    if (partner >= 0 && partner < total && workspaceOf(partner, n) == ws) {
        snprintf(grouped, sizeof grouped, "\"0x55d0%08lx\", \"0x55d0%08lx\"", i < partner ? i : partner,
                 i < partner ? partner : i);
    }
    printf("{\n"
           "    \"address\": \"0x55d0%08lx\",\n"
           "    \"mapped\": true,\n"
           "    \"hidden\": false,\n"
           "    \"at\": [%ld, 42],\n"
           "    \"size\": [1260, 1356],\n"
           "    \"workspace\": {\n"
           "        \"id\": %d,\n"
           "        \"name\": \"%s\"\n"
           "    },\n"
           "    \"floating\": %s,\n"
           "    \"pseudo\": false,\n"
           "    \"monitor\": 0,\n"
           "    \"class\": \"org.mozilla.firefox\",\n"
           "    \"title\": \"Window %ld \\u2014 a rather long page title, as browsers and editors "
           "make them: ~/src/project/some/deeply/nested/folder/file-%ld.cpp - Mozilla Firefox\",\n"
           "    \"initialClass\": \"org.mozilla.firefox\",\n"
           "    \"initialTitle\": \"Mozilla Firefox\",\n"
           "    \"pid\": %ld,\n"
           "    \"xwayland\": false,\n"
           "    \"pinned\": false,\n"
           "    \"fullscreen\": 0,\n"
           "    \"fullscreenClient\": 0,\n"
           "    \"overFullscreen\": false,\n"
           "    \"grouped\": [%s],\n"
           "    \"tags\": [],\n"
           "    \"swallowing\": \"0x0\",\n"
           "    \"focusHistoryID\": %ld,\n"
           "    \"inhibitingIdle\": false,\n"
           "    \"xdgTag\": \"\",\n"
           "    \"xdgDescription\": \"\",\n"
           "    \"contentType\": \"none\",\n"
           "    \"stableId\": \"%08lx\"\n"
           "}",
           i, 10 + i % 2000, ws, name, ws < 0 ? "true" : "false", i, i, 1000 + i, grouped,
           (i + total - 2 * n) % total, i);
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: gen_clients N OTHERS [swap|dump]\n");
        return 2;
    }
    const long n = atol(argv[1]), total = 2 * n + atol(argv[2]);
    if (argc > 3) {
        const int swap = strcmp(argv[3], "swap") == 0;
        for (long i = 0; i < 2 * n; i += 2) printf("5,address:0x55d0%08lx\n", i);
        for (long i = 1; swap && i < 2 * n; i += 2) printf("2,address:0x55d0%08lx\n", i);
        return 0;
    }
    printf("[");
    for (long i = 0; i < total; ++i) {
        if (i > 0) printf(",");
        printClient(i, n, total);
    }
    printf("]\n");
    return 0;
}
