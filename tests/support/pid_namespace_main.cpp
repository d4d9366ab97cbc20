// Runs a test executable in a private pid namespace with its own /proc, so
// that the test sees only its own processes: the program under test takes
// the first process named HTGame.exe it finds, and a stand-in game of
// another test (or a real game) elsewhere on the machine must never be it.
//
//   vyx_test_pid_namespace TEST_EXECUTABLE [ARGS...]
//
// ctest runs the tests that start a stand-in game through this. Listing the
// tests (--gtest_list_tests) runs the executable as it is. Where no
// namespace can be made (not root, a kernel or container that refuses it)
// the test runs as it is too, without VYX_PRIVATE_PID_NAMESPACE, and skips
// with the reason this prints. Inside, a small init (pid 1) starts the test,
// reaps whatever is orphaned, passes SIGINT, SIGTERM and SIGHUP on, and ends
// the namespace (and every process left in it) with the test's exit code.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

volatile sig_atomic_t forward_to = -1;

void forward_signal(int signal_number) {
    if (forward_to > 0) ::kill(forward_to, signal_number);
}

void forward_signals_to(pid_t pid) {
    forward_to = pid;
    struct sigaction action {};
    action.sa_handler = forward_signal;
    ::sigemptyset(&action.sa_mask);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal_number, &action, nullptr);
}

int exit_code_of(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

[[noreturn]] void run_test(char** argv) {
    ::execv(argv[0], argv);
    std::fprintf(stderr, "vyx_test_pid_namespace: cannot run %s: %s\n", argv[0], std::strerror(errno));
    ::_exit(127);
}

[[noreturn]] void run_without_namespace(char** argv, const char* why) {
    std::fprintf(stderr, "vyx_test_pid_namespace: no private pid namespace (%s); tests that need one skip\n", why);
    ::unsetenv("VYX_PRIVATE_PID_NAMESPACE");
    run_test(argv);
}

// Pid 1 of the new namespace; one byte on ready once its /proc is mounted.
[[noreturn]] void init(char** argv, int ready) {
    // Nothing mounted here reaches the machine's mount table.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) {
        std::fprintf(stderr, "vyx_test_pid_namespace: cannot mount a private /proc: %s\n", std::strerror(errno));
        ::_exit(126);
    }
    ::setenv("VYX_PRIVATE_PID_NAMESPACE", "1", 1);
    const pid_t test = ::fork();
    if (test < 0) ::_exit(126);
    if (test == 0) {
        ::close(ready);
        run_test(argv);
    }
    forward_signals_to(test);
    (void)!::write(ready, "1", 1);
    ::close(ready);
    for (;;) {
        int status = 0;
        const pid_t ended = ::wait(&status);
        if (ended == test) ::_exit(exit_code_of(status));
        if (ended < 0 && errno != EINTR) ::_exit(126);
    }
}

// Makes the namespace (this process's children are born in it) and waits
// for its init; the caller stays in the machine's namespaces, so it can still
// run the test as it is when no namespace can be made.
[[noreturn]] void namespace_keeper(char** argv, int ready) {
    // The namespace ends with the wrapper, whatever ends the wrapper.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::unshare(CLONE_NEWPID | CLONE_NEWNS) != 0) {
        std::fprintf(stderr, "vyx_test_pid_namespace: unshare: %s\n", std::strerror(errno));
        ::_exit(126);
    }
    const pid_t namespace_init = ::fork();
    if (namespace_init < 0) ::_exit(126);
    if (namespace_init == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        init(argv, ready);
    }
    ::close(ready);
    forward_signals_to(namespace_init);
    int status = 0;
    while (::waitpid(namespace_init, &status, 0) < 0) {
        if (errno != EINTR) ::_exit(126);
    }
    ::_exit(exit_code_of(status));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s TEST_EXECUTABLE [ARGS...]\n", argv[0]);
        return 2;
    }
    char** test_argv = argv + 1;
    for (int i = 2; i < argc; ++i) {
        if (std::string_view(argv[i]).starts_with("--gtest_list_tests")) run_test(test_argv);
    }
    if (::geteuid() != 0) run_without_namespace(test_argv, "not root");
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) run_without_namespace(test_argv, "no pipe");
    const pid_t keeper = ::fork();
    if (keeper < 0) run_without_namespace(test_argv, "cannot fork");
    if (keeper == 0) {
        ::close(ready[0]);
        namespace_keeper(test_argv, ready[1]);
    }
    ::close(ready[1]);
    forward_signals_to(keeper);
    char byte = 0;
    ssize_t got = 0;
    while ((got = ::read(ready[0], &byte, 1)) < 0 && errno == EINTR) {
    }
    ::close(ready[0]);
    int status = 0;
    if (got != 1) {
        // The namespace or its /proc could not be made; the test has not started.
        while (::waitpid(keeper, &status, 0) < 0 && errno == EINTR) {
        }
        run_without_namespace(test_argv, "unshare or mounting /proc failed");
    }
    while (::waitpid(keeper, &status, 0) < 0) {
        if (errno != EINTR) return 126;
    }
    return exit_code_of(status);
}
