/* publish_options: what each way of giving a new *.MSG file its name costs.
 *
 *   cc -O2 -o publish_options bench/publish_options.c
 *   ./publish_options DIR [FILES] [ROUNDS]     (default 20000 files, 5 rounds)
 *
 * Stand-alone, like the floor: the kernel calls alone, no relay code. For
 * each way it writes FILES files of 2,600 bytes (a typical netmail) into a
 * fresh directory below DIR, the ways interleaved round by round, and prints
 * the median microseconds per file:
 *
 *   plain      open(O_CREAT|O_EXCL) under the final name, write, close: what a
 *              tosser does; a reader may see the file while it is written
 *   rename     a hidden name, write, renameat2(RENAME_NOREPLACE) to the name
 *   link       a hidden name, write, link to the name, unlink the hidden one
 *   tmpfile    open(dir, O_TMPFILE), write, linkat from /proc/self/fd/N
 *   emptypath  open(dir, O_TMPFILE), write, linkat(fd, "", AT_EMPTY_PATH),
 *              which needs CAP_DAC_READ_SEARCH
 *
 * All but plain publish only a complete file and never replace a name.
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

enum { kWays = 5, kMaxRounds = 64 };
static const char *const kNames[kWays] = { "plain", "rename", "link", "tmpfile", "emptypath" };
static char body[2600];

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

static int fail(const char *what) {
    perror(what);
    return -1;
}

/* one file the given way; 0 or -1 */
static int publish(int way, const char *dir, int i) {
    char name[600], hidden[600], proc[64];
    snprintf(name, sizeof name, "%s/%d.msg", dir, i);
    snprintf(hidden, sizeof hidden, "%s/.new-%d", dir, i);
    int fd;
    switch (way) {
    case 0:
        fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
        if (fd < 0 || write(fd, body, sizeof body) != (ssize_t)sizeof body) return fail("plain");
        break;
    case 1:
        fd = open(hidden, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
        if (fd < 0 || write(fd, body, sizeof body) != (ssize_t)sizeof body) return fail("rename");
        if (renameat2(AT_FDCWD, hidden, AT_FDCWD, name, RENAME_NOREPLACE) != 0) return fail("renameat2");
        break;
    case 2:
        fd = open(hidden, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
        if (fd < 0 || write(fd, body, sizeof body) != (ssize_t)sizeof body) return fail("link");
        if (link(hidden, name) != 0 || unlink(hidden) != 0) return fail("link/unlink");
        break;
    case 3:
        fd = open(dir, O_TMPFILE | O_RDWR, 0666);
        if (fd < 0 || write(fd, body, sizeof body) != (ssize_t)sizeof body) return fail("tmpfile");
        snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
        if (linkat(AT_FDCWD, proc, AT_FDCWD, name, AT_SYMLINK_FOLLOW) != 0) return fail("linkat");
        break;
    default:
        fd = open(dir, O_TMPFILE | O_RDWR, 0666);
        if (fd < 0 || write(fd, body, sizeof body) != (ssize_t)sizeof body) return fail("emptypath");
        if (linkat(fd, "", AT_FDCWD, name, AT_EMPTY_PATH) != 0) return fail("linkat AT_EMPTY_PATH");
        break;
    }
    return close(fd);
}

static void clear_dir(const char *dir, int files) {
    char name[600];
    for (int i = 1; i <= files; i++) {
        snprintf(name, sizeof name, "%s/%d.msg", dir, i);
        unlink(name);
    }
    rmdir(dir);
}

static int cmp(const void *a, const void *b) {
    const double x = *(const double *)a, y = *(const double *)b;
    return x < y ? -1 : x > y;
}

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: publish_options DIR [FILES] [ROUNDS]\n");
        return 2;
    }
    const int files = argc > 2 ? atoi(argv[2]) : 20000;
    int rounds = argc > 3 ? atoi(argv[3]) : 5;
    if (rounds > kMaxRounds) rounds = kMaxRounds;
    memset(body, 'x', sizeof body);
    double micros[kWays][kMaxRounds];
    int usable[kWays] = { 1, 1, 1, 1, 1 };
    char dir[512];
    for (int r = 0; r < rounds; r++) {
        for (int way = 0; way < kWays; way++) {
            if (!usable[way]) continue;
            snprintf(dir, sizeof dir, "%s/%s", argv[1], kNames[way]);
            if (mkdir(dir, 0755) != 0) {
                perror("mkdir");
                return 1;
            }
            sync();
            const double start = now();
            for (int i = 1; i <= files && usable[way]; i++) usable[way] = publish(way, dir, i) == 0;
            micros[way][r] = (now() - start) / files * 1e6;
            clear_dir(dir, files);
        }
    }
    for (int way = 0; way < kWays; way++) {
        if (!usable[way]) {
            printf("%-10s not available here\n", kNames[way]);
            continue;
        }
        qsort(micros[way], (size_t)rounds, sizeof micros[way][0], cmp);
        printf("%-10s %6.1f us per file (median of %d rounds of %d; min %.1f, max %.1f)\n", kNames[way],
               micros[way][rounds / 2], rounds, files, micros[way][0], micros[way][rounds - 1]);
    }
    return 0;
}
