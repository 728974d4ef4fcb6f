// The live mode's shaders (live_shaders.h) on the real driver, from a copy of
// the source tree's shader folder: a saved file rebuilds the programs made
// of it, and only when their text changed; the files are looked at once the
// check's interval has passed; a save that does not build, on the desktop
// or as the browser's OpenGL ES text, keeps the last good program, says
// where the error is in the files and says so again when it builds; a file
// turned into a folder, a link loop, a FIFO or a huge file is one line per
// program and is read again once it is a file again.

#include "gpu_resources.h"
#include "live_shaders.h"
#include "scene_render.h"
#include "shader_source.h"
#include "shader_texts.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using vesk::LiveShaders;
using vesk::ProgramName;

using Programs = std::array<unsigned int, vesk::kProgramCount>;

class LiveShadersTest : public vesk::testing::TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        vesk::testing::capture();  // a current context
        shaders_ = folder_ / "shaders";
        fs::copy(VESK_SHADER_SOURCE_DIR, shaders_, fs::copy_options::recursive);
        std::string error;
        ASSERT_TRUE(live_.open(shaders_, error)) << error;
        testing::internal::CaptureStdout();
        live_.build_all(gpu_);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "the source tree's shaders build without a word";
        // The first check looks at the files as they are now.
        ASSERT_FALSE(live_.poll(gpu_, now_));
    }
    void TearDown() override
    {
        gpu_.release_programs_and_quad();
        TempFolderTest::TearDown();
    }

    Programs programs() const
    {
        Programs ids{};
        std::copy_n(gpu_.pass_resources().programs, ids.size(), ids.begin());
        return ids;
    }
    static int index(ProgramName name) { return static_cast<int>(name); }

    fs::path file(const std::string& name) const { return shaders_ / name; }
    std::string text(const std::string& name) const
    {
        std::ifstream in(file(name), std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    // Saves `contents` as `name`, a second later than its last time so that
    // a file system with coarse times sees the change too.
    void save(const std::string& name, const std::string& contents)
    {
        const fs::file_time_type before = fs::last_write_time(file(name));
        std::ofstream(file(name), std::ios::binary | std::ios::trunc) << contents;
        fs::last_write_time(file(name), before + std::chrono::seconds(1));
    }

    // The check at `now_` + `after`, and what it printed.
    struct Poll {
        bool replaced;
        std::string said;
    };
    Poll poll(std::chrono::milliseconds after = LiveShaders::kInterval)
    {
        now_ += after;
        testing::internal::CaptureStdout();
        const bool replaced = live_.poll(gpu_, now_);
        return {replaced, testing::internal::GetCapturedStdout()};
    }

    // The programs whose text is made of `name`, by the build's resolver.
    std::set<std::string> users_of(const std::string& name) const
    {
        std::vector<vesk::ProgramEntry> entries;
        std::string error;
        EXPECT_TRUE(vesk::read_program_list(shaders_, entries, error)) << error;
        std::set<std::string> users;
        for (const vesk::ProgramEntry& entry : entries) {
            vesk::ResolvedProgram resolved;
            EXPECT_TRUE(vesk::resolve_program(shaders_, entry, resolved, error)) << error;
            if (std::find(resolved.files.begin(), resolved.files.end(), file(name)) != resolved.files.end())
                users.insert(entry.name);
        }
        return users;
    }

    fs::path shaders_;
    LiveShaders live_;
    vesk::GpuResources gpu_;
    std::chrono::steady_clock::time_point now_ = std::chrono::steady_clock::now();
};

// The names of the programs of which a check's output has a line
// "live: NAME<what>...".
std::set<std::string> named_in(const std::string& said, const std::string& what)
{
    std::set<std::string> names;
    std::istringstream lines(said);
    for (std::string line; std::getline(lines, line);) {
        const size_t end = line.find(what);
        if (line.rfind("live: ", 0) == 0 && end != std::string::npos)
            names.insert(line.substr(6, end - 6));
    }
    return names;
}

std::set<std::string> rebuilt_in(const std::string& said)
{
    return named_in(said, " rebuilt (");
}

long lines_in(const std::string& said)
{
    return std::count(said.begin(), said.end(), '\n');
}

TEST_F(LiveShadersTest, ASavedEditIsRebuiltAndTakesTheProgramsPlace)
{
    const Programs built = programs();
    const int rings = index(ProgramName::scene7_rings);

    // Saved again as it was: the text is the one in use, nothing is built.
    save("scene7_rings.frag", text("scene7_rings.frag"));
    const Poll same = poll();
    EXPECT_FALSE(same.replaced);
    EXPECT_EQ(same.said, "");
    EXPECT_EQ(programs(), built);

    save("scene7_rings.frag", text("scene7_rings.frag") + "// an edit\n");
    const Poll edited = poll();
    EXPECT_TRUE(edited.replaced);
    EXPECT_EQ(rebuilt_in(edited.said), std::set<std::string>{"scene7_rings"}) << edited.said;
    EXPECT_EQ(std::count(edited.said.begin(), edited.said.end(), '\n'), 1) << edited.said;
    Programs after = programs();
    EXPECT_NE(after[rings], built[rings]) << "the rebuilt program is not in use";
    EXPECT_NE(after[rings], 0u);
    after[rings] = built[rings];
    EXPECT_EQ(after, built) << "another program was replaced";

    // Nothing changed since: the next checks build nothing.
    EXPECT_FALSE(poll().replaced);
}

TEST_F(LiveShadersTest, TheFilesAreLookedAtOnceTheIntervalHasPassed)
{
    const int rings = index(ProgramName::scene7_rings);
    const unsigned int built = programs()[rings];
    save("scene7_rings.frag", text("scene7_rings.frag") + "// an edit\n");
    const Poll early = poll(LiveShaders::kInterval - std::chrono::milliseconds(1));
    EXPECT_FALSE(early.replaced) << "the files were looked at before the interval had passed";
    EXPECT_EQ(programs()[rings], built);
    const Poll due = poll(std::chrono::milliseconds(1));
    EXPECT_TRUE(due.replaced) << "the change was not seen once the interval had passed";
    EXPECT_NE(programs()[rings], built);
}

// An edit to a library file rebuilds every program whose text it is part
// of (here several programs of one source with different defines, and
// another source), and no other.
TEST_F(LiveShadersTest, AnEditToAnIncludedFileRebuildsEveryProgramMadeOfIt)
{
    const std::string library = "lib/scene8_clock.glsl";
    const std::set<std::string> users = users_of(library);
    ASSERT_GE(users.size(), 2u) << library << " is in too few programs to tell";

    const Programs built = programs();
    save(library, text(library) + "// an edit\n");
    const Poll edited = poll();
    EXPECT_TRUE(edited.replaced);
    EXPECT_EQ(rebuilt_in(edited.said), users) << edited.said;
    const Programs after = programs();
    for (int k = 0; k < vesk::kProgramCount; ++k) {
        const std::string name = vesk::shader_texts::fragments[k].name;
        EXPECT_EQ(after[k] != built[k], users.count(name) == 1) << name;
    }
}

TEST_F(LiveShadersTest, ABrokenSaveKeepsTheLastGoodProgramAndSaysWhereTheErrorIs)
{
    const int rings = index(ProgramName::scene7_rings);
    const unsigned int built = programs()[rings];
    const std::string original = text("scene7_rings.frag");
    // A line that does not compile, as the first line of main()'s body.
    const size_t main_at = original.find("void main()");
    ASSERT_NE(main_at, std::string::npos);
    const size_t body = original.find('{', main_at) + 1;
    const int broken_line = static_cast<int>(std::count(original.begin(), original.begin() + body, '\n')) + 2;
    std::string broken = original;
    broken.insert(body, "\n    this is no GLSL");
    save("scene7_rings.frag", broken);

    const Poll failed = poll();
    EXPECT_FALSE(failed.replaced);
    EXPECT_EQ(programs()[rings], built) << "the last good program stays";
    EXPECT_EQ(live_.first_error().rfind("scene7_rings: scene7_rings.frag:" + std::to_string(broken_line) + "(", 0),
              0u)
        << "the window's error line: " << live_.first_error();
    EXPECT_EQ(failed.said.rfind("live: scene7_rings does not build; the last good program stays:\n", 0), 0u)
        << failed.said;
    EXPECT_NE(failed.said.find("scene7_rings.frag:" + std::to_string(broken_line) + "("), std::string::npos)
        << "the error is not placed on line " << broken_line << " of the file:\n"
        << failed.said;

    // Put back as it was: that is the program in use, nothing is built,
    // and the last line on the terminal is no longer the error.
    save("scene7_rings.frag", original);
    const Poll repaired = poll();
    EXPECT_FALSE(repaired.replaced);
    EXPECT_EQ(repaired.said, "live: scene7_rings builds again\n");
    EXPECT_EQ(programs()[rings], built);
    EXPECT_EQ(live_.first_error(), "");
    EXPECT_EQ(poll().said, "") << "it says so once";
}

// A library file that several programs include, broken and put back as it
// was: every program says it fails, then that it builds again, once each.
TEST_F(LiveShadersTest, ALibraryFilePutBackAsItWasSaysEveryProgramBuildsAgain)
{
    const std::string library = "lib/scene8_clock.glsl";
    const std::set<std::string> users = users_of(library);
    ASSERT_GE(users.size(), 2u) << library << " is in too few programs to tell";
    const std::string original = text(library);
    const size_t guard = original.find("#define LIB_");
    ASSERT_NE(guard, std::string::npos);
    const size_t after_guard = original.find('\n', guard) + 1;
    std::string broken = original;
    broken.insert(after_guard, "this is no GLSL\n");
    const Programs built = programs();

    save(library, broken);
    const Poll failed = poll();
    EXPECT_EQ(named_in(failed.said, " does not build; the last good program stays:"), users) << failed.said;
    EXPECT_EQ(programs(), built);

    save(library, original);
    const Poll repaired = poll();
    EXPECT_EQ(named_in(repaired.said, " builds again"), users) << repaired.said;
    EXPECT_EQ(lines_in(repaired.said), static_cast<long>(users.size())) << repaired.said;
    EXPECT_EQ(programs(), built);
    EXPECT_EQ(live_.first_error(), "");
}

// A line that only the browser's OpenGL ES 3.00 rejects (an int where a
// float is meant: desktop GLSL converts it, ES does not) in a library file:
// the desktop text still builds, but the program fails, the error placed in
// the library file, and the last good program stays.
TEST_F(LiveShadersTest, AnErrorInTheOpenGlEsHalfOfAProgramFailsItWithTheFileAndLine)
{
    const std::string library = "lib/precise_trig.glsl";
    const std::set<std::string> users = users_of(library);
    ASSERT_FALSE(users.empty());
    const std::string original = text(library);
    const std::string guard = "#define LIB_PRECISE_TRIG_GLSL\n";
    const size_t after_guard = original.find(guard);
    ASSERT_NE(after_guard, std::string::npos);
    const size_t probe = after_guard + guard.size();
    const int line = static_cast<int>(std::count(original.begin(), original.begin() + probe, '\n')) + 1;
    std::string broken = original;
    broken.insert(probe, "const float kLiveProbe = 2;\n");
    const Programs built = programs();

    save(library, broken);
    const Poll failed = poll();
    EXPECT_FALSE(failed.replaced);
    EXPECT_EQ(programs(), built) << "the last good programs stay";
    for (const std::string& name : users) {
        SCOPED_TRACE(name);
        const std::string says =
            "live: " + name + " does not build as OpenGL ES 3.00 (the browser's); the last good program stays:\n";
        const size_t at = failed.said.find(says);
        ASSERT_NE(at, std::string::npos) << failed.said;
        EXPECT_EQ(failed.said.find(library + ":" + std::to_string(line) + "(", at + says.size()), at + says.size())
            << "the error is not placed on line " << line << " of " << library << ":\n"
            << failed.said;
    }
    EXPECT_EQ(live_.first_error().find(library + ":" + std::to_string(line) + "("),
              live_.first_error().find(": ") + 2)
        << live_.first_error();

    save(library, original);
    const Poll repaired = poll();
    EXPECT_EQ(named_in(repaired.said, " builds again"), users) << repaired.said;
    EXPECT_EQ(live_.first_error(), "");
}

// What a file can turn into besides a file, for a pass's own file, a library
// file several programs include and the program list: each is one line per
// program it is part of (one for the list) saying what the path is, the
// programs in use stay, nothing is thrown or waited for, and the file is
// read again once it is a file again.
TEST_F(LiveShadersTest, AFileThatIsNoLongerAPlainFileIsOneLineAndIsReadAgainOnceItIsOne)
{
    struct Kind {
        const char* what;
        std::function<void(const fs::path&)> make;
        std::string says;  // what the line says the path is
    };
    const Kind kinds[] = {
        {"a folder", [](const fs::path& path) { fs::create_directory(path); }, "it is a folder"},
        {"a link to itself", [](const fs::path& path) { fs::create_symlink(path.filename(), path); },
         "it cannot be looked at (Too many levels of symbolic links)"},
        {"a FIFO", [](const fs::path& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
         "it is not a regular file"},
        {"a file over 1 MB",
         [](const fs::path& path) { std::ofstream(path, std::ios::binary) << std::string((1 << 20) + 1, '/'); },
         "it is larger than 1 MB"},
    };
    struct Target {
        std::string name;
        std::string fixed;  // a change to the file as it was, that shows it was read
    };
    const Target targets[] = {
        {"scene7_rings.frag", "// fixed\n"},
        {"lib/scene8_clock.glsl", "// fixed\n"},
        {"programs.txt", ""},  // with scene8_waves_red's palette changed, below
    };
    for (const Target& target : targets) {
        const std::string original = text(target.name);
        const bool list = target.name == "programs.txt";
        const std::set<std::string> users = list ? std::set<std::string>{} : users_of(target.name);
        std::string fixed = original + target.fixed;
        if (list) {
            const size_t palette = fixed.find("WAVE_PALETTE=0");
            ASSERT_NE(palette, std::string::npos);
            fixed.replace(palette, 14, "WAVE_PALETTE=2");
        }
        for (const Kind& kind : kinds) {
            SCOPED_TRACE(target.name + " as " + kind.what);
            const Programs built = programs();
            fs::remove(file(target.name));
            kind.make(file(target.name));
            const Poll broken = poll();
            EXPECT_FALSE(broken.replaced);
            EXPECT_EQ(programs(), built) << "the programs in use stay";
            if (list) {
                EXPECT_EQ(broken.said, "live: cannot read " + file(target.name).string() + ": " + kind.says + "\n");
            } else {
                EXPECT_EQ(lines_in(broken.said), static_cast<long>(users.size())) << broken.said;
                EXPECT_EQ(named_in(broken.said, ": cannot read shader"), users) << broken.said;
                std::istringstream lines(broken.said);
                for (std::string line; std::getline(lines, line);)
                    EXPECT_NE(line.find(file(target.name).string() + ": " + kind.says), std::string::npos) << line;
            }

            fs::remove(file(target.name));
            std::ofstream(file(target.name), std::ios::binary) << fixed;
            const Poll again = poll();
            EXPECT_TRUE(again.replaced) << "the file is not read again: " << again.said;
            EXPECT_EQ(rebuilt_in(again.said), list ? std::set<std::string>{"scene8_waves_red"} : users) << again.said;
            EXPECT_EQ(live_.first_error(), "");

            // Back as it was, for the next kind.
            save(target.name, original);
            poll();
        }
    }
}

}  // namespace
