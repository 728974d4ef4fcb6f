// vesk-shader-embed: turns the shader folder into the texts the programs carry,
// in two steps with the validation of the resolved texts between them.
//
//   vesk-shader-embed resolve SHADER_DIR RESOLVED_DIR
//     Writes every program of SHADER_DIR/programs.txt, resolved, to
//     RESOLVED_DIR/<name>.frag and the program names in order, one a line,
//     to RESOLVED_DIR/programs.list. A pass that calls the built-in sin,
//     cos or tan instead of lib/precise_trig.glsl's is an error.
//   vesk-shader-embed resolve --checked SHADER_DIR RESOLVED_DIR
//     The same, with each program's checked variant (add_shader_checks in
//     shader_source.h): the build option VESK_SHADER_CHECKS, whose programs
//     mark every pixel that meets an undefined operation.
//   vesk-shader-embed embed SHADER_DIR RESOLVED_DIR CPP HEADER
//     Writes the resolved texts listed there, SHADER_DIR's quad.vert,
//     quad.obj and letterbox.frag into CPP as NUL-terminated byte arrays, and
//     the program names into HEADER as an enum in creation order with their
//     count.
//   vesk-shader-embed es SHADER_DIR RESOLVED_DIR ES_DIR
//     Writes the OpenGL ES 3.00 texts (the browser's WebGL 2) of the resolved
//     programs listed there and of SHADER_DIR's quad.vert and letterbox.frag
//     into ES_DIR under the same names, with quad.obj and programs.list, so
//     that ES_DIR is validated and embedded as both folders of the steps
//     above.
//
// Files are written only when their bytes change, so that what depends on
// them rebuilds only then, and each in full or not at all. Errors are one
// line on standard error and exit status 1; bad arguments give status 2.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "output_file.h"
#include "shader_source.h"

namespace {

namespace fs = std::filesystem;

bool read_bytes(const fs::path& path, std::string& bytes, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in.is_open() || in.bad()) {
        error = "cannot read " + path.string();
        return false;
    }
    return true;
}

bool write_if_changed(const fs::path& path, const std::string& bytes, std::string& error)
{
    std::string old;
    if (read_bytes(path, old, error) && old == bytes) {
        return true;
    }
    // The old file is closed by now: Windows replaces no file that is open.
    vesk::OutputFile out;
    return out.open(path.string(), error) && out.write(bytes.data(), bytes.size()) && out.commit(error);
}

bool resolve(const fs::path& shader_dir, const fs::path& resolved_dir, bool checked, std::string& error)
{
    std::vector<vesk::ProgramEntry> programs;
    if (!vesk::read_program_list(shader_dir, programs, error)) {
        return false;
    }
    std::error_code made;
    fs::create_directories(resolved_dir, made);
    if (made) {
        error = "cannot make " + resolved_dir.string() + ": " + made.message();
        return false;
    }
    std::string names;
    vesk::ResolvedProgram resolved;
    for (const vesk::ProgramEntry& program : programs) {
        if (!vesk::resolve_program(shader_dir, program, resolved, error) ||
            !vesk::check_trig_calls(resolved, error)) {
            return false;
        }
        std::string text = resolved.text;
        if (checked && !vesk::add_shader_checks(resolved.text, text, error)) {
            error = program.name + ": " + error;
            return false;
        }
        if (!write_if_changed(resolved_dir / (program.name + ".frag"), text, error)) {
            return false;
        }
        names += program.name + "\n";
    }
    return write_if_changed(resolved_dir / "programs.list", names, error);
}

bool write_es(const fs::path& shader_dir, const fs::path& resolved_dir, const fs::path& es_dir, std::string& error)
{
    std::string list;
    if (!read_bytes(resolved_dir / "programs.list", list, error)) {
        return false;
    }
    std::error_code made;
    fs::create_directories(es_dir, made);
    if (made) {
        error = "cannot make " + es_dir.string() + ": " + made.message();
        return false;
    }
    std::vector<fs::path> sources;
    std::istringstream lines(list);
    for (std::string name; std::getline(lines, name);) {
        sources.push_back(resolved_dir / (name + ".frag"));
    }
    sources.push_back(shader_dir / "quad.vert");
    sources.push_back(shader_dir / "letterbox.frag");
    std::string bytes, es;
    for (const fs::path& source : sources) {
        if (!read_bytes(source, bytes, error)) {
            return false;
        }
        if (!vesk::to_glsl_es(bytes, es, error)) {
            error = source.string() + ": " + error;
            return false;
        }
        if (!write_if_changed(es_dir / source.filename(), es, error)) {
            return false;
        }
    }
    return read_bytes(shader_dir / "quad.obj", bytes, error) && write_if_changed(es_dir / "quad.obj", bytes, error) &&
           write_if_changed(es_dir / "programs.list", list, error);
}

// "const char <symbol>[] = {...};" for `bytes` and a closing NUL, sixteen
// bytes a line.
void append_bytes(std::string& out, const std::string& symbol, const std::string& bytes)
{
    out += "const char " + symbol + "[] = {\n";
    char hex[8];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(hex, sizeof hex, "0x%02x,", static_cast<unsigned char>(bytes[i]));
        out += hex;
        if (i % 16 == 15) {
            out += '\n';
        }
    }
    out += "0x00};\n\n";
}

const char* const kHeaderStart =
    "// Generated from shaders/programs.txt at build time; do not edit.\n"
    "#pragma once\n"
    "// The texts compiled into the program: the vertex shader, the quad's OBJ text\n"
    "// and one fragment shader per program (each with its shared code pasted in).\n"
    "\n"
    "namespace vesk {\n"
    "\n"
    "// The demo's programs, in creation order (the order of shaders/programs.txt).\n"
    "enum class ProgramName : int {\n";

const char* const kHeaderEnd =
    "\n"
    "namespace shader_texts {\n"
    "\n"
    "struct FragmentText {\n"
    "    const char* name;  // as in programs.txt\n"
    "    const char* text;\n"
    "};\n"
    "\n"
    "const char* vertex();\n"
    "const char* quad_obj();\n"
    "// The pass that shows the finished picture scaled in a window of another\n"
    "// size (not one of the programs above; built only when needed).\n"
    "const char* letterbox();\n"
    "\n"
    "// Fragment texts in creation order: fragments[int(ProgramName::x)] is x's.\n"
    "extern const FragmentText fragments[kProgramCount];\n"
    "inline const FragmentText& fragment(ProgramName program) { return "
    "fragments[static_cast<int>(program)]; }\n"
    "\n"
    "}  // namespace shader_texts\n"
    "}  // namespace vesk\n";

bool embed(const fs::path& shader_dir, const fs::path& resolved_dir, const fs::path& cpp_path,
           const fs::path& header_path, std::string& error)
{
    std::string list;
    if (!read_bytes(resolved_dir / "programs.list", list, error)) {
        return false;
    }
    std::string body, table, names, bytes;
    std::istringstream lines(list);
    int count = 0;
    for (std::string name; std::getline(lines, name); ++count) {
        if (!read_bytes(resolved_dir / (name + ".frag"), bytes, error)) {
            return false;
        }
        const std::string symbol = "fragment_" + std::to_string(count);
        append_bytes(body, symbol, bytes);
        table += "    {\"" + name + "\", " + symbol + "},\n";
        names += "    " + name + ",\n";
    }
    const struct {
        const char* symbol;
        const char* file;
    } fixed[] = {{"vertex_text", "quad.vert"}, {"quad_obj_text", "quad.obj"}, {"letterbox_text", "letterbox.frag"}};
    for (const auto& text : fixed) {
        if (!read_bytes(shader_dir / text.file, bytes, error)) {
            return false;
        }
        append_bytes(body, text.symbol, bytes);
    }

    const std::string header =
        kHeaderStart + names + "};\nconstexpr int kProgramCount = " + std::to_string(count) + ";\n" + kHeaderEnd;
    const std::string cpp =
        "// Generated from the shaders folder at build time; do not edit.\n"
        "#include \"shader_texts.h\"\n\n"
        "namespace vesk::shader_texts {\nnamespace {\n\n" +
        body +
        "}  // namespace\n\n"
        "const char* vertex() { return vertex_text; }\n"
        "const char* quad_obj() { return quad_obj_text; }\n"
        "const char* letterbox() { return letterbox_text; }\n\n"
        "const FragmentText fragments[kProgramCount] = {\n" +
        table +
        "};\n\n"
        "}  // namespace vesk::shader_texts\n";
    std::error_code made;
    fs::create_directories(header_path.parent_path(), made);
    return write_if_changed(header_path, header, error) && write_if_changed(cpp_path, cpp, error);
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    bool done;
    if (args.size() == 3 && args[0] == "resolve") {
        done = resolve(args[1], args[2], false, error);
    } else if (args.size() == 4 && args[0] == "resolve" && args[1] == "--checked") {
        done = resolve(args[2], args[3], true, error);
    } else if (args.size() == 4 && args[0] == "es") {
        done = write_es(args[1], args[2], args[3], error);
    } else if (args.size() == 5 && args[0] == "embed") {
        done = embed(args[1], args[2], args[3], args[4], error);
    } else {
        std::fprintf(stderr,
                     "usage: vesk-shader-embed resolve [--checked] SHADER_DIR RESOLVED_DIR\n"
                     "       vesk-shader-embed es SHADER_DIR RESOLVED_DIR ES_DIR\n"
                     "       vesk-shader-embed embed SHADER_DIR RESOLVED_DIR CPP HEADER\n");
        return 2;
    }
    if (!done) {
        std::fprintf(stderr, "vesk-shader-embed: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
