// bench_intake [N]
//
// vexilo-cli scan of hostile folders, with the exit status, the messages and the peak resident
// memory of the run. Prints the figures and exits with 1 when a target is missed.
//
// 1. One folder holding every hostile case of the folder intake, named to come first, and N normal
//    documents (default 20 000) after them: a link to /dev/zero, a FIFO, a link to a FIFO, a sparse
//    2 GB file, a link whose target is missing, a file refused by permissions (the scan runs as
//    "nobody" when this runs as root), a Windows-1252 file name, a document nested deeper than the
//    parser allows and one that is not well-formed. When the scan has reported the last of them,
//    the folder is removed under it. Targets: exit status 0; every hostile file named exactly once;
//    the odd-named document read; the removed files reported in one message; peak below 300 MB.
// 2. A folder whose document totals add up beyond the largest amount. Targets: the scan stops with
//    one error naming the file, exit status 1; peak below 300 MB.
//
// POSIX only (fork, execv, wait4, mkfifo, setuid).
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr long kPeakTargetKb = 300 * 1024;
constexpr uid_t kNobody = 65534;

std::string document(int nNF, const char* vNF = "30.00") {
    char key[64];
    std::snprintf(key, sizeof key, "3526031234567800019065001%09d1000000017", nNF);
    std::string dets;
    for (int i = 1; i <= 12; ++i)
        dets += "<det nItem=\"" + std::to_string(i) + "\"><prod><cProd>" + std::to_string(i) +
                "</cProd><xProd>PRODUTO DE TESTE</xProd><CFOP>" + (i % 3 == 0 ? "5405" : "5102") +
                "</CFOP><qCom>1.0000</qCom><vUnCom>2.50</vUnCom><vProd>2.50</vProd></prod><imposto><ICMS><ICMSSN102>"
                "<orig>0</orig><CSOSN>102</CSOSN></ICMSSN102></ICMS></imposto></det>";
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<nfeProc versao=\"4.00\" "
                       "xmlns=\"http://www.portalfiscal.inf.br/nfe\"><NFe><infNFe Id=\"NFe") +
           key + "\" versao=\"4.00\"><ide><mod>65</mod><nNF>" + std::to_string(nNF) +
           "</nNF></ide><emit><CNPJ>12345678000190</CNPJ><xNome>PADARIA SAO JOAO LTDA</xNome></emit>" + dets +
           "<total><ICMSTot><vProd>30.00</vProd><vDesc>0.00</vDesc><vNF>" + vNF +
           "</vNF></ICMSTot></total></infNFe></NFe><protNFe versao=\"4.00\"><infProt><chNFe>" + key +
           "</chNFe><dhRecbto>2026-03-05T10:00:05-03:00</dhRecbto></infProt></protNFe></nfeProc>\n";
}

void write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

struct Run {
    int status = -1;
    long peakKb = 0;
    double seconds = 0;
    std::vector<std::string> errLines;
    std::string out;
};

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t end = text.find('\n', from);
        out.push_back(text.substr(from, end == std::string::npos ? std::string::npos : end - from));
        if (end == std::string::npos)
            break;
        from = end + 1;
    }
    return out;
}

// Runs vexilo-cli scan FOLDER with HOME as VEXILO_HOME (as "nobody" when this runs as root). When
// a line of standard error contains `trigger`, `onTrigger` runs once.
Run scan(const std::string& cli, const fs::path& folder, const fs::path& home, const std::string& trigger,
         void (*onTrigger)(const fs::path&)) {
    int errPipe[2], outPipe[2];
    if (pipe(errPipe) != 0 || pipe(outPipe) != 0) {
        std::perror("pipe");
        std::exit(2);
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        std::exit(2);
    }
    if (pid == 0) {
        dup2(errPipe[1], STDERR_FILENO);
        dup2(outPipe[1], STDOUT_FILENO);
        close(errPipe[0]);
        close(errPipe[1]);
        close(outPipe[0]);
        close(outPipe[1]);
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
            std::perror("setuid");
            _exit(126);
        }
        setenv("VEXILO_HOME", home.c_str(), 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        execl(cli.c_str(), cli.c_str(), "scan", folder.c_str(), static_cast<char*>(nullptr));
        std::perror(cli.c_str());
        _exit(127);
    }
    close(errPipe[1]);
    close(outPipe[1]);
    Run run;
    std::string err;
    bool triggered = trigger.empty();
    pollfd fds[2] = {{errPipe[0], POLLIN, 0}, {outPipe[0], POLLIN, 0}};
    char buf[65536];
    int open = 2;
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            std::perror("poll");
            std::exit(2);
        }
        for (pollfd& p : fds) {
            if (p.fd < 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t got = read(p.fd, buf, sizeof buf);
            if (got <= 0) {
                close(p.fd);
                p.fd = -1;
                --open;
                continue;
            }
            (p.fd == errPipe[0] ? err : run.out).append(buf, static_cast<std::size_t>(got));
            if (!triggered && err.find(trigger) != std::string::npos) {
                triggered = true;
                onTrigger(folder);
            }
        }
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) < 0) {
        std::perror("wait4");
        std::exit(2);
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.peakKb = usage.ru_maxrss;
    run.errLines = lines(err);
    return run;
}

void removeFolder(const fs::path& folder) {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

int countContaining(const std::vector<std::string>& lines, const std::string& text) {
    int n = 0;
    for (const std::string& l : lines)
        n += l.find(text) != std::string::npos ? 1 : 0;
    return n;
}

// The lines that name `name` as a file of the folder (the whole line or one of its paths).
int timesNamed(const std::vector<std::string>& lines, const fs::path& folder, const std::string& name) {
    const std::string path = (folder / name).string();
    int n = 0;
    for (const std::string& l : lines)
        for (std::size_t at = l.find(path); at != std::string::npos; at = l.find(path, at + 1)) {
            const std::size_t end = at + path.size();
            if (end == l.size() || l[end] == ':' || l[end] == ' ')
                ++n;
        }
    return n;
}

bool check(bool ok, const std::string& what) {
    std::printf("  %-70s %s\n", what.c_str(), ok ? "ok" : "MISSED");
    return ok;
}

fs::path freshFolder(const fs::path& base, const char* name) {
    const fs::path p = base / name;
    fs::create_directories(p);
    fs::permissions(p, fs::perms(0755));
    return p;
}

} // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 20000;
    const std::string cli = VEXILO_CLI;
    char tmpl[] = "/tmp/vexilo-intake.XXXXXX";
    if (!mkdtemp(tmpl)) {
        std::perror("mkdtemp");
        return 2;
    }
    const fs::path base(tmpl);
    fs::permissions(base, fs::perms(0755));
    const fs::path home = freshFolder(base, "home");
    bool ok = true;

    // 1. Every hostile case, then the folder removed under the scan.
    const fs::path folder = freshFolder(base, "hostile");
    const fs::path pipe = base / "pipe";
    mkfifo(pipe.c_str(), 0644);
    fs::create_symlink("/dev/zero", folder / "00-devzero.xml");
    mkfifo((folder / "01-fifo.xml").c_str(), 0644);
    fs::create_symlink(pipe, folder / "02-fifolink.xml");
    { std::ofstream sparse(folder / "03-sparse.xml", std::ios::binary); }
    fs::resize_file(folder / "03-sparse.xml", 2ull * 1024 * 1024 * 1024);
    fs::create_symlink(base / "missing.xml", folder / "04-brokenlink.xml");
    write(folder / "05-unreadable.xml", document(5));
    fs::permissions(folder / "05-unreadable.xml", fs::perms::none);
    write(folder / "06-Relat\xF3rio.xml", document(777777777));
    {
        std::string deep = "<?xml version=\"1.0\"?><NFe><infNFe Id=\"NFe1\" versao=\"4.00\">";
        for (int i = 0; i < 300; ++i)
            deep += "<a>";
        for (int i = 0; i < 300; ++i)
            deep += "</a>";
        write(folder / "07-deep.xml", deep + "</infNFe></NFe>");
    }
    write(folder / "08-truncated.xml", document(8).substr(0, 400) + "</NFe>");
    for (int i = 1; i <= n; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "10-NFCe%09d.xml", i);
        write(folder / name, document(i));
    }
    const char* const reported[] = {"00-devzero.xml",    "01-fifo.xml",       "02-fifolink.xml", "03-sparse.xml",
                                    "04-brokenlink.xml", "05-unreadable.xml", "07-deep.xml",     "08-truncated.xml"};
    const Run hostile = scan(cli, folder, home, "08-truncated.xml", removeFolder);
    std::printf("hostile folder: %d hostile files and %d documents, the folder removed during the scan\n", 9, n);
    std::printf("  exit status %d, %.2f s, peak %.1f MB, %zu message lines\n", hostile.status, hostile.seconds,
                hostile.peakKb / 1024.0, hostile.errLines.size());
    for (const std::string& l : hostile.errLines)
        std::printf("    | %.150s%s\n", l.c_str(), l.size() > 150 ? " ..." : "");
    ok &= check(hostile.status == 0, "exit status 0");
    for (const char* name : reported)
        ok &= check(timesNamed(hostile.errLines, folder, name) == 1, std::string(name) + " reported once");
    ok &= check(hostile.out.find("777777777") != std::string::npos &&
                    timesNamed(hostile.errLines, folder, "06-Relat\xF3rio.xml") == 0 &&
                    timesNamed(hostile.errLines, folder, "06-Relatório.xml") == 0,
                "the Windows-1252 name read, not reported");
    ok &= check(countContaining(hostile.errLines, "No such file or directory") <= 1,
                "removed files: at most one message (" +
                    std::to_string(countContaining(hostile.errLines, "No such file or directory")) + ")");
    ok &= check(hostile.peakKb < kPeakTargetKb, "peak memory below 300 MB");

    // 2. Totals beyond the largest amount.
    const fs::path overflow = freshFolder(base, "overflow");
    write(overflow / "a.xml", document(1));
    write(overflow / "b.xml", document(2, "500000000000000.00"));
    write(overflow / "c.xml", document(3, "500000000000000.00"));
    write(overflow / "d.xml", document(4));
    const Run sums = scan(cli, overflow, home, std::string(), nullptr);
    std::printf("overflow folder: two document totals of 500 000 000 000 000,00\n");
    std::printf("  exit status %d, %.2f s, peak %.1f MB\n", sums.status, sums.seconds, sums.peakKb / 1024.0);
    for (const std::string& l : sums.errLines)
        std::printf("    | %s\n", l.c_str());
    ok &= check(sums.status == 1, "exit status 1 (the scan stopped)");
    ok &= check(sums.errLines.size() == 1 && timesNamed(sums.errLines, overflow, "c.xml") == 1 &&
                    countContaining(sums.errLines, "Amount out of range") == 1,
                "one error naming c.xml");
    ok &= check(sums.peakKb < kPeakTargetKb, "peak memory below 300 MB");

    std::error_code ignored;
    fs::remove_all(base, ignored);
    std::printf("%s\n", ok ? "all targets met" : "TARGET MISSED");
    return ok ? 0 : 1;
}
