#pragma once
// Runs a piece of a test in a forked child, for limits that must not touch the test program
// itself (a file-size limit, another user). The child's answer comes back as text.

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

namespace FormTest {

// What `work` returned in the child, or nothing when the child did not end normally.
inline std::optional<std::string> InChild(const std::function<std::string()>& work) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        return std::nullopt;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        return std::nullopt;
    }
    if (pid == 0) {
        ::close(pipeEnds[0]);
        const std::string answer = work();
        std::size_t done = 0;
        while (done < answer.size()) {
            const ssize_t n = ::write(pipeEnds[1], answer.data() + done, answer.size() - done);
            if (n <= 0) {
                ::_exit(2);
            }
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);  // no exit handlers: they belong to the test program
    }
    ::close(pipeEnds[1]);
    std::string answer;
    char buf[4096];
    for (ssize_t n; (n = ::read(pipeEnds[0], buf, sizeof buf)) > 0;) {
        answer.append(buf, static_cast<std::size_t>(n));
    }
    ::close(pipeEnds[0]);
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return answer;
}

}  // namespace FormTest
