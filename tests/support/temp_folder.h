#pragma once
// A fresh folder per test, removed afterwards. Its name holds a space, '#'
// and '%' so that code handed paths inside it must treat them as plain names.
// The working directory is restored after the test, so a test may change
// into the folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

namespace vesk::testing {

class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        folder_ = std::filesystem::temp_directory_path() /
                  ("vesk #%20 " + std::to_string(getpid()) + " " + test->test_suite_name() + "." + test->name());
        std::filesystem::create_directories(folder_);
        previous_ = std::filesystem::current_path();
    }
    void TearDown() override
    {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(folder_);
    }

    std::filesystem::path folder_;

private:
    std::filesystem::path previous_;
};

}  // namespace vesk::testing
