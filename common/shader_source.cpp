/*
 * Builds fragment shader texts from a program list and its source files, then offers three
 * character-level passes over a finished text: a conversion to GLSL ES, a search for built-in
 * trigonometric calls and a rewrite that adds run-time checks. resolve_program reads the main
 * file, pastes includes round by round, inserts the defines and last of all condenses the per-byte
 * origins into a per-line map. Text and origins share the Resolving state and must change
 * together, because error messages and the map look up a byte's source by its position in the
 * text. check_trig_calls relies on that map, so it needs a ResolvedProgram whose text has not been
 * altered since. Failures are returned as false with a message in error, and the outputs may then
 * be partly filled.
 */
#include "shader_source.h"

#include "regular_file.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <sstream>
#include <string_view>

namespace vesk {
namespace {

// Counts rounds of paste_includes, not copies: a round that replaces the same directive in five
// places still counts as one.
constexpr int kMaxPastes = 64;
constexpr std::string_view kDirectiveStart = "#include \"";

// No shader source comes near this; a larger file is someone's mistake, and
// pasted into many programs it would take all the memory there is.
constexpr std::size_t kMaxFileBytes = std::size_t{1} << 20;

// On failure why holds a phrase that callers put after "it ", and read_include also compares it
// with "does not exist", so its wording matters here.
bool read_bytes(const std::filesystem::path& path, std::string& bytes, std::string& why)
{
    return read_regular_file(path, kMaxFileBytes, bytes, why);
}

// A copy of a file within the text being resolved, pasted into copy `parent`
// (-1 for the program's own file and for the define lines).
struct Copy {
    // Index into ResolvedProgram::files. Several copies may share one file.
    int file;
    // Index into Resolving::copies. A parent is added before its children, so its index is smaller
    // and a walk along the parents ends at -1.
    int parent;
};

// Where one byte of the text being resolved came from.
struct ByteOrigin {
    // Index into Resolving::copies, not into the files, so that the chain of includes leading to
    // the byte stays known.
    int copy;
    int line;
};

// Appends the origins of `bytes`, copy `copy`'s text starting at line `line`.
void append_origins(std::vector<ByteOrigin>& origins, std::string_view bytes, int copy, int line)
{
    for (const char c : bytes) {
        origins.push_back({copy, line});
        if (c == '\n') {
            ++line;
        }
    }
}

// The first `#include "NAME"` of `text`, NAME being one or more characters
// other than '"' (newlines included). False when there is none.
bool find_directive(const std::string& text, std::string& directive, std::string& name, std::size_t& at)
{
    for (std::size_t start = text.find(kDirectiveStart); start != std::string::npos;
         start = text.find(kDirectiveStart, start + 1)) {
        const std::size_t open = start + kDirectiveStart.size();
        const std::size_t close = text.find('"', open);
        // With no quote after this point there can be no later directive either, since the
        // directive's own start contains one.
        if (close == std::string::npos) {
            return false;
        }
        // An empty name, as in #include "", is passed over and stays in the text; the search goes
        // on one character further.
        if (close > open) {
            at = start;
            directive = text.substr(start, close + 1 - start);
            name = text.substr(open, close - open);
            return true;
        }
    }
    return false;
}

bool is_macro_char(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Reads "<keyword><MACRO>\n" at `at`; on success moves `at` past it.
bool read_guard_line(std::string_view text, std::size_t& at, std::string_view keyword, std::string_view& macro)
{
    // at may equal text.size() when the #ifndef line was the last one; substr then yields an empty
    // view, which matches no keyword, instead of throwing.
    if (text.substr(at, keyword.size()) != keyword) {
        return false;
    }
    std::size_t end = at + keyword.size();
    while (end < text.size() && is_macro_char(text[end])) {
        ++end;
    }
    // The name must have at least one character and be followed directly by the newline. A
    // trailing blank, a comment, a lowercase letter or a carriage return makes the line fail, and
    // so does the end of the text.
    if (end == at + keyword.size() || end == text.size() || text[end] != '\n') {
        return false;
    }
    macro = text.substr(at + keyword.size(), end - at - keyword.size());
    at = end + 1;
    return true;
}

// True when the first line pair "#ifndef A" / "#define B" starting a line of
// `text` has A == B.
bool has_include_guard(std::string_view text)
{
    for (std::size_t line = 0; line < text.size();) {
        std::size_t at = line;
        std::string_view ifndef, define;
        // The second call starts where the first left at, so the two lines must be adjacent. at is
        // a copy of line, so a failed pair costs nothing and the search resumes at the very next
        // line.
        if (read_guard_line(text, at, "#ifndef ", ifndef) && read_guard_line(text, at, "#define ", define)) {
            return ifndef == define;
        }
        const std::size_t newline = text.find('\n', line);
        if (newline == std::string_view::npos) {
            break;
        }
        line = newline + 1;
    }
    return false;
}

// Returns the index of path, appending it on first use, so the list keeps the order of first use
// and indices handed out earlier stay valid. Paths are compared as written, without consulting the
// disk.
int file_index(std::vector<std::filesystem::path>& files, const std::filesystem::path& path)
{
    const auto found = std::find(files.begin(), files.end(), path);
    if (found != files.end()) {
        return static_cast<int>(found - files.begin());
    }
    files.push_back(path);
    return static_cast<int>(files.size()) - 1;
}

std::string location(const ResolvedProgram& resolved, const std::vector<Copy>& copies, ByteOrigin origin)
{
    return resolved.files[copies[origin.copy].file].string() + ":" + std::to_string(origin.line);
}

// "a.frag -> lib/b.glsl -> ... -> <path>" for the copy chain ending in `copy`.
std::string include_chain(const ResolvedProgram& resolved, const std::vector<Copy>& copies, int copy,
                          const std::filesystem::path& path)
{
    std::vector<std::string> names;
    // The walk goes from the innermost copy out to the program's own file, so the names are
    // collected in reverse and joined backwards below.
    for (int c = copy; c >= 0; c = copies[c].parent) {
        names.push_back(resolved.files[copies[c].file].string());
    }
    std::string chain;
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        chain += *name + " -> ";
    }
    return chain + path.string();
}

// One line of `text` per entry: the origin of its first byte other than a
// space or tab, else of its first byte (its newline).
std::vector<SourceLine> line_map(const std::string& text, const std::vector<ByteOrigin>& origins,
                                 const std::vector<Copy>& copies)
{
    std::vector<SourceLine> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end;
        // Indentation before a directive belongs to the including file while the pasted text after
        // it does not, so the first visible character decides. On a blank line the search stops at
        // the newline or runs past it, and the line's first byte is used instead.
        std::size_t first = text.find_first_not_of(" \t", start);
        first = first < end ? first : start;
        lines.push_back({copies[origins[first].copy].file, origins[first].line});
        // Steps over the newline, so a text that ends with one gets no extra entry for an empty
        // last line.
        start = end + 1;
    }
    return lines;
}

// A text being resolved: its text and files (in `resolved`), the copies of
// files pasted into it, where each of its bytes came from, and the buffers
// each paste rebuilds the text in.
struct Resolving {
    ResolvedProgram& resolved;
    std::vector<Copy> copies;
    // Holds exactly one entry per byte of resolved.text, in the same order. Every edit of the text
    // has to be mirrored here.
    std::vector<ByteOrigin> origins;
    // This buffer and the next trade places with the live text and origins after each round, which
    // lets later rounds reuse their memory.
    std::string pasted;
    std::vector<ByteOrigin> pasted_origins;
};

// Reads the file an include names into `content`: it must be there, be
// readable and carry an include guard. `where` names the directive.
bool read_include(const std::filesystem::path& path, const std::string& where, std::string& content,
                  std::string& error)
{
    std::string why;
    if (!read_bytes(path, content, why)) {
        // Only the exact phrase "does not exist" selects the "not found" message; other reasons
        // are quoted. The parentheses make the directive's location follow either message.
        error = (why == "does not exist" ? "shader include not found: " + path.string()
                                         : "cannot read shader include " + path.string() + ": it " + why) +
                where;
        return false;
    }
    // Checked before pasting because paste_everywhere makes a full copy at each occurrence, and
    // only the guard keeps the second from defining everything again.
    if (!has_include_guard(content)) {
        error = "shader include without an include guard (#ifndef NAME / #define NAME): " + path.string();
        return false;
    }
    return true;
}

// Replaces every occurrence of `directive` in the text, the first at
// `first`, by `content`, file `file` (at `path`), each with a copy of its
// own. False on an include cycle: a copy pasted into a copy of its own file.
bool paste_everywhere(Resolving& work, const std::string& directive, std::size_t first, int file,
                      const std::string& content, const std::filesystem::path& path, std::string& error)
{
    // Refers to the old text, which stays unchanged until the swap at the end, so at and done are
    // positions in it. Directives inside the pasted content are therefore not seen in this round
    // but wait for the next.
    const std::string& text = work.resolved.text;
    work.pasted.clear();
    work.pasted_origins.clear();
    // End of the part of the old text already dealt with. With a 10-byte directive at 20 and 60,
    // bytes 0 to 19 are copied and done becomes 30, then bytes 30 to 59 and done becomes 70, and
    // the tail from 70 on follows after the loop.
    std::size_t done = 0;
    for (std::size_t at = first; at != std::string::npos; at = text.find(directive, done)) {
        const int parent = work.origins[at].copy;
        // Only the ancestors of this occurrence are searched: a file may appear twice side by
        // side, but not inside itself. On a cycle the function returns before the swap, so the
        // text is left as it was.
        for (int c = parent; c >= 0; c = work.copies[c].parent) {
            if (work.copies[c].file == file) {
                error = "shader include cycle: " + include_chain(work.resolved, work.copies, parent, path);
                return false;
            }
        }
        work.pasted.append(text, done, at - done);
        work.pasted_origins.insert(work.pasted_origins.end(), work.origins.begin() + done, work.origins.begin() + at);
        work.copies.push_back({file, parent});
        work.pasted += content;
        // The new copy is the last in the list, and its lines count from 1 again. Bytes after the
        // directive keep their old origins, so the parent's line numbers continue unchanged.
        append_origins(work.pasted_origins, content, static_cast<int>(work.copies.size()) - 1, 1);
        done = at + directive.size();
    }
    work.pasted.append(text, done);
    work.pasted_origins.insert(work.pasted_origins.end(), work.origins.begin() + done, work.origins.end());
    // Both swaps belong together; after only one of them the origins would describe a different
    // text.
    work.resolved.text.swap(work.pasted);
    work.origins.swap(work.pasted_origins);
    return true;
}

// Pastes the includes, the first directive left in the text at a time,
// until none is left or one cannot be pasted.
bool paste_includes(const std::filesystem::path& shader_dir, Resolving& work, std::string& error)
{
    ResolvedProgram& resolved = work.resolved;
    std::string directive, name, content;
    std::size_t first = 0;
    // Each round searches from the start again, since the content just pasted may hold directives
    // of its own. The loop ends when a search finds none.
    for (int pastes = 0; find_directive(resolved.text, directive, name, first); ++pastes) {
        const std::filesystem::path path = shader_dir / name;
        // Registered before the file is read, so that a missing include is already listed in files
        // when the function fails.
        const int file = file_index(resolved.files, path);
        const std::string where = " (included from " + location(resolved, work.copies, work.origins[first]) + ")";
        if (!read_include(path, where, content, error))
            return false;
        // pastes is the number of rounds already done: the 64th directive arrives with 63 and is
        // pasted, the 65th arrives with 64 and is refused. Guards do not limit the pasting itself,
        // which ignores what the preprocessor would skip.
        if (pastes == kMaxPastes) {
            error = "shader includes nest too deep (more than " + std::to_string(kMaxPastes) + " pasted) in " +
                    resolved.files[0].string();
            return false;
        }
        if (!paste_everywhere(work, directive, first, file, content, path, error))
            return false;
    }
    return true;
}

// Inserts the program's defines, one "#define NAME VALUE" line each, after
// the text's #version line; they come from the program's line of
// programs.txt.
bool insert_defines(const std::filesystem::path& shader_dir, const ProgramEntry& program, Resolving& work,
                    std::string& error)
{
    // Without defines the text need not start with a #version line, and programs.txt is not added
    // to the files.
    if (program.defines.empty())
        return true;
    std::string& text = work.resolved.text;
    const std::size_t newline = text.find('\n');
    if (!text.starts_with("#version") || newline == std::string::npos) {
        error = work.resolved.files[0].string() + ": program " + program.name +
                " has defines but its text does not start with a #version line";
        return false;
    }
    std::string defines;
    for (const std::string& define : program.defines) {
        defines += "#define " + define + "\n";
    }
    // Runs after the includes have been pasted, which puts programs.txt behind them in the file
    // list.
    const int list_file = file_index(work.resolved.files, shader_dir / "programs.txt");
    work.copies.push_back({list_file, -1});
    // All inserted bytes share one origin, the program's line in the list, however many defines
    // there are.
    std::vector<ByteOrigin> define_origins(defines.size(), {static_cast<int>(work.copies.size()) - 1, program.line});
    text.insert(newline + 1, defines);
    // Same position and same length as the insertion into the text, which keeps one origin per
    // byte.
    work.origins.insert(work.origins.begin() + static_cast<std::ptrdiff_t>(newline + 1), define_origins.begin(),
                        define_origins.end());
    return true;
}

}  // namespace

bool read_program_list(const std::filesystem::path& shader_dir, std::vector<ProgramEntry>& programs,
                       std::string& error)
{
    const std::filesystem::path path = shader_dir / "programs.txt";
    std::string bytes, why;
    if (!read_bytes(path, bytes, why)) {
        error = "cannot read " + path.string() + ": it " + why;
        return false;
    }
    // Cleared only once the file has been read, so an unreadable list leaves the caller's programs
    // alone. A bad line further down leaves the entries read before it.
    programs.clear();
    std::istringstream lines(bytes);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        std::istringstream fields(line);
        ProgramEntry entry;
        entry.line = number;
        // Extraction fails on a blank line, and because it skips leading white space an indented
        // '#' line is skipped too. The loop header still counts these lines, so the numbers stay
        // right.
        if (!(fields >> entry.name) || entry.name.front() == '#') {
            continue;
        }
        if (!(fields >> entry.file)) {
            error = path.string() + ":" + std::to_string(number) + ": program " + entry.name + " names no file";
            return false;
        }
        for (std::string pair; fields >> pair;) {
            // Each '=' becomes a space: "A=1" gives "A 1" and later "#define A 1", while a bare
            // "A" gives "#define A". Fields end at white space, so a value cannot contain any.
            std::replace(pair.begin(), pair.end(), '=', ' ');
            entry.defines.push_back(pair);
        }
        programs.push_back(std::move(entry));
    }
    return true;
}

bool resolve_program(const std::filesystem::path& shader_dir, const ProgramEntry& program, ResolvedProgram& resolved,
                     std::string& error)
{
    // Drops whatever an earlier call left behind. The program's path then goes in first, before
    // the read, so files[0] is valid in the messages even if reading fails.
    resolved = ResolvedProgram{};
    resolved.files.push_back(shader_dir / program.file);
    std::string why;
    if (!read_bytes(resolved.files[0], resolved.text, why)) {
        error = "cannot read shader " + resolved.files[0].string() + ": it " + why;
        return false;
    }
    // Starts with a single copy, file 0 without a parent, the root at which the chains of pasted
    // files end.
    Resolving work{resolved, {{0, -1}}, {}, {}, {}};
    append_origins(work.origins, resolved.text, 0, 1);
    // Includes come first, so the #version test and the insertion work on the pasted text; the
    // defines are skipped if a paste fails.
    if (!paste_includes(shader_dir, work, error) || !insert_defines(shader_dir, program, work, error))
        return false;
    // Has to come last, since each paste or insertion moves the lines.
    resolved.lines = line_map(resolved.text, work.origins, work.copies);
    return true;
}

}  // namespace vesk

namespace vesk {

bool to_glsl_es(const std::string& text, std::string& es, std::string& error)
{
    static const std::string desktop = "#version 330 core\n";
    // The newline is part of the comparison, so a trailing blank or a carriage return after "core"
    // is refused as well.
    if (text.compare(0, desktop.size(), desktop) != 0) {
        error = "the text does not start with \"#version 330 core\"";
        return false;
    }
    es = "#version 300 es\n"
         "precision highp float;\n"
         "precision highp int;\n"
         "precision highp sampler2D;\n" +
         text.substr(desktop.size());
    return true;
}

}  // namespace vesk

namespace vesk {

// Walks the text once, a character or a whole word at a time, keeping just enough state to skip
// comments and to tell whether the current statement began with const.
bool check_trig_calls(const ResolvedProgram& resolved, std::string& error)
{
    const std::string& text = resolved.text;
    const auto is_name_char = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    int line = 1;
    bool in_block_comment = false;
    bool directive_line = false;     // the line is a preprocessor directive
    bool at_statement_start = true;  // no name read since the last ';', '{', '}' or directive
    bool const_declaration = false;  // the statement so far is a const declaration
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Tested before the comment state, so that newlines inside block comments are counted too;
        // otherwise the reported line would be too small.
        if (c == '\n') {
            ++line;
            // An ordinary newline does not end a statement, so a const declaration may span lines;
            // a directive ends with its line.
            if (directive_line) {
                at_statement_start = true;
            }
            directive_line = false;
        } else if (in_block_comment) {
            if (c == '*' && i + 1 < text.size() && text[i + 1] == '/') {
                in_block_comment = false;
                ++i;
            }
        } else if (c == '/' && i + 1 < text.size() && (text[i + 1] == '/' || text[i + 1] == '*')) {
            if (text[i + 1] == '*') {
                in_block_comment = true;
                ++i;
            } else {
                // Stops just before the newline, so the loop's increment lands on it and it is
                // counted. Without a newline, npos is cut down to the text's size and the loop
                // ends.
                i = std::min(text.find('\n', i), text.size()) - 1;
            }
        } else if (c == '#') {
            directive_line = true;
        } else if (c == ';' || c == '{' || c == '}') {
            at_statement_start = true;
        } else if (is_name_char(c) && (i == 0 || !is_name_char(text[i - 1]))) {
            size_t end = i;
            while (end < text.size() && is_name_char(text[end])) {
                ++end;
            }
            // Compares whole words, digits and '_' included, so asin and my_sin do not match sin.
            const std::string_view name(text.data() + i, end - i);
            if (at_statement_start && !directive_line) {
                // The first word of a statement decides for all of it: in "const float A =
                // sin(1.0);" the call is allowed, in "float a = sin(1.0);" it is not. Words on
                // directive lines leave this state alone.
                const_declaration = name == "const";
                at_statement_start = false;
            }
            size_t next = end;
            while (next < text.size() && (text[next] == ' ' || text[next] == '\t')) {
                ++next;
            }
            const bool call = next < text.size() && text[next] == '(';
            // A directive line gets no const exemption, so "#define S sin(x)" is reported even
            // after a const declaration.
            if (call && (name == "sin" || name == "cos" || name == "tan") &&
                !(const_declaration && !directive_line)) {
                // line counts from 1 and the map from 0. The map must have been made from this
                // very text, as at() throws when the index is out of range.
                const SourceLine& origin = resolved.lines.at(static_cast<size_t>(line - 1));
                // The advice is built from the name found: "sin" becomes "preciseSin".
                error = resolved.files.at(static_cast<size_t>(origin.file)).generic_string() + ":" +
                        std::to_string(origin.line) + ": calls the built-in " + std::string(name) + "; take precise" +
                        char(std::toupper(name[0])) + std::string(name.substr(1)) + " from lib/precise_trig.glsl";
                return false;
            }
            i = end - 1;
        }
    }
    return true;
}

}  // namespace vesk

namespace vesk {

namespace {

bool is_name_char(char c)
{
    // The cast is needed because isalnum is undefined for negative values, which a plain char can
    // hold for bytes above 127.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

size_t skip_blanks(const std::string& text, size_t i)
{
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    return i;
}

// The index just past the bracket that closes the one at `open`, or npos.
size_t past_closing(const std::string& text, size_t open)
{
    // text[open] must be '(' or '['. Only brackets of that one kind are counted: for "(a*(b+c))/d"
    // from 0 the depth runs 1, 2, 1, 0 and the result is 9.
    const char opening = text[open], closing = opening == '(' ? ')' : ']';
    int depth = 0;
    for (size_t i = open; i < text.size(); ++i) {
        if (text[i] == opening)
            ++depth;
        else if (text[i] == closing && --depth == 0)
            return i + 1;
    }
    return std::string::npos;
}

// The end of the unary expression that starts at or after `i` (blanks, prefix
// operators, a parenthesis, literal or name with its call, then member and
// index postfixes), or npos when none starts there.
size_t unary_end(const std::string& text, size_t i)
{
    // For "-a.x*b" from 0 the sign is skipped, a is read as a name and .x as a postfix, and the
    // result is 4, just before the '*'.
    i = skip_blanks(text, i);
    while (i < text.size() && (text[i] == '-' || text[i] == '+' || text[i] == '!' || text[i] == '~'))
        i = skip_blanks(text, i + 1);
    if (i >= text.size())
        return std::string::npos;
    if (text[i] == '(') {
        i = past_closing(text, i);
    } else if (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.') {
        // A sign belongs to the number only right after e or E, so "1.0e-3" is taken whole while
        // "1.0-x" ends after "1.0". text[i - 1] exists because the first character is a digit or a
        // dot.
        while (i < text.size() &&
               (is_name_char(text[i]) || text[i] == '.' ||
                ((text[i] == '+' || text[i] == '-') && (text[i - 1] == 'e' || text[i - 1] == 'E'))))
            ++i;
    } else if (is_name_char(text[i])) {
        while (i < text.size() && is_name_char(text[i]))
            ++i;
        // Constructors such as vec2(a, b) look like calls and are covered here. An unclosed
        // parenthesis gives npos, which also ends the postfix loop.
        const size_t call = skip_blanks(text, i);
        if (call < text.size() && text[call] == '(')
            i = past_closing(text, call);
    } else {
        return std::string::npos;
    }
    while (i != std::string::npos && i < text.size()) {
        if (text[i] == '.' && i + 1 < text.size() && is_name_char(text[i + 1])) {
            for (++i; i < text.size() && is_name_char(text[i]);)
                ++i;
        } else if (text[i] == '[') {
            i = past_closing(text, i);
        } else {
            break;
        }
    }
    return i;
}

// The calls that have checked stand-ins, chk_<name>.
bool is_checked_call(std::string_view name)
{
    // clang-format off
    static const std::string_view kChecked[] = {
        "normalize", "pow", "sqrt", "inversesqrt", "log", "log2", "texelFetch",
    };
    // clang-format on
    return std::find(std::begin(kChecked), std::end(kChecked), name) != std::end(kChecked);
}

// `text` with its divisors and checked calls routed through the checking
// functions; `in_body` when it starts inside a function body (a divisor's
// own text).
std::string with_checks(const std::string& text, bool in_body)
{
    std::string out;
    out.reserve(text.size() * 2);
    // Depth 0 is code outside braces, which is copied unchanged. A divisor passed in by the
    // recursion starts at 1, so that its own divisions and calls are checked too.
    int depth = in_body ? 1 : 0;
    bool at_statement_start = true, const_declaration = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A const initializer must remain a constant expression, and in GLSL a call to a
        // user-defined function is not one.
        const bool checking = depth > 0 && !const_declaration;
        // Comments have to be recognised before division, as both start with '/'. They are copied
        // as they are; a line comment stops before its newline, a block comment includes its
        // closing two characters.
        if (c == '/' && i + 1 < text.size() && (text[i + 1] == '/' || text[i + 1] == '*')) {
            const size_t end = text[i + 1] == '/' ? text.find('\n', i) : text.find("*/", i + 2);
            const size_t stop = end == std::string::npos ? text.size() : end + (text[i + 1] == '/' ? 0 : 2);
            out.append(text, i, stop - i);
            i = stop - 1;
        } else if (c == '#') {
            const size_t end = std::min(text.find('\n', i), text.size());
            out.append(text, i, end - i);
            i = end - 1;
            at_statement_start = true;
        } else if ((c == '/' || c == '%') && checking) {
            if (i + 1 < text.size() && text[i + 1] == '=') {
                // a /= b: the divisor is the rest of the expression.
                size_t end = i + 2;
                // Commas inside parentheses do not end the divisor, so "a /= dot(b, c);" is
                // wrapped up to the semicolon.
                for (int parens = 0; end < text.size() && !(parens == 0 && (text[end] == ';' || text[end] == ','));
                     ++end)
                    parens += text[end] == '(' ? 1 : text[end] == ')' ? -1 : 0;
                out += c;
                out += "= chk_div(" + with_checks(text.substr(i + 2, end - i - 2), true) + ")";
                i = end - 1;
            } else if (const size_t end = unary_end(text, i + 1); end != std::string::npos) {
                out += c;
                // "x / y * z" becomes "x / chk_div( y) * z". The recursion handles what the
                // divisor contains, because the loop then jumps past it: "1.0 / sqrt(a / b)"
                // becomes "1.0 / chk_div( chk_sqrt(a / chk_div( b)))".
                out += " chk_div(" + with_checks(text.substr(i + 1, end - i - 1), true) + ")";
                i = end - 1;
            } else {
                out += c;
            }
        } else if (c == ';' || c == '{' || c == '}') {
            depth += c == '{' ? 1 : c == '}' ? -1 : 0;
            at_statement_start = true;
            const_declaration = false;
            out += c;
        } else if (is_name_char(c) && (i == 0 || !is_name_char(text[i - 1]))) {
            size_t end = i;
            while (end < text.size() && is_name_char(text[end]))
                ++end;
            const std::string_view name(text.data() + i, end - i);
            if (at_statement_start) {
                const_declaration = name == "const";
                at_statement_start = false;
            }
            const size_t next = skip_blanks(text, end);
            // Only the name gets the prefix; the arguments are handled as the loop goes on. The
            // parenthesis test leaves a variable that happens to be called log untouched.
            if (checking && next < text.size() && text[next] == '(' && is_checked_call(name))
                out += "chk_";
            out.append(name);
            i = end - 1;
        } else {
            out += c;
        }
    }
    return out;
}

// The checking functions, defined before any code of the pass.
std::string check_functions()
{
    // The functions are generated as overloads, one set per type, so with_checks can insert a bare
    // chk_ name and leave the choice of type to the GLSL compiler. chk_flagged is only ever
    // raised, so one bad operation marks the pixel for good.
    std::string out =
        "// Added by the checked build (VESK_SHADER_CHECKS): a pixel where an operation\n"
        "// below meets an argument outside its domain comes out magenta.\n"
        "bool chk_flagged = false;\n"
        "void chk_flag(bool bad) { if (bad) chk_flagged = true; }\n";
    struct Type {
        const char* name;
        const char* zero;  // the type's zero, for comparisons
        bool is_float;
        bool is_vector;
    };
    // clang-format off
    const Type types[] = {
        {"float", "0.0", true, false},     {"vec2", "vec2(0.0)", true, true},
        {"vec3", "vec3(0.0)", true, true}, {"vec4", "vec4(0.0)", true, true},
        {"int", "0", false, false},        {"ivec2", "ivec2(0)", false, true},
        {"ivec3", "ivec3(0)", false, true}, {"ivec4", "ivec4(0)", false, true},
        {"uint", "0u", false, false},      {"uvec2", "uvec2(0u)", false, true},
        {"uvec3", "uvec3(0u)", false, true}, {"uvec4", "uvec4(0u)", false, true},
    };
    // clang-format on
    for (const Type& type : types) {
        const std::string t = type.name, zero = type.zero;
        // Builds a condition that holds if at least one component meets it: "(b == 0.0)" for
        // float, "any(equal(b, vec2(0.0)))" for vec2. GLSL's relational operators do not take
        // vectors.
        const auto any = [&](const std::string& op, const std::string& a, const std::string& b) {
            if (!type.is_vector)
                return "(" + a + " " + op + " " + b + ")";
            // Anything other than "==" and "<" is taken as "<=", so a further operator needs its
            // own case here.
            const char* fn = op == "==" ? "equal" : op == "<" ? "lessThan" : "lessThanEqual";
            return "any(" + std::string(fn) + "(" + a + ", " + b + "))";
        };
        // Returns the divisor unchanged, so the shader still performs its own division and only
        // the flag is added.
        out += t + " chk_div(" + t + " b) { chk_flag(" + any("==", "b", zero) + "); return b; }\n";
        // The integer types need only the divisor check; the functions below exist for
        // floating-point types alone.
        if (!type.is_float)
            continue;
        const std::string bad = type.is_vector ? "any(isnan(v)) || any(isinf(v))" : "isnan(v) || isinf(v)";
        out += t + " chk_value(" + t + " v) { chk_flag(" + bad + "); return v; }\n";
        out += t + " chk_normalize(" + t + " v) { chk_flag(dot(v, v) == 0.0); return chk_value(normalize(v)); }\n";
        // GLSL's && does not work per component, so the vector form multiplies two 0-or-1 vectors.
        // With x = (0, 2) and y = (1, -1) the product is (0, 0) and nothing is flagged; with y =
        // (-1, 1) it is (1, 0) and the pixel is.
        out += t + " chk_pow(" + t + " x, " + t + " y) { chk_flag(" + any("<", "x", zero) + " || " +
               (type.is_vector ? "any(greaterThan(" + t + "(equal(x, " + zero + ")) * " + t + "(lessThanEqual(y, " +
                                     zero + ")), " + zero + "))"
                               : "(x == 0.0 && y <= 0.0)") +
               "); return chk_value(pow(x, y)); }\n";
        out += t + " chk_sqrt(" + t + " x) { chk_flag(" + any("<", "x", zero) + "); return chk_value(sqrt(x)); }\n";
        for (const char* name : {"inversesqrt", "log", "log2"})
            out += t + " chk_" + name + "(" + t + " x) { chk_flag(" + any("<=", "x", zero) + "); return chk_value(" +
                   name + "(x)); }\n";
    }
    // Written by hand since its arguments differ from the rest. The lod test stands first because
    // || stops there, so textureSize is not asked about a negative level.
    out +=
        "vec4 chk_texelFetch(sampler2D s, ivec2 p, int lod)\n"
        "{\n"
        "    chk_flag(lod < 0 || any(lessThan(p, ivec2(0))) ||\n"
        "             any(greaterThanEqual(p, textureSize(s, lod))));\n"
        "    return texelFetch(s, p, lod);\n"
        "}\n";
    return out;
}

}  // namespace

bool add_shader_checks(const std::string& text, std::string& checked, std::string& error)
{
    const size_t first_line_end = text.find('\n');
    if (text.rfind("#version", 0) != 0 || first_line_end == std::string::npos) {
        error = "a checked variant needs a text that starts with a #version line";
        return false;
    }
    // The rewrite runs before the checking functions are added; otherwise the sqrt inside chk_sqrt
    // would itself be turned into chk_sqrt.
    std::string body = with_checks(text.substr(first_line_end + 1), false);
    const size_t main_at = body.find("void main()");
    if (main_at == std::string::npos) {
        error = "a checked variant needs the pass's \"void main()\"";
        return false;
    }
    // Renaming instead of editing the end of main means that an early return in the pass only
    // leaves chk_main, and the final test still runs.
    body.replace(main_at, std::string("void main()").size(), "void chk_main()");
    // The #version line must stay first, the functions must precede their uses, and the new main
    // needs the pass to have declared an output called fragColor. An unflagged (1, 0, 1) passes
    // both 253.5/255 tests and has its red lowered to 253/255, which keeps it apart from the
    // marker colour.
    checked =
        text.substr(0, first_line_end + 1) + check_functions() + body +
        "\n"
        "void main()\n"
        "{\n"
        "    chk_main();\n"
        "    if (chk_flagged || any(isnan(fragColor)) || any(isinf(fragColor)))\n"
        "        fragColor = vec4(1.0, 0.0, 1.0, 1.0);\n"
        "    else if (fragColor.g < 0.5 / 255.0 && fragColor.r > 253.5 / 255.0 && fragColor.b > 253.5 / 255.0)\n"
        "        fragColor.r = 253.0 / 255.0;\n"
        "}\n";
    return true;
}

}  // namespace vesk
