// OutputFile's temporary files left by a writer that was killed outright:
// the next open of the same destination removes those whose writer is gone,
// and keeps those a writer still works on.

#include "output_file.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The number of a process that has ended (and been waited for).
int ended_process()
{
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return static_cast<int>(child);
}

class OutputFileTest : public vesk::testing::TempFolderTest {};

TEST_F(OutputFileTest, OpeningADestinationRemovesOnlyItsStaleTemporaryFiles)
{
    const fs::path destination = folder_ / "out.wav";
    const std::string gone = std::to_string(ended_process());
    const std::string alive = std::to_string(getpid());
    struct Case {
        const char* what;
        std::string name;
        bool locked;  // held by a writer
        bool old;     // last written an hour ago
        bool stale;
    };
    const std::vector<Case> cases = {
        {"a writer that is gone", "out.wav.part-" + gone, false, false, true},
        {"a writer that is gone, a second name", "out.wav.part-" + gone + "-1", false, true, true},
        {"its number taken by a newer process", "out.wav.part-" + alive + "-2", false, true, true},
        {"a writer between creating and locking", "out.wav.part-" + alive + "-3", false, false, false},
        {"a writer at work", "out.wav.part-" + alive + "-4", true, true, false},
        {"held by a writer whose number is gone", "out.wav.part-" + gone + "-5", true, true, false},
        {"another destination's", "other.wav.part-" + gone, false, true, false},
        {"not a temporary file's name", "out.wav.part-" + gone + "x", false, true, false},
        {"not a temporary file's name either", "out.wav.partial", false, true, false},
    };
    std::vector<int> locks;
    for (const Case& c : cases) {
        const fs::path file = folder_ / c.name;
        std::ofstream(file) << "half a file";
        if (c.old)
            fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(1));
        if (c.locked) {
            const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
            locks.push_back(fd);
        }
    }

    vesk::OutputFile out;
    std::string error;
    ASSERT_TRUE(out.open(destination.string(), error)) << error;
    for (const Case& c : cases)
        EXPECT_EQ(fs::exists(folder_ / c.name), !c.stale) << c.what;
    ASSERT_TRUE(out.write("RIFF", 4));
    ASSERT_TRUE(out.commit(error)) << error;
    for (const int fd : locks)
        ::close(fd);
}

// Two writers of one destination in one process: each one's open leaves the
// other's temporary file alone (it is locked), and both commit.
TEST_F(OutputFileTest, AWritersOwnTemporaryFileIsNeverStale)
{
    const std::string destination = (folder_ / "out.mp4").string();
    vesk::OutputFile first, second;
    std::string error;
    ASSERT_TRUE(first.open(destination, error)) << error;
    fs::last_write_time(first.written_path(), fs::file_time_type::clock::now() - std::chrono::hours(1));
    ASSERT_TRUE(second.open(destination, error)) << error;
    EXPECT_TRUE(fs::exists(first.written_path()));
    EXPECT_EQ(vesk::remove_stale_temporaries(destination), 0);
    ASSERT_TRUE(first.write("1", 1));
    ASSERT_TRUE(first.commit(error)) << error;
    ASSERT_TRUE(second.write("22", 2));
    ASSERT_TRUE(second.commit(error)) << error;
    EXPECT_EQ(fs::file_size(destination), 2u);
}

}  // namespace
