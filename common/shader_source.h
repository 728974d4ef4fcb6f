#pragma once
// The fragment shader texts as the shader folder makes them: the program list
// (programs.txt) and each program's text with its shared code pasted in and
// its defines inserted. The build embeds these texts (vesk-shader-embed), and
// code that reads the folder at run time resolves them with the same calls,
// so both see the same bytes. Plain files only: no GL, nothing printed.
//
// How a program's text is made:
// - Its file is read as bytes. While the text holds `#include "NAME"` (a '#'
//   right before "include", one space, NAME quoted: anywhere, comments
//   included, so mention a file in a comment without the '#'), the first
//   such directive is replaced by the bytes of the file NAME relative to
//   the shader folder, and so is every other occurrence of the same
//   directive at once. A pasted file may include others in turn.
// - Every included file must carry an include guard: its first line pair of
//   the form "#ifndef NAME" / "#define NAME" (NAME in capitals, digits and
//   '_', at the start of a line) must name the same macro twice. A second
//   copy of a file in one text then compiles to nothing.
// - At most 64 directives are replaced in one text; a file that includes
//   itself, directly or through others, is an error.
// - The program's NAME=VALUE pairs become "#define NAME VALUE" lines right
//   after the text's first line, which must be its "#version" line.

#include <filesystem>
#include <string>
#include <vector>

namespace vesk {

// One line of programs.txt: "<name> <file> [NAME=VALUE ...]".
struct ProgramEntry {
    std::string name;                  // the program's name
    std::string file;                  // its fragment shader, relative to the shader folder
    std::vector<std::string> defines;  // one "NAME VALUE" per NAME=VALUE pair, in order
    int line = 0;                      // its line in programs.txt, from 1
};

// Reads <shader_dir>/programs.txt into `programs`, in the file's order. Blank
// lines and lines starting with '#' are skipped; fields are separated by
// spaces or tabs. False, with a one-line message naming the file (and line),
// when it cannot be read or a line has no file.
bool read_program_list(const std::filesystem::path& shader_dir, std::vector<ProgramEntry>& programs,
                       std::string& error);

// Where a line of a resolved text came from.
struct SourceLine {
    int file;  // index into ResolvedProgram::files
    int line;  // line of that file, from 1
};

struct ResolvedProgram {
    std::string text;
    // Every file the text is made of, as <shader_dir>/<name>: the program's
    // file first, then each included file in the order of its first paste,
    // then programs.txt when the program has defines. A change to any of
    // them can change the text.
    std::vector<std::filesystem::path> files;
    // lines[i] tells where line i + 1 of `text` came from: the file and line
    // of its first character other than a space or tab (of its newline when
    // it has none). Define lines come from the program's line in programs.txt.
    std::vector<SourceLine> lines;
};

// Resolves `program`'s text from the files of `shader_dir`. False, with a
// message naming the offending file, on a file that cannot be read, a missing
// include, an included file without a guard, an include cycle, more than 64
// directives, or defines without a leading "#version" line. On failure
// `files` still lists every file read or looked for (the missing one too),
// so that a caller watching them sees the repair.
bool resolve_program(const std::filesystem::path& shader_dir, const ProgramEntry& program, ResolvedProgram& resolved,
                     std::string& error);

}  // namespace vesk

namespace vesk {

// The OpenGL ES 3.00 text (WebGL 2) of a desktop text: its first line, which
// must be "#version 330 core", becomes "#version 300 es" followed by high
// precision for floats, integers and 2D samplers (the desktop's precision);
// the rest is the same bytes, which the build validates as ES. False, with a
// one-line message, when the text does not start with that line.
bool to_glsl_es(const std::string& text, std::string& es, std::string& error);

}  // namespace vesk

namespace vesk {

// Passes take their sines, cosines and tangents from lib/precise_trig.glsl:
// the built-ins of some WebGL implementations are too coarse for the
// pictures. Only a const declaration may call the built-ins, since the
// compiler folds those exactly. False, with a one-line message naming the
// file and line, when the code of `resolved` (comments aside) calls the
// built-in sin, cos or tan anywhere else.
bool check_trig_calls(const ResolvedProgram& resolved, std::string& error);

}  // namespace vesk

namespace vesk {

// The checked variant of a resolved desktop text, for a build that proves no
// undefined operation is reached (VESK_SHADER_CHECKS; never the shipped
// texts). Inside function bodies, outside const declarations and
// preprocessor lines, it routes through checking functions of its own:
//   - every divisor of '/', '/=', '%' and '%=' (the operand to the right,
//     a unary expression: GLSL binds it tighter than any binary operator,
//     so it is found without parsing the rest), flagged when zero;
//   - the calls normalize (a zero vector), pow (a negative base, or zero to
//     a power not above zero), sqrt (below zero), inversesqrt, log and log2
//     (not above zero) and texelFetch (outside the texture's level), whose
//     results are also flagged when NaN or infinite;
//   - the pass's colour: NaN or infinite is flagged.
// main() becomes chk_main(), called by a new main() that writes pure
// magenta (1, 0, 1, 1) where anything was flagged, and where nothing was but
// the colour would read back as magenta all the same, takes the red down to
// 253/255: in the checked build magenta means a flagged pixel and nothing
// else. Macros' bodies are not checked. False, with a one-line message, when
// the text has no "void main()" or its first line is not "#version".
bool add_shader_checks(const std::string& text, std::string& checked, std::string& error);

}  // namespace vesk
