// bench_measure OUTFILE PROGRAM [ARGS...]
//
// Runs PROGRAM with its standard output in OUTFILE (standard error passes through) and prints
// "seconds=S maxrss_kb=K status=X": the wall time from start to exit, the child's peak resident
// memory (ru_maxrss from wait4) and its exit status.
//
// POSIX only (fork, execvp, wait4): the month benchmark runs on Linux.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_measure OUTFILE PROGRAM [ARGS...]\n");
        return 2;
    }
    const int out = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) {
        std::perror(argv[1]);
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        return 2;
    }
    if (pid == 0) {
        dup2(out, STDOUT_FILENO);
        close(out);
        execvp(argv[2], argv + 2);
        std::perror(argv[2]);
        _exit(127);
    }
    close(out);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) < 0) {
        std::perror("wait4");
        return 2;
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::printf("seconds=%.3f maxrss_kb=%ld status=%d\n", s, usage.ru_maxrss, code);
    return 0;
}
