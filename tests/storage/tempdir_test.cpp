/*
 * Checks the per-process private temp folder: an absolute path with mode 0700 that stays the same
 * on every call, distinct 0600 files named by prefix and suffix inside it, refusal of a prefix
 * that climbs out, and removal at exit. The second test reruns this same program as a child. The
 * child reports its folder and one file through a file named in an environment variable, and the
 * parent then checks that both are gone. It also forks a child whose exit must leave the parent's
 * folder in place.
 */
#include "base/tempdir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quillet {
namespace {

mode_t Mode(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info.st_mode;
}

bool Exists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

TEST(TempDir, PrivateFolderAndExclusiveFiles) {
    const std::string dir = PrivateTempDir();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.front(), '/');
    EXPECT_TRUE(S_ISDIR(Mode(dir)));
    EXPECT_EQ(Mode(dir) & 0777, 0700u);
    EXPECT_EQ(PrivateTempDir(), dir) << "one folder per process";

    std::set<std::string> names;
    for (int i = 0; i < 5; ++i) {
        const std::string file = MakeTempFile("ql_undo_", ".$$$");
        ASSERT_FALSE(file.empty());
        EXPECT_EQ(file.rfind(dir + "/ql_undo_", 0), 0u) << file;
        EXPECT_EQ(file.substr(file.size() - 4), ".$$$");
        EXPECT_TRUE(S_ISREG(Mode(file)));
        EXPECT_EQ(Mode(file) & 0777, 0600u);
        names.insert(file);
    }
    EXPECT_EQ(names.size(), 5u);
    EXPECT_TRUE(MakeTempFile("../escape").empty()) << "a prefix cannot leave the folder";
}

// The folder goes away when the process that made it exits, and a forked child that exits leaves its
// parent's folder alone.
TEST(TempDir, RemovedAtExitByItsOwnerOnly) {
    // A child started below with this variable set takes this branch. It writes its folder and one
    // file path, one per line, and passes, so it never spawns another child.
    if (const char* report = std::getenv("QUILLET_TEMPDIR_REPORT")) {
        std::ofstream(report) << PrivateTempDir() << '\n' << MakeTempFile("x") << '\n';
        return;
    }
    // mkstemp creates the report file and replaces the six X's, giving a unique name for the child
    // to overwrite.
    char reportPattern[] = "/tmp/quillet-tempdir-test-XXXXXX";
    const int fd = mkstemp(reportPattern);
    ASSERT_GE(fd, 0);
    close(fd);
    const std::string report = reportPattern;

    // A fresh process of this test program makes its folder, a file in it, and exits.
    const std::string variable = "QUILLET_TEMPDIR_REPORT=" + report;
    std::string filter = "--gtest_filter=TempDir.RemovedAtExitByItsOwnerOnly";
    char program[] = "/proc/self/exe";
    char* argv[] = {program, filter.data(), nullptr};
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e)
        env.push_back(*e);
    // The environment array needs writable char pointers, which a const string cannot give, and
    // this copy has to live until posix_spawn returns.
    std::string variableCopy = variable;
    env.push_back(variableCopy.data());
    env.push_back(nullptr);
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, program, nullptr, nullptr, argv, env.data()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Google Test makes the child exit with a nonzero status if its run of this test fails.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::ifstream in(report);
    std::string childDir, childFile;
    std::getline(in, childDir);
    std::getline(in, childFile);
    // The report is removed before any assertion can end the test early.
    std::remove(report.c_str());
    ASSERT_FALSE(childDir.empty());
    ASSERT_FALSE(childFile.empty());
    EXPECT_FALSE(Exists(childFile));
    EXPECT_FALSE(Exists(childDir));

    const std::string dir = PrivateTempDir();
    const pid_t forked = fork();
    ASSERT_GE(forked, 0);
    if (forked == 0) std::exit(0); // runs the exit handlers in the child
    ASSERT_EQ(waitpid(forked, &status, 0), forked);
    // The forked child knew the same folder path but must not have removed it.
    EXPECT_TRUE(Exists(dir));
}

} // namespace
} // namespace quillet
