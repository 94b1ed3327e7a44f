// Runs the quvar32 program as a child process with its output in files.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

struct ProgramRun {
    int code = -1;  // exit code; -1 when killed or not started
    std::string out;
    std::string err;
};

struct ProgramChild {
    pid_t pid = -1;
    std::string out_path;
    std::string err_path;
};

// Starts the program with args; output goes to two temporary files.
ProgramChild program_start(const std::vector<std::string>& args);
// Waits at most timeout_ms, then kills the child; reads its output.
ProgramRun program_wait(ProgramChild& c, int timeout_ms);
ProgramRun program_run(const std::vector<std::string>& args, int timeout_ms = 30000);
std::string file_text(const std::string& path);
