// The live mode's shaders (live_shaders.h) on the real driver, from a copy of
// the source tree's shader folder: a saved file rebuilds the programs made
// of it, and only when their text changed; the files are looked at once the
// check's interval has passed; a save that does not build keeps the last
// good program and says where the error is in the files.

#include "gpu_resources.h"
#include "live_shaders.h"
#include "scene_render.h"
#include "shader_source.h"
#include "shader_texts.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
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

    fs::path shaders_;
    LiveShaders live_;
    vesk::GpuResources gpu_;
    std::chrono::steady_clock::time_point now_ = std::chrono::steady_clock::now();
};

// The names of the programs a check's output says were rebuilt.
std::set<std::string> rebuilt_in(const std::string& said)
{
    std::set<std::string> names;
    std::istringstream lines(said);
    for (std::string line; std::getline(lines, line);) {
        const size_t end = line.find(" rebuilt (");
        if (line.rfind("live: ", 0) == 0 && end != std::string::npos)
            names.insert(line.substr(6, end - 6));
    }
    return names;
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
    std::vector<vesk::ProgramEntry> entries;
    std::string error;
    ASSERT_TRUE(vesk::read_program_list(shaders_, entries, error)) << error;
    std::set<std::string> users;
    for (const vesk::ProgramEntry& entry : entries) {
        vesk::ResolvedProgram resolved;
        ASSERT_TRUE(vesk::resolve_program(shaders_, entry, resolved, error)) << error;
        if (std::find(resolved.files.begin(), resolved.files.end(), file(library)) != resolved.files.end())
            users.insert(entry.name);
    }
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
    EXPECT_EQ(failed.said.rfind("live: scene7_rings does not build; the last good program stays:\n", 0), 0u)
        << failed.said;
    EXPECT_NE(failed.said.find("scene7_rings.frag:" + std::to_string(broken_line) + "("), std::string::npos)
        << "the error is not placed on line " << broken_line << " of the file:\n"
        << failed.said;

    // Put back as it was: that is the program in use, nothing is built.
    save("scene7_rings.frag", original);
    const Poll repaired = poll();
    EXPECT_FALSE(repaired.replaced);
    EXPECT_EQ(repaired.said, "");
    EXPECT_EQ(programs()[rings], built);
}

}  // namespace
