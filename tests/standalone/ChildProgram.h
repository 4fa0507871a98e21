#pragma once

#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace dravik::test
{
/** A program the test starts, with its own environment additions and its output in a file;
    killed if the test ends while it still runs.
*/
class ChildProgram
{
public:
    ChildProgram (const std::vector<std::string>& command, const std::map<std::string, std::string>& environment,
                  const std::string& outputFile);
    ~ChildProgram();

    bool isRunning();

    /** Sends SIGTERM and waits up to the given time for the program to end. Returns its exit
        status, or -1 when it was still running (it is then killed) or died of a signal. */
    int terminate (double secondsToWait);

private:
    pid_t pid = -1;
    int status = 0;

    ChildProgram (const ChildProgram&) = delete;
    ChildProgram& operator= (const ChildProgram&) = delete;
};
} // namespace dravik::test
