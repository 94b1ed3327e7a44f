/*
 * Runs the program under test as a child process and collects what it prints. program_start forks
 * with both output streams redirected to temporary files, and program_wait polls until the child
 * ends or its time is up, then reads and deletes the files. program_run does both in one call.
 * Because the output goes to files, the child cannot stall on a full pipe while the parent is only
 * waiting.
 */
#include "program_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

std::string file_text(const std::string& path) {
    std::string out;
    FILE* f = fopen(path.c_str(), "rb");
    // A file that cannot be opened gives the same empty string as an empty one.
    if (!f) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    fclose(f);
    return out;
}

ProgramChild program_start(const std::vector<std::string>& args) {
    ProgramChild c;
    char out_tmpl[] = "/tmp/quvar_outXXXXXX", err_tmpl[] = "/tmp/quvar_errXXXXXX";
    int out = mkstemp(out_tmpl), err = mkstemp(err_tmpl);
    c.out_path = out_tmpl;
    c.err_path = err_tmpl;
    std::vector<std::string> all{QUVAR_PROGRAM};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into the strings of all, so all must be complete before this loop and unchanged
    // until execv.
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    c.pid = fork();
    if (c.pid == 0) {
        dup2(out, 1);
        dup2(err, 2);
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and stdio buffers inherited
        // from the test process.
        _exit(127);
    }
    close(out);
    close(err);
    return c;
}

ProgramRun program_wait(ProgramChild& c, int timeout_ms) {
    ProgramRun r;
    if (c.pid <= 0) return r;
    auto start = std::chrono::steady_clock::now();
    int status = 0;
    for (;;) {
        pid_t w = waitpid(c.pid, &status, WNOHANG);
        if (w == c.pid) break;
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        if (ms.count() > timeout_ms) {
            kill(c.pid, SIGKILL);
            waitpid(c.pid, &status, 0);
            // Marks a killed child, so that code keeps its default of -1.
            status = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (status != -1 && WIFEXITED(status)) r.code = WEXITSTATUS(status);
    r.out = file_text(c.out_path);
    r.err = file_text(c.err_path);
    unlink(c.out_path.c_str());
    unlink(c.err_path.c_str());
    // A second wait on the same child returns at once through the pid check above.
    c.pid = -1;
    return r;
}

ProgramRun program_run(const std::vector<std::string>& args, int timeout_ms) {
    ProgramChild c = program_start(args);
    return program_wait(c, timeout_ms);
}
