// The shader folder's program list and include resolver (common/shader_source):
// pasted texts, include guards, errors, defines, the line map and the
// dependency list on small folders written by each test, and the real shader
// folder resolved to the very texts the build embedded.

#include "shader_source.h"
#include "shader_texts.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using vesk::ProgramEntry;
using vesk::ResolvedProgram;

class ShaderSource : public vesk::testing::TempFolderTest {
protected:
    void write(const std::string& name, const std::string& text)
    {
        const fs::path path = folder_ / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    // Resolves `file` with `defines`, listed at line `line` of programs.txt.
    bool resolve(const std::string& file, ResolvedProgram& resolved, std::string& error,
                 std::vector<std::string> defines = {}, int line = 1)
    {
        return vesk::resolve_program(folder_, ProgramEntry{"p", file, defines, line}, resolved, error);
    }

    std::string file_of(const ResolvedProgram& resolved, int line) const
    {
        return fs::relative(resolved.files.at(resolved.lines.at(line - 1).file), folder_).generic_string();
    }
};

std::vector<std::string> split_lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string guarded(const std::string& macro, const std::string& body)
{
    return "#ifndef " + macro + "\n#define " + macro + "\n" + body + "#endif\n";
}

// main includes a, which includes b; main includes b again, indented. Every
// line of the result, its origin and the files it depends on.
TEST_F(ShaderSource, NestedIncludesArePastedWithEveryLineMappedBack)
{
    write("main.frag", "#version 330 core\n#include \"lib/a.glsl\"\n  #include \"lib/b.glsl\"\nvoid main() {}\n");
    write("lib/a.glsl",
          "// a needs b\n#ifndef LIB_A_GLSL\n#define LIB_A_GLSL\n#include \"lib/b.glsl\"\n"
          "float a() { return b(); }\n#endif\n");
    write("lib/b.glsl", "#ifndef LIB_B_GLSL\n#define LIB_B_GLSL\nfloat b() { return 1.0; }\n#endif\n");

    ResolvedProgram resolved;
    std::string error;
    ASSERT_TRUE(resolve("main.frag", resolved, error)) << error;

    const struct {
        const char* text;
        const char* file;
        int line;
    } expected[] = {
        {"#version 330 core", "main.frag", 1},
        {"// a needs b", "lib/a.glsl", 1},
        {"#ifndef LIB_A_GLSL", "lib/a.glsl", 2},
        {"#define LIB_A_GLSL", "lib/a.glsl", 3},
        {"#ifndef LIB_B_GLSL", "lib/b.glsl", 1},  // b pasted inside a
        {"#define LIB_B_GLSL", "lib/b.glsl", 2},
        {"float b() { return 1.0; }", "lib/b.glsl", 3},
        {"#endif", "lib/b.glsl", 4},
        {"", "lib/a.glsl", 4},  // the rest of a's #include line
        {"float a() { return b(); }", "lib/a.glsl", 5},
        {"#endif", "lib/a.glsl", 6},
        {"", "main.frag", 2},
        {"  #ifndef LIB_B_GLSL", "lib/b.glsl", 1},  // the second copy, kept out by its guard
        {"#define LIB_B_GLSL", "lib/b.glsl", 2},
        {"float b() { return 1.0; }", "lib/b.glsl", 3},
        {"#endif", "lib/b.glsl", 4},
        {"", "main.frag", 3},
        {"void main() {}", "main.frag", 4},
    };
    const std::vector<std::string> lines = split_lines(resolved.text);
    ASSERT_EQ(lines.size(), std::size(expected)) << resolved.text;
    ASSERT_EQ(resolved.lines.size(), std::size(expected));
    EXPECT_EQ(resolved.text.back(), '\n');
    for (int i = 0; i < static_cast<int>(std::size(expected)); ++i) {
        SCOPED_TRACE("resolved line " + std::to_string(i + 1));
        EXPECT_EQ(lines[i], expected[i].text);
        EXPECT_EQ(file_of(resolved, i + 1), expected[i].file);
        EXPECT_EQ(resolved.lines[i].line, expected[i].line);
    }
    const std::vector<fs::path> files{folder_ / "main.frag", folder_ / "lib/a.glsl", folder_ / "lib/b.glsl"};
    EXPECT_EQ(resolved.files, files);
}

// The directive is text: found anywhere, a comment included, and every
// occurrence of the same one is pasted.
TEST_F(ShaderSource, DirectiveInACommentIsPastedToo)
{
    write("main.frag", "#version 330 core\n// uses #include \"lib/b.glsl\"\n#include \"lib/b.glsl\"\n");
    const std::string b = guarded("LIB_B_GLSL", "float b;\n");
    write("lib/b.glsl", b);

    ResolvedProgram resolved;
    std::string error;
    ASSERT_TRUE(resolve("main.frag", resolved, error)) << error;
    EXPECT_EQ(resolved.text, "#version 330 core\n// uses " + b + "\n" + b + "\n");
}

TEST_F(ShaderSource, DefinesFollowTheVersionLineAndMapToTheProgramListLine)
{
    write("waves.frag", "#version 330 core\n#include \"lib/b.glsl\"\nvoid main() {}\n");
    write("lib/b.glsl", guarded("LIB_B_GLSL", "float b;\n"));

    ResolvedProgram resolved;
    std::string error;
    ASSERT_TRUE(resolve("waves.frag", resolved, error, {"WAVE_PALETTE 1", "SPEED 2 3"}, 12)) << error;
    const std::vector<std::string> lines = split_lines(resolved.text);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "#version 330 core");
    EXPECT_EQ(lines[1], "#define WAVE_PALETTE 1");
    EXPECT_EQ(lines[2], "#define SPEED 2 3");
    EXPECT_EQ(lines[3], "#ifndef LIB_B_GLSL");
    for (int line : {2, 3}) {
        EXPECT_EQ(file_of(resolved, line), "programs.txt");
        EXPECT_EQ(resolved.lines[line - 1].line, 12);
    }
    EXPECT_EQ(file_of(resolved, 4), "lib/b.glsl");
    EXPECT_EQ(file_of(resolved, static_cast<int>(lines.size())), "waves.frag");
    EXPECT_EQ(resolved.lines.back().line, 3);
    const std::vector<fs::path> files{folder_ / "waves.frag", folder_ / "lib/b.glsl", folder_ / "programs.txt"};
    EXPECT_EQ(resolved.files, files);
}

// Every error names the file at fault.
TEST_F(ShaderSource, BrokenIncludesAreErrorsNamingTheFile)
{
    const struct {
        const char* what;
        const char* main;
        const char* lib;  // lib/x.glsl, when not null
        const char* expected_in_error[3];
        // clang-format off
    } cases[] = {
        {"missing include", "#version 330 core\n\n#include \"lib/missing.glsl\"\n", nullptr,
         {"shader include not found", "lib/missing.glsl", "main.frag:3"}},
        {"no guard", "#version 330 core\n#include \"lib/x.glsl\"\n", "float x;\n",
         {"without an include guard", "lib/x.glsl", ""}},
        {"guard names two macros", "#version 330 core\n#include \"lib/x.glsl\"\n",
         "#ifndef LIB_X_GLSL\n#define LIB_Y_GLSL\n#endif\n", {"without an include guard", "lib/x.glsl", ""}},
        {"only the first pair counts", "#version 330 core\n#include \"lib/x.glsl\"\n",
         "#ifndef A\n#define B\n#ifndef A\n#define A\n#endif\n", {"without an include guard", "lib/x.glsl", ""}},
        {"guard in lower case", "#version 330 core\n#include \"lib/x.glsl\"\n",
         "#ifndef lib_x\n#define lib_x\n#endif\n", {"without an include guard", "lib/x.glsl", ""}},
        {"guard with CRLF lines", "#version 330 core\n#include \"lib/x.glsl\"\n",
         "#ifndef LIB_X\r\n#define LIB_X\r\n#endif\r\n", {"without an include guard", "lib/x.glsl", ""}},
        {"cycle", "#version 330 core\n#include \"lib/x.glsl\"\n",
         "#ifndef LIB_X\n#define LIB_X\n#include \"lib/y.glsl\"\n#endif\n",
         {"include cycle", "main.frag -> ", "lib/x.glsl -> " }},
        {"file includes itself", "#version 330 core\n#include \"lib/self.glsl\"\n", nullptr,
         {"include cycle", "lib/self.glsl -> ", "lib/self.glsl"}},
        {"defines without a version line", "// no version\n#version 330 core\n", nullptr,
         {"#version", "main.frag", ""}},
    };
    // clang-format on
    write("lib/y.glsl", "#ifndef LIB_Y\n#define LIB_Y\n#include \"lib/x.glsl\"\n#endif\n");
    write("lib/self.glsl", "#ifndef LIB_SELF\n#define LIB_SELF\n#include \"lib/self.glsl\"\n#endif\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write("main.frag", c.main);
        write("lib/x.glsl", c.lib ? c.lib : "#ifndef LIB_X\n#define LIB_X\n#endif\n");
        ResolvedProgram resolved;
        std::string error;
        EXPECT_FALSE(resolve("main.frag", resolved, error, {"D 1"}));
        for (const char* part : c.expected_in_error) {
            EXPECT_NE(error.find(part), std::string::npos) << error;
        }
    }
}

// A caller watching the files sees the repair: a missing include is listed.
TEST_F(ShaderSource, FailedResolveStillListsTheFilesLookedFor)
{
    write("main.frag", "#version 330 core\n#include \"lib/b.glsl\"\n#include \"lib/later.glsl\"\n");
    write("lib/b.glsl", guarded("LIB_B_GLSL", "#include \"lib/missing.glsl\"\n"));
    ResolvedProgram resolved;
    std::string error;
    ASSERT_FALSE(resolve("main.frag", resolved, error));
    EXPECT_NE(error.find("lib/b.glsl:3"), std::string::npos) << error;
    const std::vector<fs::path> files{folder_ / "main.frag", folder_ / "lib/b.glsl", folder_ / "lib/missing.glsl"};
    EXPECT_EQ(resolved.files, files);

    write("lib/missing.glsl", guarded("LIB_MISSING", ""));
    write("lib/later.glsl", guarded("LIB_LATER", ""));
    EXPECT_TRUE(resolve("main.frag", resolved, error)) << error;
}

// At most 64 directives are pasted into one text: a chain of 64 files
// resolves, a chain of 65 does not.
TEST_F(ShaderSource, SixtyFourPastesAtMost)
{
    for (int count : {64, 65}) {
        SCOPED_TRACE(count);
        write("main.frag", "#version 330 core\n#include \"lib/c0.glsl\"\n");
        for (int i = 0; i < count; ++i) {
            const std::string next = i + 1 < count ? "#include \"lib/c" + std::to_string(i + 1) + ".glsl\"\n" : "";
            write("lib/c" + std::to_string(i) + ".glsl", guarded("C" + std::to_string(i), next));
        }
        ResolvedProgram resolved;
        std::string error;
        const bool resolved_ok = resolve("main.frag", resolved, error);
        EXPECT_EQ(resolved_ok, count == 64) << error;
        if (resolved_ok) {
            EXPECT_EQ(resolved.files.size(), 65u);
            EXPECT_EQ(file_of(resolved, 2 + 2 * 63), "lib/c63.glsl");
        } else {
            EXPECT_NE(error.find("more than 64"), std::string::npos) << error;
            EXPECT_NE(error.find("main.frag"), std::string::npos) << error;
        }
        fs::remove_all(folder_ / "lib");
    }
}

TEST_F(ShaderSource, ProgramListSkipsCommentsAndBlankLines)
{
    write("programs.txt",
          "# programs\n\nfirst  a.frag\n  # indented comment\n"
          "second\tb.frag  WAVE_PALETTE=2\tX=1=2\r\n");
    std::vector<ProgramEntry> programs;
    std::string error;
    ASSERT_TRUE(vesk::read_program_list(folder_, programs, error)) << error;
    ASSERT_EQ(programs.size(), 2u);
    EXPECT_EQ(programs[0].name, "first");
    EXPECT_EQ(programs[0].file, "a.frag");
    EXPECT_TRUE(programs[0].defines.empty());
    EXPECT_EQ(programs[0].line, 3);
    EXPECT_EQ(programs[1].name, "second");
    EXPECT_EQ(programs[1].file, "b.frag");
    EXPECT_EQ(programs[1].defines, (std::vector<std::string>{"WAVE_PALETTE 2", "X 1 2"}));
    EXPECT_EQ(programs[1].line, 5);

    write("programs.txt", "first a.frag\nlonely\n");
    EXPECT_FALSE(vesk::read_program_list(folder_, programs, error));
    EXPECT_NE(error.find("programs.txt:2"), std::string::npos) << error;

    fs::remove(folder_ / "programs.txt");
    EXPECT_FALSE(vesk::read_program_list(folder_, programs, error));
    EXPECT_NE(error.find("programs.txt"), std::string::npos) << error;
}

// A call of the built-in sin, cos or tan is found in the pass or any file it
// includes and named by file and line; names that merely contain them, the
// library's own names, comments and const declarations (folded by the
// compiler) pass.
TEST_F(ShaderSource, BuiltInTrigCallsAreNamedByFileAndLine)
{
    const struct {
        const char* what;
        const char* code;      // line 3 of main.frag
        const char* lib;       // line 4 of lib/x.glsl
        const char* expected;  // in the error, or null when the text passes
    } cases[] = {
        {"sin in the pass", "float a = 2.0 * sin(t);", "", "main.frag:3: calls the built-in sin; take preciseSin"},
        {"cos with a space", "vec2 a = vec2(cos (t));", "", "main.frag:3: calls the built-in cos; take preciseCos"},
        {"tan in an include", "", "float z = tan(f);", "lib/x.glsl:4: calls the built-in tan; take preciseTan"},
        {"the library's names", "float a = preciseSin(t) + preciseCos(t) + preciseTan(t);", "", nullptr},
        {"other functions", "float a = asin(t) + sinh(t) + acos(t) + atan(t) + cosh(t) + my_sin(t);", "", nullptr},
        {"a macro that names sin", "#define preciseSin sin", "", nullptr},
        {"line comments", "float a = t; // sin(t) would be coarse", "// cos(t)", nullptr},
        {"a block comment over lines", "/* sin(t)\n cos(t) */ float a = t;", "", nullptr},
        {"code after a block comment", "/* sin(t) */ float a = cos(t);", "", "main.frag:3: calls the built-in cos"},
        {"a const declaration", "const vec2 TURN = vec2(cos(0.7), sin(0.7));", "const float Z = tan(0.5);", nullptr},
        {"the statement after one", "const float A = sin(0.5); float b = sin(t);", "",
         "main.frag:3: calls the built-in sin"},
        {"a const after a directive", "#define X 1\nconst float A = sin(0.5);", "", nullptr},
        {"a directive is no const", "const float A = 1.0;\n#define S(x) sin(x)", "",
         "main.frag:4: calls the built-in sin"},
        {"const inside an expression", "float a = float(sin(t)) * const_scale;", "",
         "main.frag:3: calls the built-in sin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write("main.frag", std::string("#version 330 core\n#include \"lib/x.glsl\"\n") + c.code + "\n");
        write("lib/x.glsl", guarded("LIB_X", std::string("\n") + c.lib + "\n"));
        ResolvedProgram resolved;
        std::string error;
        ASSERT_TRUE(resolve("main.frag", resolved, error)) << error;
        if (c.expected) {
            EXPECT_FALSE(vesk::check_trig_calls(resolved, error));
            EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        } else {
            EXPECT_TRUE(vesk::check_trig_calls(resolved, error)) << error;
        }
    }
}

// The real shader folder, resolved at run time, gives the texts the build
// embedded, and each of their lines maps back to the line it came from.
TEST(ShaderSourceOfTheDemo, ResolvesTheTextsTheBuildEmbedded)
{
    const fs::path shader_dir = VESK_SHADER_SOURCE_DIR;
    std::vector<ProgramEntry> programs;
    std::string error;
    ASSERT_TRUE(vesk::read_program_list(shader_dir, programs, error)) << error;
    ASSERT_EQ(programs.size(), static_cast<std::size_t>(vesk::kProgramCount));

    for (int i = 0; i < vesk::kProgramCount; ++i) {
        const ProgramEntry& program = programs[i];
        SCOPED_TRACE(program.name);
        ResolvedProgram resolved;
        ASSERT_TRUE(vesk::resolve_program(shader_dir, program, resolved, error)) << error;
        EXPECT_EQ(program.name, vesk::shader_texts::fragments[i].name);
        EXPECT_EQ(resolved.text, vesk::shader_texts::fragments[i].text);

        const std::vector<std::string> lines = split_lines(resolved.text);
        ASSERT_EQ(resolved.lines.size(), lines.size());
        std::vector<std::vector<std::string>> sources;
        for (const fs::path& file : resolved.files) {
            sources.push_back(split_lines(read_file(file)));
        }
        for (std::size_t n = 0; n < lines.size(); ++n) {
            const auto [file, line] = resolved.lines[n];
            const std::string& source = sources.at(file).at(line - 1);
            SCOPED_TRACE(resolved.files[file].string() + ":" + std::to_string(line));
            if (resolved.files[file].filename() == "programs.txt") {
                // "#define NAME VALUE" from NAME=VALUE on the program's line.
                EXPECT_EQ(line, program.line);
                ASSERT_EQ(lines[n].rfind("#define ", 0), 0u) << lines[n];
                std::string pair = lines[n].substr(8);
                pair[pair.find(' ')] = '=';
                EXPECT_NE((" " + source + " ").find(" " + pair + " "), std::string::npos) << lines[n];
            } else if (source.rfind("#include \"", 0) == 0) {
                EXPECT_EQ(lines[n], "");  // what is left of the line after the paste
            } else {
                EXPECT_EQ(lines[n], source);
            }
        }
    }
}

// The checked variant's rewriting: each divisor is the unary expression to
// the right of '/' or '%' (GLSL binds it tighter than any binary operator),
// or the whole right-hand side of '/=' and '%='; only code in function
// bodies outside const declarations is checked, and names that merely
// contain a checked call's name stay as they are.
TEST(ShaderChecks, RouteDivisorsAndCallsThroughTheChecks)
{
    struct Case {
        const char* code;      // a line of main()'s body
        const char* expected;  // that line in the checked variant
    };
    // clang-format off
    const Case cases[] = {
        {"x = a / b * c;",              "x = a / chk_div( b) * c;"},
        {"x = a / b / c;",              "x = a / chk_div( b) / chk_div( c);"},
        {"x = a / -b.xy;",              "x = a / chk_div( -b.xy);"},
        {"x = a / f(b, c)[1].x + d;",   "x = a / chk_div( f(b, c)[1].x) + d;"},
        {"x = a / (b / c);",            "x = a / chk_div( (b / chk_div( c)));"},
        {"x = 1.0 / 2.5e-3;",           "x = 1.0 / chk_div( 2.5e-3);"},
        {"i = j % k;",                  "i = j % chk_div( k);"},
        {"x /= b + c, y = d;",          "x /= chk_div( b + c), y = d;"},
        {"v = normalize (a - b);",      "v = chk_normalize (a - b);"},
        {"v = pow(a, b) + sqrt(c);",    "v = chk_pow(a, b) + chk_sqrt(c);"},
        {"v = power(a) + mylog(b);",    "v = power(a) + mylog(b);"},
        {"const float k = 1.0 / 3.0;",  "const float k = 1.0 / 3.0;"},
        {"x = a; // a / b, normalize(c)", "x = a; // a / b, normalize(c)"},
        {"x = a /* / b */ + c;",        "x = a /* / b */ + c;"},
    };
    // clang-format on
    for (const Case& c : cases) {
        const std::string text = std::string(
                                     "#version 330 core\n#define HALF(a) (a / 2.0)\n"
                                     "const float g = 1.0 / 4.0;\nvoid main()\n{\n    ") +
                                 c.code + "\n}\n";
        std::string checked, error;
        ASSERT_TRUE(vesk::add_shader_checks(text, checked, error)) << error;
        EXPECT_NE(checked.find(std::string("\n    ") + c.expected + "\n"), std::string::npos) << c.code << "\n"
                                                                                              << checked;
        // Neither the directive nor the global const declaration is touched.
        EXPECT_NE(checked.find("\n#define HALF(a) (a / 2.0)\nconst float g = 1.0 / 4.0;\n"), std::string::npos);
        EXPECT_EQ(checked.rfind("#version 330 core\n", 0), 0u);
    }
}

// The pass's main() runs inside the checking one, which marks flagged pixels
// magenta; a text without main() or without a version line is refused.
TEST(ShaderChecks, WrapMainAndRefuseTextsWithoutIt)
{
    std::string checked, error;
    ASSERT_TRUE(vesk::add_shader_checks("#version 330 core\nvoid main()\n{\n}\n", checked, error)) << error;
    EXPECT_NE(checked.find("void chk_main()\n{\n}\n"), std::string::npos) << checked;
    const size_t wrapper = checked.rfind("void main()");
    ASSERT_NE(wrapper, std::string::npos);
    EXPECT_NE(checked.find("chk_main();", wrapper), std::string::npos);
    EXPECT_NE(checked.find("fragColor = vec4(1.0, 0.0, 1.0, 1.0);", wrapper), std::string::npos);

    EXPECT_FALSE(vesk::add_shader_checks("#version 330 core\nvoid other()\n{\n}\n", checked, error));
    EXPECT_NE(error.find("main()"), std::string::npos) << error;
    EXPECT_FALSE(vesk::add_shader_checks("void main()\n{\n}\n", checked, error));
    EXPECT_NE(error.find("#version"), std::string::npos) << error;
}

}  // namespace
