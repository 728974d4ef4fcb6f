// Where the demo finds its music (common/soundtrack_file.h): the working
// directory's Vesk.vhs first, then the installed copy found from the
// executable's folder, and the working directory's name when neither is
// there. Run in a folder laid out as an installed tree: bin/vesk and
// share/vesk-design/, with the working directory elsewhere.

#include "soundtrack_file.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The tests build a small tree, ask for the list of places or for the file found, and compare the
// answer with paths spelled out by the fixture. Most pass a folder list explicitly, so both
// layouts are checked on whichever platform runs them; the last leaves the list to the default.
// The folders are relative to the executable's own folder, and no executable is created, as its
// path alone matters.
constexpr const char* kLinuxFolders[] = {"../share/vesk-design"};
constexpr const char* kWindowsFolders[] = {"."};

class SoundtrackFileTest : public vesk::testing::TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        for (const char* folder : {"home", "prefix/bin", "prefix/share/vesk-design"})
            fs::create_directories(folder_ / folder);
        // The working directory belongs to the whole process. Being outside prefix, home cannot be
        // mistaken for an installed place.
        fs::current_path(folder_ / "home");
    }

    // The temporary stream closes at the end of the statement, so the file is complete before any
    // lookup. The parent folder must exist already: a failed open would go unreported here.
    static void make_file(const fs::path& path) { std::ofstream(path) << "RIFF"; }

    fs::path executable() const { return folder_ / "prefix" / "bin" / "vesk"; }
    fs::path installed() const { return folder_ / "prefix" / "share" / "vesk-design" / "Vesk.vhs"; }
    fs::path beside() const { return folder_ / "prefix" / "bin" / "Vesk.vhs"; }
};

TEST_F(SoundtrackFileTest, PlacesAreTheWorkingDirectoryThenEachFolderFromTheExecutable)
{
    // Paths compare by their elements, not by the file they reach, so the result must be
    // normalised: prefix/bin/../share/vesk-design would not equal prefix/share/vesk-design.
    EXPECT_EQ(vesk::soundtrack_places(executable(), kLinuxFolders), (std::vector<fs::path>{"Vesk.vhs", installed()}));
    EXPECT_EQ(vesk::soundtrack_places(executable(), kWindowsFolders), (std::vector<fs::path>{"Vesk.vhs", beside()}));
    EXPECT_EQ(vesk::soundtrack_places("", kLinuxFolders), (std::vector<fs::path>{"Vesk.vhs"}))
        << "the executable unknown: the working directory alone";
}

TEST_F(SoundtrackFileTest, TheFirstPlaceHoldingTheFileWins)
{
    struct Case {
        const char* what;
        bool in_working_directory;
        bool installed;
        bool beside;
        std::span<const char* const> folders;
        enum { WorkingDirectory, Installed, Beside } expected;
    };
    const Case cases[] = {
        {"both: the working directory's, as a relative path", true, true, false, kLinuxFolders,
         Case::WorkingDirectory},
        {"only the installed copy", false, true, false, kLinuxFolders, Case::Installed},
        {"neither: the working directory's name", false, false, false, kLinuxFolders, Case::WorkingDirectory},
        {"a copy beside the executable is no Linux place", false, false, true, kLinuxFolders, Case::WorkingDirectory},
        {"Windows: beside the executable", false, false, true, kWindowsFolders, Case::Beside},
        {"Windows: the working directory first", true, false, true, kWindowsFolders, Case::WorkingDirectory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one tree, so each starts by clearing all three places; otherwise the
        // first case's copy in home would decide the second. Removing a file that is not there is
        // no error.
        for (const fs::path& file : {folder_ / "home" / "Vesk.vhs", installed(), beside()})
            fs::remove(file);
        if (c.in_working_directory)
            make_file(folder_ / "home" / "Vesk.vhs");
        if (c.installed)
            make_file(installed());
        if (c.beside)
            make_file(beside());
        // The working directory's as the relative name the demo has always opened.
        const fs::path expected = c.expected == Case::Installed ? installed()
                                  : c.expected == Case::Beside  ? beside()
                                                                : fs::path("Vesk.vhs");
        EXPECT_EQ(vesk::find_soundtrack(executable(), c.folders), expected);
    }
}

TEST_F(SoundtrackFileTest, AFolderNamedLikeTheSoundtrackIsPassedOver)
{
    // A check for mere existence would stop at this directory, since the working directory comes
    // first.
    fs::create_directory(folder_ / "home" / "Vesk.vhs");
    make_file(installed());
    EXPECT_EQ(vesk::find_soundtrack(executable(), kLinuxFolders), installed());
}

TEST_F(SoundtrackFileTest, ThisPlatformLooksInItsInstalledLayout)
{
    // With both copies present and home empty, the result shows which folder list is the default.
    make_file(installed());
    make_file(beside());
#ifdef _WIN32
    EXPECT_EQ(vesk::find_soundtrack(executable()), beside());
#else
    EXPECT_EQ(vesk::find_soundtrack(executable()), installed());
#endif
}

}  // namespace
