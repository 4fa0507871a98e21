/*
 * Forks and execs a command with its output sent to a file, then reaps it. pid stays above zero
 * only while the child is unreaped: isRunning collects the status without blocking and resets pid
 * to -1. terminate and the destructor ask it first, so they never signal a pid the system may have
 * given to another process.
 */
#include "standalone/ChildProgram.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace dravik::test
{
ChildProgram::ChildProgram (const std::vector<std::string>& command,
                            const std::map<std::string, std::string>& environment, const std::string& outputFile)
{
    std::vector<char*> argv;
    for (const auto& argument : command)
        argv.push_back (const_cast<char*> (argument.c_str()));
    argv.push_back (nullptr);

    pid = fork();

    if (pid == 0)
    {
        for (const auto& [name, value] : environment)
            setenv (name.c_str(), value.c_str(), 1);

        const auto output = open (outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2 (output, STDOUT_FILENO);
        dup2 (output, STDERR_FILENO);
        execv (argv[0], argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied
        // from the parent.
        _exit (127);
    }
}

ChildProgram::~ChildProgram()
{
    if (isRunning())
    {
        kill (pid, SIGKILL);
        waitpid (pid, nullptr, 0);
    }
}

bool ChildProgram::isRunning()
{
    // Given -1, waitpid would reap any child of the test process.
    if (pid <= 0)
        return false;

    if (waitpid (pid, &status, WNOHANG) == 0)
        return true;

    pid = -1; // ended, and its status is kept
    return false;
}

int ChildProgram::terminate (double secondsToWait)
{
    if (! isRunning())
        return WIFEXITED (status) ? WEXITSTATUS (status) : -1;

    kill (pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double> (secondsToWait);

    while (std::chrono::steady_clock::now() < deadline)
    {
        if (! isRunning())
            return WIFEXITED (status) ? WEXITSTATUS (status) : -1;

        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }

    kill (pid, SIGKILL);
    waitpid (pid, nullptr, 0);
    pid = -1;
    return -1;
}
} // namespace dravik::test
